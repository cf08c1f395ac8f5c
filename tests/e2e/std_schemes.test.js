'use strict';
// Origins of the application's schemes beyond storage: the Origin header
// and the CORS check of requests from pages of a standard scheme ("app",
// standard and secure; "plain", standard only) and of a scheme served
// without privileges ("opaque"), against a real HTTP server; cookies of
// standard-scheme pages, keyed by scheme and host, and their site for
// SameSite; about:blank and srcdoc frames and window.open('') taking their
// creator's origin (storage, secure context, channels, IndexedDB), decided
// by the browser, and a renderer that names another origin from such a
// frame, from the attacker's side.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { exe, fixture, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

// A server on localhost that answers every request with what it was sent
// (method, Origin, Cookie), as JSON. Query parameters shape the answer:
// allow=<origin> (Access-Control-Allow-Origin), creds=1 (and -Credentials),
// methods=<list> (a preflight's Access-Control-Allow-Methods).
async function startServer() {
  const seen = [];
  const server = http.createServer((req, res) => {
    const q = new URL(req.url, 'http://localhost').searchParams;
    const headers = { 'content-type': 'application/json' };
    if (q.get('allow')) headers['access-control-allow-origin'] = q.get('allow');
    if (q.get('creds')) headers['access-control-allow-credentials'] = 'true';
    if (q.get('methods')) headers['access-control-allow-methods'] = q.get('methods');
    const record = { method: req.method, origin: req.headers.origin ?? null, cookie: req.headers.cookie ?? null };
    seen.push({ path: req.url, ...record });
    res.writeHead(200, headers);
    res.end(JSON.stringify(record));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, seen, base: `http://localhost:${server.address().port}` };
}

// Runs std_schemes_app on `pages` ({"scheme://host/path": html}) with
// `scenario` (the body of an async function of {hooks, T, brivanel, open,
// run, titled, dir, base}); `folder` keeps the user data for another run.
async function runSchemes(pages, scenario, { folder = tempDir(), base = '', env = {} } = {}) {
  fs.writeFileSync(path.join(folder, 'pages.json'), JSON.stringify(pages));
  fs.writeFileSync(path.join(folder, 'f.html'), '<title>f</title><body></body>');
  const module = path.join(folder, 'scenario.js');
  fs.writeFileSync(module, `'use strict';\nmodule.exports = async ({ hooks, T, brivanel, open, run, titled }) => {\n` +
    `const dir = ${JSON.stringify(folder)}; const base = ${JSON.stringify(base)};\n${scenario}\n};\n`);
  const r = await run([fixture('std_schemes_app'), texts, module, path.join(folder, 'pages.json')],
    { env: { XDG_CONFIG_HOME: folder, TMPDIR: folder, ...env }, timeoutMs: 90000 });
  assert.strictEqual(r.code, 0, `exit ${r.code} signal ${r.signal}\n${r.stdout}\n${r.stderr}`);
  const line = r.stdout.split('\n').find((l) => l.startsWith('{'));
  assert.ok(line, r.stdout + r.stderr);
  const report = JSON.parse(line);
  assert.strictEqual(report.error, undefined, report.error);
  return { result: report.result, stderr: r.stderr };
}

const PAGE = '<title>p</title><body></body>';

test('requests from a standard scheme\'s page carry its tuple origin and pass CORS only with the server\'s consent; other schemes\' are opaque', async (t) => {
  const { server, seen, base } = await startServer();
  t.after(() => server.close());
  const pages = { 'app://host/p': PAGE, 'plain://host/p': PAGE, 'opaque://host/p': PAGE };
  const { result } = await runSchemes(pages, `
    const out = {};
    const probe = (query, init = '{}') => "fetch('" + base + "/x?" + query + "', " + init + ")" +
      ".then((r) => r.json()).then((j) => j.origin, (e) => 'failed')";
    const pages = { app: 'app://host/p', plain: 'plain://host/p', opaque: 'opaque://host/p',
      file: 'file://' + dir + '/f.html' };
    for (const [name, url] of Object.entries(pages)) {
      const page = await open(url);
      const own = await run(page, 'origin');
      out[name] = {
        own,
        allowedOwn: await run(page, probe('allow=' + encodeURIComponent(own))),
        allowedTuple: await run(page, probe('allow=' + encodeURIComponent(url.replace(/\\/p$/, '')))),
        none: await run(page, probe('')),
        star: await run(page, probe('allow=*')),
        // Credentials need the very origin and the server's yes.
        credsStar: await run(page, probe('allow=*&creds=1', "{ credentials: 'include' }")),
        credsOwn: await run(page, probe('allow=' + encodeURIComponent(own) + '&creds=1', "{ credentials: 'include' }")),
      };
    }
    const app = await open('app://host/p');
    // A method beyond the safe ones is asked for first.
    out.put = await run(app, probe('allow=app%3A%2F%2Fhost&methods=PUT', "{ method: 'PUT' }"));
    out.putRefused = await run(app, probe('allow=app%3A%2F%2Fhost', "{ method: 'PUT' }"));
    return out;
  `, { base });
  const ok = (origin) => ({ own: origin, allowedOwn: origin, none: 'failed', star: origin,
    credsStar: 'failed', credsOwn: origin });
  assert.deepStrictEqual(result.app, { ...ok('app://host'), allowedTuple: 'app://host' });
  assert.deepStrictEqual(result.plain, { ...ok('plain://host'), allowedTuple: 'plain://host' });
  // A scheme without the standard privilege has an opaque origin, whatever
  // its URLs look like: a server's yes to "opaque://host" is no yes to it.
  assert.deepStrictEqual(result.opaque, { ...ok('null'), allowedTuple: 'failed' });
  assert.deepStrictEqual(result.file, { ...ok('null'), allowedTuple: 'failed' });
  assert.strictEqual(result.put, 'app://host');
  assert.strictEqual(result.putRefused, 'failed');
  const preflights = seen.filter((s) => s.method === 'OPTIONS');
  assert.ok(preflights.length >= 1 && preflights.every((s) => s.origin === 'app://host'), JSON.stringify(seen));
  // The refused PUT never reached the server.
  assert.strictEqual(seen.filter((s) => s.method === 'PUT').length, 1, JSON.stringify(seen));
});

test('a standard scheme\'s pages keep cookies of their own scheme and host, across restarts; its site is its own for SameSite', async (t) => {
  const { server, seen, base } = await startServer();
  t.after(() => server.close());
  const folder = tempDir();
  const pages = { 'app://localhost/a/p': PAGE, 'app://localhost/b': PAGE, 'app://other/p': PAGE,
    'plain://localhost/p': PAGE, 'opaque://localhost/p': PAGE };
  const SES = `const ses = brivanel[T.kSessionPublicName][T.kDefaultSessionProperty];`;
  const { result: first } = await runSchemes(pages, `${SES}
    const out = {};
    const a = await open('app://localhost/a/p');
    out.set = await run(a, "['one=1', 'kept=k; Max-Age=3600; Path=/', 'sec=s; Secure; Path=/', " +
      "'wide=w; Domain=other', 'named=n; Domain=localhost; Path=/', 'strict=t; SameSite=Strict; Path=/']" +
      ".forEach((c) => { document.cookie = c; }); document.cookie");
    out.samePath = await run(await open('app://localhost/b'), 'document.cookie');
    out.otherHost = await run(await open('app://other/p'), 'document.cookie');
    const plain = await open('plain://localhost/p');
    out.plain = await run(plain, "document.cookie = 'p=1'; document.cookie = 'psec=1; Secure'; document.cookie");
    out.opaque = await run(await open('opaque://localhost/p'), "document.cookie = 'o=1'; document.cookie");
    // The web's localhost, with cookies of every SameSite kind.
    for (const [name, sameSite, secure] of [['lax', 'lax', false], ['strict', 'strict', false],
      ['none', 'no_restriction', true]]) {
      await ses.cookies.set({ url: base, name, value: 'web', sameSite, secure });
    }
    out.fetched = await run(a, "fetch('" + base + "/c?allow=app%3A%2F%2Flocalhost&creds=1', { credentials: 'include' })" +
      ".then((r) => r.json()).then((j) => j.cookie)");
    out.stored = (await ses.cookies.get({})).map((c) => c.domain + ' ' + c.name).sort();
    out.viaSession = (await ses.cookies.get({ url: 'app://localhost/' })).map((c) => c.name).sort();
    await ses.cookies.flushStore();
    return out;
  `, { folder, base });
  assert.strictEqual(first.set, 'one=1; kept=k; sec=s; named=n; strict=t');
  assert.strictEqual(first.samePath, 'kept=k; sec=s; named=n; strict=t');
  assert.strictEqual(first.otherHost, '');
  // Secure only where the scheme is secure; none for a scheme without the
  // standard privilege.
  assert.strictEqual(first.plain, 'p=1');
  assert.strictEqual(first.opaque, '');
  // The app page is a site of its own: the web's localhost sends it only
  // its SameSite=None cookie, and none of the app's own.
  assert.strictEqual(first.fetched, 'none=web');
  assert.deepStrictEqual(first.stored, ['app://localhost kept', 'app://localhost named', 'app://localhost one',
    'app://localhost sec', 'app://localhost strict', 'localhost lax', 'localhost none', 'localhost strict',
    'plain://localhost p']);
  assert.deepStrictEqual(first.viaSession, ['kept', 'named', 'sec', 'strict']);
  assert.ok(seen.every((s) => !/(^|; )(one|kept|sec)=/.test(s.cookie ?? '')), JSON.stringify(seen));

  const { result: second } = await runSchemes(pages, `
    return await run(await open('app://localhost/b'), 'document.cookie');
  `, { folder, base });
  assert.strictEqual(second, 'kept=k');
});

// What a frame's document reports of its origin: [location.href, origin,
// isSecureContext, typeof crypto.subtle, its creator's localStorage and
// sessionStorage item, or the error name reading them].
const REPORT = `JSON.stringify([location.href, origin, isSecureContext, typeof crypto.subtle,
  ...['localStorage', 'sessionStorage'].map((s) => { try { return self[s].getItem('k'); } catch (e) { return e.name; } })])`;

test('about:blank and srcdoc frames and window.open(\'\') have their creator\'s origin: storage, secure context, channels, IndexedDB', async () => {
  const stores = "try { localStorage.k = 'local'; sessionStorage.k = 'session'; } catch {}";
  const opener = `<title>o</title><script>${stores}
    const w = window.open('');
    setTimeout(() => { document.title = JSON.stringify({ r: JSON.parse(w.eval(${JSON.stringify(REPORT)})) }); }, 500);</script>`;
  const pages = { 'app://host/p': PAGE, 'plain://host/p': PAGE, 'opaque://host/p': PAGE, 'app://host/opener': opener };
  const { result } = await runSchemes(pages, `
    const out = {};
    const report = ${JSON.stringify(REPORT)};
    // The child's BroadcastChannel and IndexedDB go through the browser,
    // which holds the child to the origin it gave it.
    const child = (attribute) => "${stores.replace(/"/g, '\\"')}" +
      "new Promise((resolve) => { const f = document.createElement('iframe'); " + attribute +
      " f.onload = () => { const w = f.contentWindow; " +
      "  const heard = new Promise((r) => { const bc = new BroadcastChannel('c'); bc.onmessage = (e) => { bc.close(); r(e.data); }; setTimeout(() => r('nothing'), 2000); }); " +
      "  w.eval(\\"new BroadcastChannel('c').postMessage('from child'); " +
      "    globalThis.made = new Promise((r) => { try { const o = indexedDB.open('shared', 1); o.onupgradeneeded = () => o.result.createObjectStore('s'); " +
      "    o.onsuccess = () => { o.result.close(); r('made'); }; o.onerror = () => r('error'); } catch (e) { r(e.name); } });\\"); " +
      "  Promise.all([heard, w.made]).then(([h, m]) => { let idb; " +
      "    try { const o = indexedDB.open('shared'); idb = new Promise((r) => { o.onsuccess = () => { r(o.result.objectStoreNames.contains('s')); o.result.close(); }; o.onerror = () => r('error'); }); } catch (e) { idb = e.name; } " +
      "    return Promise.resolve(idb).then((i) => resolve(JSON.stringify([JSON.parse(w.eval(" + JSON.stringify(report) + ")), h, m, i]))); }); }; " +
      "document.body.appendChild(f); })";
    const probe = async (url, attribute) => {
      try { return JSON.parse(await run(await open(url), child(attribute))); } catch (e) { return e.message.slice(-70); }
    };
    for (const url of ['app://host/p', 'plain://host/p', 'opaque://host/p', 'file://' + dir + '/f.html']) {
      const name = url.split(':')[0];
      out[name + ' blank'] = await probe(url, '');
      out[name + ' srcdoc'] = await probe(url, "f.srcdoc = '<p>s</p>';");
    }
    out.opened = (await titled('app://host/opener')).r;
    // The application's own about:blank has no creator: an opaque origin.
    const own = await open('about:blank');
    out.loaded = JSON.parse(await run(own, report));
    return out;
  `);
  const secure = (href, origin) => [[href, origin, true, 'object', 'local', 'session'], 'from child', 'made', true];
  assert.deepStrictEqual(result['app blank'], secure('about:blank', 'app://host'));
  assert.deepStrictEqual(result['app srcdoc'], secure('about:srcdoc', 'app://host'));
  assert.deepStrictEqual(result['file blank'], secure('about:blank', 'null'));
  assert.deepStrictEqual(result['file srcdoc'], secure('about:srcdoc', 'null'));
  const notSecure = (href) => [[href, 'plain://host', false, 'undefined', 'local', 'session'], 'from child', 'made', true];
  assert.deepStrictEqual(result['plain blank'], notSecure('about:blank'));
  assert.deepStrictEqual(result['plain srcdoc'], notSecure('about:srcdoc'));
  // An opaque creator's frame shares that opaque origin: reached, with no
  // storage, and its channel hears nothing from elsewhere.
  const opaque = (href) => [[href, 'null', false, 'undefined', 'SecurityError', 'SecurityError'], 'nothing', 'SecurityError', 'SecurityError'];
  assert.deepStrictEqual(result['opaque blank'], opaque('about:blank'));
  assert.deepStrictEqual(result['opaque srcdoc'], opaque('about:srcdoc'));
  assert.deepStrictEqual(result.opened, ['about:blank', 'app://host', true, 'object', 'local', 'session']);
  assert.deepStrictEqual(result.loaded, ['about:blank', 'null', false, 'undefined', 'SecurityError', 'SecurityError']);
});

test('an about:blank frame made by another origin\'s frame gets that origin, and dies naming its parent\'s', async () => {
  // app://host embeds app://evil, whose about:blank child asks the browser
  // for app://host's storage and cookies through the raw frame interface.
  const evil = `<title>e</title><script>
    const f = document.createElement('iframe');
    f.onload = () => {
      const w = f.contentWindow;
      parent.postMessage(JSON.stringify([w.origin, w.${T.kTestIpcGlobal}.${T.kTestIpcStorageOf}('app://evil')]), '*');
      setTimeout(() => w.${T.kTestIpcGlobal}.${T.kTestIpcStorageOf}('app://host'), 100);
    };
    document.body.appendChild(f);</script>`;
  const top = `<title>t</title><body><script>addEventListener('message', (e) => { document.title = 'seen ' + e.data; });
    localStorage.secret = 's';</script><iframe src="app://evil/e"></iframe></body>`;
  const { result, stderr } = await runSchemes({ 'app://host/t': top, 'app://evil/e': evil }, `
    const page = hooks[T.kPageCreateHook]({ [T.kPageTestIpcOption]: true });
    const events = await hooks[T.kPageLoadHook](page, 'app://host/t', T.kPageRenderProcessGoneEvent);
    return {
      gone: events.some((e) => e[0] === T.kPageRenderProcessGoneEvent),
      kept: await run(await open('app://host/t'), 'localStorage.secret'),
    };
  `, { env: { [T.kEnableLoggingEnvVar]: '1' } });
  assert.deepStrictEqual(result, { gone: true, kept: 's' });
  const kills = stderr.split('\n').filter((l) => l.includes(T.kBadMessageLogPrefix));
  assert.ok(kills.some((l) => l.endsWith(T.kBadMessageReasonNames[11])), stderr);
});
