'use strict';
// The network service's cookie store, seen from real servers: a page's
// Set-Cookie (a redirect's too) goes with its next requests, a page never
// sees a Set-Cookie header, and after a service restart a session on disk
// still has its persistent cookies (sealed in the file with the
// cookie-encryption fuse on) while one in memory has none.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, tempDir, tools, runFile } = require('./harness');
const { runScenario } = require('./page_ipc_scenario');
const T = require('./fixed_texts');
const { startServer, html } = require('./net_servers');

const persistent = 'persistvalue0123456789abcdef';
const sessionValue = 'sessionvalue0123456789abcdef';

function routes() {
  const setting = (req, res) => {
    res.setHeader('Set-Cookie', [`p=${persistent}; Max-Age=3600`, `s=${sessionValue}`,
      'h=hidden; HttpOnly', 'bad=1; Domain=elsewhere.test']);
    html('<title>set</title>')(req, res);
  };
  return {
    '/set': setting,
    '/redirect': (req, res) => {
      res.writeHead(302, { Location: '/landing', 'Set-Cookie': 'r=fromredirect; Max-Age=3600' });
      res.end();
    },
    '/landing': html('<title>landing</title>'),
    '/omit': (req, res) => {
      res.writeHead(200, { 'Set-Cookie': 'o=omitted; Max-Age=3600' });
      res.end();
    },
    '/seen': html('<title>seen</title>'),
    '/after-disk': html('<title>a</title>'),
    '/after-memory': html('<title>a</title>'),
  };
}

// Every file of that name below `dir`.
function findFiles(dir, name) {
  const out = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) out.push(...findFiles(full, name));
    else if (entry.name === name) out.push(full);
  }
  return out;
}

async function scenarioRun(server, runOptions) {
  return runScenario('', `
    const origin = ${JSON.stringify(server.url)};
    await hooks[T.kPageLoadHook](page, origin + '/set');
    const [exception, , headers] = await hooks[T.kPageExecuteHook](page,
      "fetch('/set').then((r) => [...r.headers].map((h) => h.join(': ')).join('\\\\n'))");
    // Credentials omitted: nothing sent, nothing kept.
    await hooks[T.kPageExecuteHook](page,
      "fetch('/omit', { credentials: 'omit' }).then((r) => r.status)");
    await hooks[T.kPageLoadHook](page, origin + '/redirect');
    await hooks[T.kPageLoadHook](page, origin + '/seen');
    const memory = hooks[T.kPageCreateHook]({ [T.kPageTestIpcOption]: true, [T.kPagePartitionOption]: 'cookies-in-memory' });
    await hooks[T.kPageLoadHook](memory, origin + '/set');
    hooks[T.kNetRestartServiceHook]();
    await hooks[T.kPageLoadHook](page, origin + '/after-disk');
    await hooks[T.kPageLoadHook](memory, origin + '/after-memory');
    return { exception, headers };
  `, runOptions);
}

function cookieOf(server, url) {
  const seen = server.requests.filter((r) => r.url === url);
  assert.strictEqual(seen.length, 1, url);
  return seen[0].headers.cookie;
}

for (const fused of [false, true]) {
  test(`Set-Cookie goes with the next requests; a restart keeps persistent cookies on disk only${fused ? ' (sealed)' : ''}`, async () => {
    const server = await startServer({ routes: routes() });
    const folder = tempDir();
    let file;
    if (fused) {
      file = path.join(tempDir(), 'brivanel');
      fs.copyFileSync(exe, file);
      fs.chmodSync(file, 0o755);
      const r = await runFile(tools.fuses, [file, `${T.kFuseNames[1]}=on`]);
      assert.strictEqual(r.code, 0, r.stderr);
    }
    try {
      // Logged as verbosely as the runtime logs: no cookie value in it.
      const { result, stderr } = await scenarioRun(server,
        { folder, file, switches: [`--${T.kEnableLoggingSwitch}`, `--${T.kLogLevelSwitch}=0`, '--v=3'] });
      for (const value of [persistent, sessionValue, 'hidden', 'fromredirect']) {
        assert.ok(!stderr.includes(value), value);
      }
      assert.strictEqual(result.exception, false, String(result.headers));
      // The page reads no Set-Cookie, HttpOnly or not.
      assert.doesNotMatch(result.headers, /set-cookie|hidden/i);
      assert.strictEqual(cookieOf(server, '/omit'), undefined);
      assert.strictEqual(cookieOf(server, '/landing'),
        `p=${persistent}; s=${sessionValue}; h=hidden; r=fromredirect`);
      assert.strictEqual(cookieOf(server, '/seen'),
        `p=${persistent}; s=${sessionValue}; h=hidden; r=fromredirect`);
      assert.strictEqual(cookieOf(server, '/after-disk'), `p=${persistent}; r=fromredirect`);
      assert.strictEqual(cookieOf(server, '/after-memory'), undefined);

      // One cookie file: the default session's. Session cookies never in it;
      // with the fuse on, no value (nor its Base64) either.
      const files = findFiles(folder, T.kCookieStoreFileName);
      assert.strictEqual(files.length, 1, JSON.stringify(files));
      assert.strictEqual(path.basename(path.dirname(files[0])), T.kNetworkDataFolderName);
      const bytes = fs.readFileSync(files[0]).toString('latin1');
      assert.ok(!bytes.includes(sessionValue));
      const base64 = Buffer.from(persistent).toString('base64');
      assert.strictEqual(bytes.includes(persistent), !fused);
      assert.ok(!bytes.includes(base64.slice(0, 20)));
      const keys = findFiles(folder, T.kKeyFileName);
      assert.strictEqual(keys.length, fused ? 1 : 0);
      if (fused) assert.strictEqual(fs.statSync(keys[0]).mode & 0o777, 0o600);
    } finally {
      await server.close();
    }
  });
}

test('a damaged cookie file is set aside and the session starts without cookies', async () => {
  const server = await startServer({ routes: routes() });
  const folder = tempDir();
  try {
    await runScenario('', `await hooks[T.kPageLoadHook](page, ${JSON.stringify(server.url + '/set')});`, { folder });
    const [file] = findFiles(folder, T.kCookieStoreFileName);
    assert.ok(file);
    fs.writeFileSync(file, 'this is not a database'.repeat(400));
    await runScenario('', `await hooks[T.kPageLoadHook](page, ${JSON.stringify(server.url + '/seen')});`, { folder });
    assert.strictEqual(cookieOf(server, '/seen'), undefined);
    assert.strictEqual(fs.readFileSync(file + T.kDamagedSuffix, 'utf8'), 'this is not a database'.repeat(400));
  } finally {
    await server.close();
  }
});

test('cookies go by site: a cross-site fetch carries no Lax or unspecified cookie, a same-site one does', async () => {
  const server = await startServer({ routes: {
    '/set': (req, res) => {
      res.setHeader('Set-Cookie', ['plain=1', 'lax=1; SameSite=Lax', 'strict=1; SameSite=Strict']);
      html('<title>set</title>')(req, res);
    },
    '/page': html('<title>page</title>'),
    '/xsite': (req, res) => { res.setHeader('Access-Control-Allow-Origin', '*'); res.end('x'); },
    '/same': (req, res) => res.end('s'),
  } });
  try {
    // localhost and 127.0.0.1 are two sites.
    const other = `http://localhost:${server.port}`;
    await runScenario('', `
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(other + '/set')});
      await hooks[T.kPageExecuteHook](page, "fetch('/same').then((r) => r.status)");
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(server.url + '/page')});
      const [exception, , value] = await hooks[T.kPageExecuteHook](page,
        ${JSON.stringify(`fetch('${other}/xsite', { credentials: 'include', mode: 'no-cors' }).then(() => 'sent', (e) => e.message)`)});
      if (exception) throw new Error(String(value));
    `);
    assert.strictEqual(cookieOf(server, '/same'), 'plain=1; lax=1; strict=1');
    assert.strictEqual(cookieOf(server, '/xsite'), undefined);
  } finally {
    await server.close();
  }
});
