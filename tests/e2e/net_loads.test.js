'use strict';
// Loads of a page as the harness's servers see them: TLS settings in force
// for the very next load, a preflight per redirect of a preflighted
// request, images and style sheets of another origin in no-cors mode (and
// what page script may read of them), the session's emulated upload rate
// and its conditions surviving a restart of the network service.
const test = require('node:test');
const assert = require('node:assert');
const { runScenario } = require('./page_ipc_scenario');
const T = require('./fixed_texts');
const { makeCertificates, startServer, startProxy, html, text, echo } = require('./net_servers');

const helpers = `
  const run = async (code) => {
    const [exception, , value] = await hooks[T.kPageExecuteHook](page, code);
    if (exception) throw new Error(String(value));
    return value;
  };
  const sessions = require('brivanel')[T.kSessionPublicName];
  const ses = sessions[T.kDefaultSessionProperty];
`;

test('TLS settings: the load right after each call uses them', async () => {
  const certs = makeCertificates();
  const page = await startServer({ routes: { '/': html('<title>t</title>') } });
  const secure = await startServer({ tls: true, tlsOptions: certs.good, routes: { '/echo': echo() } });
  try {
    await runScenario('', `
      ${helpers}
      hooks[T.kNetAddTrustedRootHook](${JSON.stringify(certs.ca)});
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(page.url + '/')});
      // Each call closes the sockets of the settings before; the next load
      // must not find one of them idle.
      for (const max of ['1.2', '1.3', '1.2', '1.3']) {
        ses[T.kSetSslConfigMethod](max === '1.2' ? { [T.kMaxVersionKey]: T.kTls12Name } : {});
        await run(${JSON.stringify(`fetch('${secure.url}/echo', { mode: 'no-cors' })`)} + '.then(() => 1)');
      }
    `);
    assert.deepStrictEqual(secure.requests.map((r) => r.tlsVersion), ['TLSv1.2', 'TLSv1.3', 'TLSv1.2', 'TLSv1.3']);
  } finally {
    await Promise.all([page.close(), secure.close()]);
  }
});

test('a redirect of a preflighted request sends a new preflight to the new URL', async () => {
  const page = await startServer({ routes: { '/': html('<title>c</title>') } });
  const allow = (req) => ({
    'Access-Control-Allow-Origin': req.headers.origin || '*',
    'Access-Control-Allow-Methods': 'PUT',
    'Access-Control-Allow-Headers': 'X-Custom',
  });
  const third = await startServer({ routes: {
    '/put': (req, res) => {
      res.writeHead(req.method === 'OPTIONS' ? 204 : 200, { ...allow(req), 'Content-Type': 'text/plain' });
      res.end(req.method === 'OPTIONS' ? '' : 'put-ok');
    },
    // A preflight answered without allowing anything.
    '/refuse': (req, res) => { res.writeHead(204); res.end(); },
  } });
  const moving = (to) => (req, res) => {
    if (req.method === 'OPTIONS') {
      res.writeHead(204, allow(req));
      return res.end();
    }
    res.writeHead(307, { ...allow(req), Location: `${third.url}${to}`, 'Content-Length': 0 });
    res.end();
  };
  const other = await startServer({ routes: { '/move': moving('/put'), '/move-refused': moving('/refuse') } });
  try {
    const { result } = await runScenario('', `
      ${helpers}
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(page.url + '/')});
      await run(\`window.put = (url) => fetch(url, { method: 'PUT', headers: { 'X-Custom': '1' }, body: 'b' })
        .then(async (r) => ({ status: r.status, body: await r.text() }), (e) => ({ error: e.name }));\`);
      return [await run("put('${other.url}/move')"), await run("put('${other.url}/move-refused')")];
    `);
    assert.deepStrictEqual(result, [{ status: 200, body: 'put-ok' }, { error: 'TypeError' }]);
    const seen = (server) => server.requests.map((r) => `${r.method} ${r.url}`);
    assert.deepStrictEqual(seen(other), ['OPTIONS /move', 'PUT /move', 'OPTIONS /move-refused', 'PUT /move-refused']);
    // The new URL is asked first; a refused preflight keeps the request away.
    assert.deepStrictEqual(seen(third), ['OPTIONS /put', 'PUT /put', 'OPTIONS /refuse']);
    const preflight = third.requests[0];
    assert.strictEqual(preflight.headers['access-control-request-method'], 'PUT');
    assert.strictEqual(preflight.headers['access-control-request-headers'], 'x-custom');
  } finally {
    await Promise.all([page.close(), other.close(), third.close()]);
  }
});

test('an https proxy: TLS to the proxy, then a tunnel with TLS to the origin inside it', async () => {
  const certs = makeCertificates();
  const page = await startServer({ routes: { '/': html('<title>p</title>'), '/n': text('n') } });
  const secure = await startServer({ tls: true, tlsOptions: certs.good, routes: { '/echo': echo() } });
  const proxy = await startProxy(certs.good);
  // A proxy whose own certificate nobody trusts carries nothing.
  const untrusted = await startProxy(certs.selfSigned);
  const origin = 'good.test';
  try {
    const { result } = await runScenario('', `
      ${helpers}
      hooks[T.kNetAddTrustedRootHook](${JSON.stringify(certs.ca)});
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(page.url + '/')});
      const get = (url) => run('fetch(' + JSON.stringify(url) + ", { mode: 'no-cors' }).then((r) => r.type, (e) => e.name)");
      const out = {};
      for (const [name, port] of [['trusted', ${proxy.port}], ['untrusted', ${untrusted.port}]]) {
        await ses[T.kSetProxyMethod]({ [T.kProxyRulesOption]: 'https://127.0.0.1:' + port });
        out[name] = [await get('https://${origin}:${secure.port}/echo'), await get('http://${origin}:${page.port}/n')];
      }
      return out;
    `, { switches: [`--brivanel-host-rules=MAP ${origin} 127.0.0.1`] });
    assert.deepStrictEqual(result, { trusted: ['opaque', 'opaque'], untrusted: ['TypeError', 'TypeError'] });
    assert.deepStrictEqual(proxy.tunnels, [`${origin}:${secure.port}`]);
    assert.deepStrictEqual(proxy.forwarded, [`http://${origin}:${page.port}/n`]);
    // The origin's own TLS came through the tunnel, named for the origin.
    assert.deepStrictEqual(secure.requests.map((r) => [r.url, r.headers.host]), [['/echo', `${origin}:${secure.port}`]]);
    assert.ok(secure.requests[0].tlsVersion, JSON.stringify(secure.requests[0]));
    assert.deepStrictEqual([untrusted.tunnels, untrusted.forwarded], [[], []]);
  } finally {
    await Promise.all([page.close(), secure.close(), proxy.close(), untrusted.close()]);
  }
});

// A PNG head of 3 x 2 pixels with a marker behind it that page script must
// never see when the image is of another origin.
const SECRET = 'secret-image-bytes';
const png = () => {
  const ihdr = Buffer.alloc(25);
  ihdr.writeUInt32BE(13, 0);
  ihdr.write('IHDR', 4, 'latin1');
  ihdr.writeUInt32BE(3, 8);
  ihdr.writeUInt32BE(2, 12);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), ihdr, Buffer.from(SECRET)]);
};

test('images and style sheets of another origin load in no-cors mode; script reads none of them', async () => {
  const image = (req, res) => { res.writeHead(200, { 'Content-Type': 'image/png' }); res.end(png()); };
  const routes = {
    '/pic.png': image,
    '/sheet.css': text('p { color: rgb(0, 128, 0) }', { 'Content-Type': 'text/css' }),
  };
  const other = await startServer({ routes });
  // The markup's own image of the other origin too.
  const page = await startServer({ routes: {
    '/': html(`<title>i</title><p>text</p><img id=parsed src="${other.url}/pic.png?parsed">`), ...routes,
  } });
  try {
    const { result } = await runScenario('', `
      ${helpers}
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(page.url + '/')});
      await run(\`window.image = (url, crossOrigin) => new Promise((resolve) => {
        const img = new Image();
        if (crossOrigin) img.crossOrigin = crossOrigin;
        img.onload = () => {
          // Whatever the element keeps, as an attacker would look for it.
          const kept = Object.getOwnPropertySymbols(img).map((s) => img[s])
            .filter((v) => v && typeof v === 'object' && typeof v.length === 'number')
            .map((v) => Array.from(v, (b) => String.fromCharCode(b)).join(''));
          resolve({ event: 'load', size: [img.naturalWidth, img.naturalHeight],
            leaked: kept.some((bytes) => bytes.includes('${SECRET}')) });
        };
        img.onerror = () => resolve({ event: 'error' });
        img.src = url;
      });
      window.sheet = (url) => new Promise((resolve) => {
        const link = document.createElement('link');
        link.rel = 'stylesheet';
        link.onload = () => resolve({ event: 'load', color: getComputedStyle(document.querySelector('p')).color });
        link.onerror = () => resolve({ event: 'error' });
        link.href = url;
        document.head.append(link);
      });
      window.read = (url, init) => fetch(url, init).then(async (r) => ({ type: r.type, status: r.status,
        body: await r.text() }), (e) => ({ error: e.name }));\`);
      const out = {};
      out.parsed = await run(\`new Promise((resolve) => { const img = document.getElementById('parsed');
        const done = () => resolve([img.naturalWidth, img.naturalHeight]);
        if (img.complete) done(); else { img.onload = done; img.onerror = () => resolve('error'); } })\`);
      out.sameImage = await run("image('/pic.png')");
      out.otherImage = await run("image('${other.url}/pic.png')");
      out.otherSheet = await run("sheet('${other.url}/sheet.css')");
      // With a crossorigin attribute an image asks as script would.
      out.corsAttrImage = await run("image('${other.url}/pic.png?attr', 'anonymous')");
      // Script's own reads of the same URLs: refused in cors mode, opaque in no-cors.
      out.corsImage = await run("read('${other.url}/pic.png')");
      out.corsSheet = await run("read('${other.url}/sheet.css')");
      out.opaqueImage = await run("read('${other.url}/pic.png', { mode: 'no-cors' })");
      return out;
    `);
    assert.deepStrictEqual(result.parsed, [3, 2]);
    assert.deepStrictEqual(result.sameImage, { event: 'load', size: [3, 2], leaked: true });
    assert.deepStrictEqual(result.otherImage, { event: 'load', size: [3, 2], leaked: false });
    assert.deepStrictEqual(result.otherSheet, { event: 'load', color: 'rgb(0, 128, 0)' });
    assert.deepStrictEqual(result.corsAttrImage, { event: 'error' });
    assert.deepStrictEqual(result.corsImage, { error: 'TypeError' });
    assert.deepStrictEqual(result.corsSheet, { error: 'TypeError' });
    assert.deepStrictEqual(result.opaqueImage, { type: 'opaque', status: 0, body: '' });
    // The element's no-cors request names no origin; script's cors one does.
    const origins = other.requests.map((r) => [r.url, r.headers.origin]);
    assert.deepStrictEqual(origins.filter(([url]) => url === '/pic.png'),
      [['/pic.png', undefined], ['/pic.png', page.url], ['/pic.png', undefined]]);
  } finally {
    await Promise.all([page.close(), other.close()]);
  }
});

test("emulation: the session's upload rate paces request bodies; its conditions outlive a service restart", async () => {
  const server = await startServer({ routes: { '/': html('<title>u</title>'), '/echo': echo(), '/n': text('n') } });
  try {
    const { result } = await runScenario('', `
      ${helpers}
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(server.url + '/')});
      await run(\`window.timed = async (url, init) => { const start = performance.now();
        try { const r = await fetch(url, init); const body = await r.text();
          return { status: r.status, body, ms: performance.now() - start }; }
        catch (e) { return { error: e.message }; } };
        window.post = (size) => timed('/echo', { method: 'POST', body: 'p'.repeat(size) });\`);
      const out = {};
      ses[T.kEnableNetworkEmulationMethod]({ [T.kUploadThroughputOption]: 1024 * 1024 });
      out.slow = await run('post(512 * 1024)');
      out.download = await run("timed('/n?during-upload-limit')");
      ses[T.kDisableNetworkEmulationMethod]();
      ses[T.kEnableNetworkEmulationMethod]({ [T.kLatencyOption]: 300 });
      hooks[T.kRestartNetworkServiceFunction]();
      out.afterRestart = await run("timed('/n?after-restart')");
      ses[T.kDisableNetworkEmulationMethod]();
      return out;
    `);
    assert.strictEqual(result.slow.status, 200, JSON.stringify(result.slow));
    assert.strictEqual(JSON.parse(result.slow.body).bodyLength, 512 * 1024);
    // 512 KiB at 1 MiB/s, less the first burst.
    assert.ok(result.slow.ms >= 400, JSON.stringify(result.slow.ms));
    assert.strictEqual(result.download.status, 200);
    // The new context starts with the session's latency.
    assert.strictEqual(result.afterRestart.status, 200, JSON.stringify(result.afterRestart));
    assert.ok(result.afterRestart.ms >= 300, JSON.stringify(result.afterRestart.ms));
  } finally {
    await server.close();
  }
});
