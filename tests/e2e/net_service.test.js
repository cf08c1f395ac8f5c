'use strict';
// The network service as a whole: a restart mid-load, the resolver's
// rules and checks, and cross-origin reads of a page's fetch.
const test = require('node:test');
const assert = require('node:assert');
const { runScenario } = require('./page_ipc_scenario');
const T = require('./fixed_texts');
const { makeCertificates, startServer, startProxy, html, text } = require('./net_servers');

const helpers = `
  const run = async (code) => {
    const [exception, , value] = await hooks[T.kPageExecuteHook](page, code);
    if (exception) throw new Error(String(value));
    return value;
  };
  await run(\`window.get = (url, init) => fetch(url, init).then(async (r) =>
    ({ status: r.status, body: await r.text() }), (e) => ({ error: e.message }));\`);
`;

test('a restart ends the load in flight; the next load works', async () => {
  let hung = 0;
  const server = await startServer({ routes: {
    '/': html('<title>r</title>'),
    '/n': text('n'),
    '/hang': () => { hung += 1; },
    '/hung': (req, res) => res.end(String(hung)),
  } });
  try {
    const { result } = await runScenario('', `
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(server.url + '/')});
      ${helpers}
      await run("window.pending = get('/hang'); 0");
      const until = Date.now() + 30000;
      while ((await run("get('/hung')")).body === '0' && Date.now() < until) await new Promise((r) => setTimeout(r, 20));
      hooks[T.kNetRestartServiceHook]();
      const ended = await run('pending');
      const next = await run("get('/n')");
      return { ended, next };
    `);
    assert.match(result.ended.error, /ERR_ABORTED/);
    assert.deepStrictEqual(result.next, { status: 200, body: 'n' });
  } finally {
    await server.close();
  }
});

test('host names: rules from the command line and the hook, checks before any lookup', async () => {
  const server = await startServer({ routes: { '/': html('<title>h</title>'), '/n': text('n') } });
  const names = [
    // [host, error, addresses]
    ['mapped.test', 0, ['127.0.0.1']],
    ['sub.wild.test', 0, ['127.0.0.2']],
    ['hooked.test', 0, ['127.0.0.1']],
    ['nothing-here.invalid', -105, []],
    ['', -105, []],
    ['a b', -105, []],
    ['a\u0000b', -105, []],
    ['x'.repeat(254), -105, []],
    ['127.0.0.9', 0, ['127.0.0.9']],
  ];
  try {
    const { result } = await runScenario('', `
      hooks[T.kNetAddHostRulesHook]('MAP hooked.test 127.0.0.1');
      const out = { names: [] };
      for (const [host] of ${JSON.stringify(names)}) {
        const r = await hooks[T.kNetResolveHostHook]('', host);
        out.names.push([r[T.kNetResolveErrorKey], r[T.kNetResolveAddressesKey]]);
      }
      const local = await hooks[T.kNetResolveHostHook]('', 'localhost');
      out.localhost = local[T.kNetResolveAddressesKey];
      const events = await hooks[T.kPageLoadHook](page, 'http://mapped.test:${server.port}/');
      out.loaded = events.some((e) => e[0] === T.kPageLoadFinishedEvent);
      return out;
    `, { switches: ['--brivanel-host-rules=MAP mapped.test 127.0.0.1, MAP *.wild.test 127.0.0.2'] });
    names.forEach(([host, error, addresses], i) => {
      assert.deepStrictEqual(result.names[i], [error, addresses], JSON.stringify(host));
    });
    assert.ok(result.localhost.some((a) => a === '127.0.0.1' || a === '::1'), JSON.stringify(result.localhost));
    assert.ok(result.loaded);
    assert.strictEqual(server.requests[0].headers.host, `mapped.test:${server.port}`);
  } finally {
    await server.close();
  }
});

test('cross-origin reads need the server to allow them, unless web security is off', async () => {
  const page = await startServer({ routes: { '/': html('<title>c</title>') } });
  const other = await startServer({ routes: {
    '/plain': text('plain'),
    '/allowed': (req, res) => text('allowed', { 'Access-Control-Allow-Origin': req.headers.origin })(req, res),
  } });
  const scenario = `
    await hooks[T.kPageLoadHook](page, ${JSON.stringify(page.url + '/')});
    ${helpers}
    return [await run("get('${other.url}/plain')"), await run("get('${other.url}/allowed')"),
      await run("fetch('${other.url}/plain', { mode: 'no-cors' }).then(async (r) => [r.type, r.status, await r.text()])")];
  `;
  try {
    const secure = await runScenario('', scenario);
    assert.match(secure.result[0].error, /Failed to fetch/);
    assert.deepStrictEqual(secure.result[1], { status: 200, body: 'allowed' });
    // A no-cors read goes out but shows the page nothing of the answer.
    assert.deepStrictEqual(secure.result[2], ['opaque', 0, '']);
    // The request went out with the page's origin.
    assert.strictEqual(other.requests[0].headers.origin, page.url);
    const open = await runScenario('', scenario,
      { options: { [T.kPageWebPreferencesOption]: { [T.kPageWebSecurityPreference]: false } } });
    assert.deepStrictEqual(open.result.slice(0, 2), [{ status: 200, body: 'plain' }, { status: 200, body: 'allowed' }]);
  } finally {
    await page.close();
    await other.close();
  }
});

test('TLS settings of a session: versions and disabled suites', async () => {
  const certs = makeCertificates();
  const modern = await startServer({ tls: true, tlsOptions: certs.good, routes: { '/': html('<title>t</title>'), '/n': text('n') } });
  const old = await startServer({ tls: true, tlsOptions: { ...certs.good, maxVersion: 'TLSv1.2',
    ciphers: 'ECDHE-RSA-AES128-GCM-SHA256' }, routes: { '/n': text('n') } });
  try {
    const { result } = await runScenario('', `
      hooks[T.kNetAddTrustedRootHook](${JSON.stringify(certs.ca)});
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(modern.url + '/')});
      ${helpers}
      // Web security is off: the other server's answers are read whatever
      // their headers say.
      const set = (config) => hooks[T.kNetSetSslConfigHook]('', config);
      const out = {};
      out.modern = await run("get('/n')");
      set({ [T.kNetSslMaxKey]: 0x0303 });
      out.capped = await run("get('/n')");
      set({ [T.kNetSslMinKey]: 0x0304 });
      out.tooOld = await run("get('${old.url}/n')");
      set({ [T.kNetSslDisabledKey]: [0xc02f] });
      out.noSuite = await run("get('${old.url}/n')");
      set({});
      out.back = await run("get('${old.url}/n')");
      return out;
    `, { options: { [T.kPageWebPreferencesOption]: { [T.kPageWebSecurityPreference]: false } } });
    assert.deepStrictEqual(result.modern, { status: 200, body: 'n' });
    assert.deepStrictEqual(result.capped, { status: 200, body: 'n' });
    const versions = modern.requests.filter((r) => r.url === '/n').map((r) => r.tlsVersion);
    assert.deepStrictEqual(versions, ['TLSv1.3', 'TLSv1.2']);
    assert.match(result.tooOld.error, /ERR_SSL_VERSION_OR_CIPHER_MISMATCH/);
    assert.match(result.noSuite.error, /ERR_SSL_VERSION_OR_CIPHER_MISMATCH/);
    assert.deepStrictEqual(result.back, { status: 200, body: 'n' });
  } finally {
    await modern.close();
    await old.close();
  }
});

test('proxies: absolute-form for http, CONNECT for https, a bypassed name, a mandatory script', async () => {
  const certs = makeCertificates();
  const proxy = await startProxy();
  const plain = await startServer({ routes: { '/': html('<title>p</title>'), '/n': text('n') } });
  const secure = await startServer({ tls: true, tlsOptions: certs.good, routes: { '/n': text('s') } });
  try {
    const { result } = await runScenario('', `
      hooks[T.kNetAddTrustedRootHook](${JSON.stringify(certs.ca)});
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(plain.url + '/')});
      ${helpers}
      const out = {};
      hooks[T.kNetSetProxyHook]('', { [T.kNetProxyModeKey]: 3, [T.kNetProxyRulesKey]: '127.0.0.1:${proxy.port}',
        [T.kNetProxyBypassKey]: 'localhost' });
      out.http = await run("get('${plain.url}/n?via=proxy')");
      out.https = await run("get('${secure.url}/n')");
      out.local = await run("get('http://localhost:${plain.port}/n?via=none')");
      hooks[T.kNetSetProxyHook]('', { [T.kNetProxyModeKey]: 2, [T.kNetProxyPacUrlKey]: 'http://127.0.0.1:1/none.pac',
        [T.kNetProxyMandatoryKey]: 1 });
      out.mandatory = await run("get('${plain.url}/n')");
      hooks[T.kNetSetProxyHook]('', { [T.kNetProxyModeKey]: 0 });
      out.direct = await run("get('${plain.url}/n?via=direct')");
      return out;
    `, { options: { [T.kPageWebPreferencesOption]: { [T.kPageWebSecurityPreference]: false } } });
    assert.deepStrictEqual(result.http, { status: 200, body: 'n' });
    assert.deepStrictEqual(result.https, { status: 200, body: 's' });
    assert.deepStrictEqual(result.local, { status: 200, body: 'n' });
    assert.match(result.mandatory.error, /ERR_MANDATORY_PROXY_CONFIGURATION_FAILED/);
    assert.deepStrictEqual(result.direct, { status: 200, body: 'n' });
    assert.deepStrictEqual(proxy.forwarded, [`${plain.url}/n?via=proxy`]);
    assert.deepStrictEqual(proxy.tunnels, [`127.0.0.1:${secure.port}`]);
    const seen = plain.requests.map((r) => r.url);
    assert.ok(seen.includes('/n?via=none') && seen.includes('/n?via=direct'), JSON.stringify(seen));
  } finally {
    await proxy.close();
    await plain.close();
    await secure.close();
  }
});

test("a document's preconnect links reach its session as events, and open no socket", async () => {
  const other = await startServer({ routes: { '/n': text('n') } });
  const page = await startServer({ routes: {
    '/': html(`<title>h</title><link rel="preconnect" href="${other.url}/any/path">` +
      `<link rel="preconnect" href="${other.url.replace('127.0.0.1', 'localhost')}" crossorigin>` +
      '<link rel="preconnect" href="file:///etc/passwd"><p>x</p>'),
  } });
  try {
    const { result } = await runScenario('', `
      const { session } = require('brivanel');
      const events = [];
      session.defaultSession.on(T.kPreconnectEvent, (event, ...args) => events.push(args));
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(page.url + '/')});
      const until = Date.now() + 30000;
      while (events.length < 2 && Date.now() < until) await new Promise((r) => setTimeout(r, 20));
      await new Promise((r) => setTimeout(r, 200));
      return { events };
    `);
    assert.deepStrictEqual(result.events, [[other.url, true], [other.url.replace('127.0.0.1', 'localhost'), false]]);
    // Only the page's own sockets: a hint opens nothing.
    assert.strictEqual(other.connections(), 0);
  } finally {
    await other.close();
    await page.close();
  }
});
