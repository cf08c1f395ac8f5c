'use strict';
// The policy modules joined to the network service, seen from a page:
// emulated conditions of a session, proxy lookups with PAC scripts.
const test = require('node:test');
const assert = require('node:assert');
const { runScenario } = require('./page_ipc_scenario');
const T = require('./fixed_texts');
const { startServer, startProxy, html, text } = require('./net_servers');

const helpers = `
  const run = async (code) => {
    const [exception, , value] = await hooks[T.kPageExecuteHook](page, code);
    if (exception) throw new Error(String(value));
    return value;
  };
  // The time of one fetch read whole, in ms, or its error.
  await run(\`window.timed = async (url) => { const start = performance.now();
    try { const r = await fetch(url); const body = await r.text();
      return { status: r.status, length: body.length, ms: performance.now() - start }; }
    catch (e) { return { error: e.message }; } };\`);
`;

test("emulated conditions: offline, latency and throughput, for the session's loads only", async () => {
  const big = 'b'.repeat(512 * 1024);
  const server = await startServer({ routes: {
    '/': html('<title>e</title>'),
    '/n': text('n'),
    '/big': text(big),
  } });
  try {
    const { result } = await runScenario('', `
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(server.url + '/')});
      ${helpers}
      // A reply on the same pipe after the conditions: they are in place.
      const set = async (session, conditions) => {
        hooks[T.kNetSetConditionsHook](session, conditions);
        await hooks[T.kNetConnectionCountHook](session);
      };
      const out = {};
      out.plain = await run("timed('/n?plain')");
      // Another session's conditions leave this one alone.
      await set('other-session', { [T.kNetConditionsOfflineKey]: 1, [T.kNetConditionsLatencyKey]: 2000 });
      out.otherOffline = await run("timed('/n?other')");
      await set('', { [T.kNetConditionsOfflineKey]: 1 });
      out.offline = await run("timed('/n?offline')");
      await set('', {});
      out.cleared = await run("timed('/n?cleared')");
      await set('', { [T.kNetConditionsLatencyKey]: 300 });
      out.latency = await run("timed('/n?latency')");
      await set('', { [T.kNetConditionsDownloadKey]: 1024 * 1024 });
      out.slow = await run("timed('/big?slow')");
      await set('', {});
      out.fast = await run("timed('/big?fast')");
      return out;
    `);
    const seen = server.requests.map((r) => r.url);
    assert.deepStrictEqual(result.plain.status, 200);
    assert.deepStrictEqual(result.otherOffline.status, 200);
    assert.ok(result.otherOffline.ms < 2000, JSON.stringify(result.otherOffline));
    // Offline fails before anything is sent.
    assert.match(result.offline.error, /ERR_INTERNET_DISCONNECTED/);
    assert.ok(!seen.includes('/n?offline'), JSON.stringify(seen));
    assert.strictEqual(result.cleared.status, 200);
    assert.strictEqual(result.latency.status, 200);
    assert.ok(result.latency.ms >= 300, JSON.stringify(result.latency));
    assert.ok(result.latency.ms >= result.cleared.ms + 250, JSON.stringify([result.cleared, result.latency]));
    // 512 KiB at 1 MiB/s: half a second, less the small burst it may start with.
    assert.strictEqual(result.slow.length, big.length);
    assert.ok(result.slow.ms >= 400, JSON.stringify(result.slow));
    assert.strictEqual(result.fast.length, big.length);
  } finally {
    await server.close();
  }
});

test('proxy lookups: direct, fixed, PAC fetched direct and fetched again on reload', async () => {
  const proxy = await startProxy();
  let script = `function FindProxyForURL(url, host) {
    return host == 'via-pac.test' || isPlainHostName(host) ? 'PROXY 127.0.0.1:${proxy.port}' : 'DIRECT'; }`;
  const server = await startServer({ routes: {
    '/': html('<title>p</title>'),
    '/n': text('n'),
    '/proxy.pac': (req, res) => text(script, { 'Content-Type': 'application/x-ns-proxy-autoconfig' })(req, res),
  } });
  const pacUrl = `${server.url}/proxy.pac`;
  try {
    const { result } = await runScenario('', `
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(server.url + '/')});
      ${helpers}
      const set = (config) => hooks[T.kNetSetProxyHook]('', config);
      const look = (url) => hooks[T.kNetLookUpProxyHook]('', url);
      // Settings go on a pipe of their own: a lookup may pass them, so
      // each answer is awaited until it is the one wanted (or time is up).
      const lookUntil = async (url, wanted) => {
        const until = Date.now() + 20000;
        for (;;) {
          const got = await look(url);
          if (got === wanted || Date.now() > until) return got;
          await new Promise((r) => setTimeout(r, 20));
        }
      };
      const out = {};
      out.direct = await look('http://a.test/');
      set({ [T.kNetProxyModeKey]: 3, [T.kNetProxyRulesKey]: 'http=127.0.0.1:${proxy.port}' });
      out.fixed = [await lookUntil('http://a.test/', 'PROXY 127.0.0.1:${proxy.port}'), await look('https://a.test/')];
      // The script itself is never fetched through the proxy it names.
      set({ [T.kNetProxyModeKey]: 2, [T.kNetProxyPacUrlKey]: ${JSON.stringify(pacUrl)} });
      const other = await lookUntil('http://other.test/', 'DIRECT');
      out.pac = [await look('http://via-pac.test/'), await look('http://box/'), other];
      out.viaPac = await run("timed('${server.url}/n?pac-direct')");
      out.viaPacProxy = await run("timed('http://via-pac.test:${server.port}/n?pac-proxy')");
      return out;
    `, { options: { [T.kPageWebPreferencesOption]: { [T.kPageWebSecurityPreference]: false } } });
    assert.strictEqual(result.direct, 'DIRECT');
    assert.deepStrictEqual(result.fixed, [`PROXY 127.0.0.1:${proxy.port}`, 'DIRECT']);
    assert.deepStrictEqual(result.pac, [`PROXY 127.0.0.1:${proxy.port}`, `PROXY 127.0.0.1:${proxy.port}`, 'DIRECT']);
    assert.strictEqual(result.viaPac.status, 200);
    // The name is known to no resolver: only the proxy the script named
    // was asked for it (and answered that it cannot reach it).
    assert.strictEqual(result.viaPacProxy.status, 502);
    assert.deepStrictEqual(proxy.forwarded, [`http://via-pac.test:${server.port}/n?pac-proxy`]);
    // Fetched once, direct, for all those lookups.
    assert.strictEqual(server.requests.filter((r) => r.url === '/proxy.pac').length, 1);
  } finally {
    await proxy.close();
    await server.close();
  }
});

test('a reload fetches the PAC again; a failing script sends requests direct, or fails them when mandatory', async () => {
  // The first fetch of the script answers a proxy, later fetches DIRECT.
  let fetched = 0;
  const server = await startServer({ routes: {
    '/': html('<title>p</title>'),
    '/proxy.pac': (req, res) => {
      fetched += 1;
      const answer = fetched === 1 ? 'PROXY 127.0.0.1:1' : 'DIRECT';
      text(`function FindProxyForURL(url, host) { return '${answer}'; }`)(req, res);
    },
    '/broken.pac': text('function FindProxyForURL(url, host) { throw new Error("no"); }'),
  } });
  // [script, mandatory, answer]: a failure goes direct, or -131 when the
  // script is mandatory.
  const failing = [
    [`${server.url}/broken.pac`, 0, 'DIRECT'],
    [`${server.url}/broken.pac`, 1, -131],
    ['http://127.0.0.1:1/none.pac', 0, 'DIRECT'],
    ['http://127.0.0.1:1/none.pac', 1, -131],
    ['ftp://127.0.0.1/x.pac', 1, -131],
  ];
  try {
    const { result } = await runScenario('', `
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(server.url + '/')});
      const set = (config) => hooks[T.kNetSetProxyHook]('', config);
      const look = (url) => hooks[T.kNetLookUpProxyHook]('', url);
      // Settings go on a pipe of their own: a lookup may pass them, so
      // each answer is awaited until it is the one wanted (or time is up).
      const lookUntil = async (url, wanted) => {
        const until = Date.now() + 20000;
        for (;;) {
          const got = await look(url);
          if (got === wanted || Date.now() > until) return got;
          await new Promise((r) => setTimeout(r, 20));
        }
      };
      const out = {};
      set({ [T.kNetProxyModeKey]: 2, [T.kNetProxyPacUrlKey]: '${server.url}/proxy.pac' });
      out.first = [await lookUntil('http://a.test/', 'PROXY 127.0.0.1:1'), await look('http://b.test/')];
      await hooks[T.kNetReloadProxyHook]('');
      out.reloaded = await look('http://a.test/');
      const failing = [];
      for (const [pac, mandatory, wanted] of ${JSON.stringify(failing)}) {
        set({ [T.kNetProxyModeKey]: 2, [T.kNetProxyPacUrlKey]: pac, [T.kNetProxyMandatoryKey]: mandatory });
        failing.push(await lookUntil('http://a.test/', wanted));
      }
      out.failing = failing;
      return out;
    `);
    assert.deepStrictEqual(result.first, ['PROXY 127.0.0.1:1', 'PROXY 127.0.0.1:1']);
    assert.strictEqual(result.reloaded, 'DIRECT');
    assert.strictEqual(fetched, 2);
    assert.deepStrictEqual(result.failing, failing.map((row) => row[2]));
  } finally {
    await server.close();
  }
});

test('cross-origin: a PUT with its own header sends one preflight, checked; web security off sends none', async () => {
  const page = await startServer({ routes: { '/': html('<title>c</title>') } });
  const allowing = (req, res) => {
    res.writeHead(req.method === 'OPTIONS' ? 204 : 200, {
      'Access-Control-Allow-Origin': req.headers.origin || '*',
      'Access-Control-Allow-Methods': 'PUT',
      'Access-Control-Allow-Headers': 'X-Custom',
      'Access-Control-Max-Age': '600',
      'Content-Type': 'text/plain',
    });
    res.end(req.method === 'OPTIONS' ? '' : 'put-ok');
  };
  const other = await startServer({ routes: {
    '/put': allowing,
    // Answers the preflight without allowing the method.
    '/nopreflight': (req, res) => text('reached', { 'Access-Control-Allow-Origin': req.headers.origin || '*' })(req, res),
    // Allows the preflight, not the response.
    '/noacao': (req, res) => {
      if (req.method === 'OPTIONS') return allowing(req, res);
      text('secret')(req, res);
    },
  } });
  const scenario = `
    await hooks[T.kPageLoadHook](page, ${JSON.stringify(page.url + '/')});
    ${helpers}
    await run(\`window.put = (url) => fetch(url, { method: 'PUT', headers: { 'X-Custom': '1' }, body: 'b' })
      .then(async (r) => ({ status: r.status, body: await r.text() }), (e) => ({ error: e.name + ': ' + e.message }));\`);
    return [await run("put('${other.url}/put')"), await run("put('${other.url}/put')"),
      await run("put('${other.url}/nopreflight')"), await run("put('${other.url}/noacao')")];
  `;
  try {
    const secure = await runScenario('', scenario, { switches: [`--${T.kEnableLoggingSwitch}`] });
    const [done1, done2, noPreflight, noAcao] = secure.result;
    assert.deepStrictEqual([done1, done2], [{ status: 200, body: 'put-ok' }, { status: 200, body: 'put-ok' }]);
    assert.match(noPreflight.error, /^TypeError/);
    assert.match(noAcao.error, /^TypeError/);
    // Each refusal is a console line naming the URL and why.
    for (const [path, reason] of [['/nopreflight', T.kCorsMethodNotAllowed], ['/noacao', T.kCorsNoAllowOrigin]]) {
      const line = `${T.kCorsBlockedPrefix}${other.url}${path} ${reason}`;
      assert.ok(secure.stderr.includes(line), `${line}\n${secure.stderr}`);
    }
    const seen = other.requests.map((r) => `${r.method} ${r.url}`);
    // One preflight for both PUTs to one URL (its answer is kept), none reaching a
    // refused request's server, and the refused response's request sent.
    assert.deepStrictEqual(seen, ['OPTIONS /put', 'PUT /put', 'PUT /put', 'OPTIONS /nopreflight',
      'OPTIONS /noacao', 'PUT /noacao']);
    const preflight = other.requests[0];
    assert.strictEqual(preflight.headers['access-control-request-method'], 'PUT');
    assert.strictEqual(preflight.headers['access-control-request-headers'], 'x-custom');
    assert.strictEqual(preflight.headers.origin, page.url);

    other.requests.length = 0;
    const open = await runScenario('', scenario,
      { switches: [`--${T.kEnableLoggingSwitch}`], options: { [T.kPageWebPreferencesOption]: { [T.kPageWebSecurityPreference]: false } } });
    assert.deepStrictEqual(open.result[0], { status: 200, body: 'put-ok' });
    assert.deepStrictEqual(open.result[3], { status: 200, body: 'secret' });
    assert.ok(!open.stderr.includes(T.kCorsBlockedPrefix), open.stderr);
    assert.ok(other.requests.every((r) => r.method !== 'OPTIONS'), JSON.stringify(other.requests.map((r) => r.method)));
  } finally {
    await page.close();
    await other.close();
  }
});
