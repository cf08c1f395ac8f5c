'use strict';
// The application serving the network's schemes itself: a page's
// navigation, sub-resources and worker from an intercepted https, the
// application's own requests with and without the option that goes around
// the handlers, an HTTP-kind answer forwarded to the real server once, the
// stream kind, and the network again once the interception is removed.
const test = require('node:test');
const assert = require('node:assert');
const T = require('./fixed_texts');
const { runScenario } = require('./page_ipc_scenario');
const { startServer, html, text, redirect } = require('./net_servers');

// Scenario helpers: the protocol object, a net request's body and status,
// a page's fetch of each path.
const prelude = `
  const brivanel = require('brivanel');
  const protocol = brivanel.protocol;
  const net = brivanel[T.kNetPublicName];
  const fetchHooks = brivanel[T.kSessionPublicName][T.kDefaultSessionProperty][T.kRequestHooksProperty];
  const netGet = (url, extra = {}) => new Promise((resolve) => {
    const request = net[T.kCreateUrlLoaderFunction]({ [T.kRequestUrlOption]: url, ...extra });
    const chunks = [];
    let status = null;
    request.on(T.kResponseStartedEvent, (event, finalUrl, head) => { status = head && head.statusCode; });
    request.on(T.kDataEvent, (event, chunk, resume) => { chunks.push(chunk); resume(); });
    request.on(T.kCompleteEvent, () => resolve(Buffer.concat(chunks).toString()));
    request.on(T.kErrorEvent, (event, error) => resolve('error ' + error));
  });
  const pageFetch = async (paths) => (await hooks[T.kPageExecuteHook](page,
    'Promise.all(' + JSON.stringify(paths) + '.map((p) => fetch(p).then((r) => r.text(), (e) => e.name)))'))[2];
`;

test('intercepted https: a page\'s navigation, sub-resources and worker come from the handler, never the listeners', async () => {
  const server = await startServer({
    routes: { '/elsewhere': text('from the network', { 'Access-Control-Allow-Origin': '*' }) },
  });
  const { result } = await runScenario('', `${prelude}
    const seen = [];
    const heard = [];
    fetchHooks[T.kBeforeRequestSetter]((d, answer) => { heard.push(d[T.kDetailsUrlKey]); answer({}); });
    const worker = "fetch('/from-worker').then((r) => r.text()).then((t) => postMessage(t), (e) => postMessage(e.name))";
    const intercepted = protocol.interceptStringProtocol('https', (request, answer) => {
      const url = new URL(request.url);
      seen.push(url.pathname);
      if (url.pathname === '/w.js') return answer({ mimeType: 'text/javascript', data: worker });
      // A redirect to another scheme leaves the handler for that scheme's way.
      if (url.pathname === '/away') return answer({ statusCode: 302, data: '',
        headers: { Location: ${JSON.stringify(server.url + '/elsewhere')} } });
      answer({ mimeType: 'text/html', data: url.pathname === '/' ? '<title>app</title>' : 'served ' + url.pathname });
    });
    await hooks[T.kPageLoadHook](page, 'https://app.test/');
    const fetched = await pageFetch(['/a', '/b?x=1', '/away']);
    const [, , fromWorker] = await hooks[T.kPageExecuteHook](page,
      "new Promise((resolve) => { const w = new Worker('/w.js'); w.onmessage = (e) => resolve(e.data); w.onerror = () => resolve('worker error'); })");
    return { intercepted, isIntercepted: protocol.isProtocolIntercepted('https'), fetched, fromWorker, seen,
      heard: heard.filter((u) => u.startsWith('https://app.test')) };
  `);
  assert.strictEqual(result.intercepted, true);
  assert.strictEqual(result.isIntercepted, true);
  await server.close();
  assert.deepStrictEqual(result.fetched, ['served /a', 'served /b', 'from the network']);
  assert.strictEqual(result.fromWorker, 'served /from-worker');
  assert.strictEqual(result.seen[0], '/');
  assert.deepStrictEqual(result.seen.slice(1, 4).sort(), ['/a', '/away', '/b']);
  assert.ok(result.seen.includes('/w.js') && result.seen.includes('/from-worker'), result.seen.join());
  // Intercepted loads never reach the request hooks.
  assert.deepStrictEqual(result.heard, []);
});

test('intercepted http: the HTTP kind reaches the server once; the bypass option; the stream kind; the network again after unintercept', async () => {
  const server = await startServer({
    routes: {
      '/': html('<title>intercept</title>'),
      '/once': text('from the server'),
      '/bypass': text('bypassed'),
      '/after': text('network again'),
    },
  });
  try {
    const { result } = await runScenario('', `${prelude}
      const base = ${JSON.stringify(server.url)};
      const out = {};
      let forwarded = 0;
      protocol.interceptHttpProtocol('http', (request, answer) => {
        forwarded++;
        answer({ url: request.url });
      });
      out.forwarded = await netGet(base + '/once');
      out.forwardedCalls = forwarded;
      out.bypass = await netGet(base + '/bypass', { [T.kRequestBypassProtocolsOption]: true });
      out.bypassCalls = forwarded;
      protocol.uninterceptProtocol('http');
      const { Readable } = require('stream');
      protocol.interceptStreamProtocol('http', (request, answer) =>
        answer({ statusCode: 200, mimeType: 'text/html',
          data: Readable.from([Buffer.from('streamed '), Buffer.from(new URL(request.url).pathname)]) }));
      out.streamNet = await netGet(base + '/s');
      // The page's document and its loads from the stream handler.
      await hooks[T.kPageLoadHook](page, base + '/doc');
      out.streamPage = await pageFetch(['/p']);
      out.unintercept = protocol.uninterceptProtocol('http');
      out.isIntercepted = protocol.isProtocolIntercepted('http');
      // The document committed while http was intercepted: its loads now
      // go to the network.
      out.afterPage = await pageFetch(['/after']);
      out.afterNet = await netGet(base + '/after');
      return out;
    `);
    assert.strictEqual(result.forwarded, 'from the server');
    // Forwarded once: the handler does not answer its own request again.
    assert.strictEqual(result.forwardedCalls, 1);
    assert.strictEqual(server.requests.filter((r) => r.url === '/once').length, 1);
    assert.strictEqual(result.bypass, 'bypassed');
    assert.strictEqual(result.bypassCalls, 1);
    assert.strictEqual(result.streamNet, 'streamed /s');
    assert.deepStrictEqual(result.streamPage, ['streamed /p']);
    assert.ok(!server.requests.some((r) => ['/s', '/doc', '/p'].includes(r.url)));
    assert.strictEqual(result.unintercept, true);
    assert.strictEqual(result.isIntercepted, false);
    assert.deepStrictEqual(result.afterPage, ['network again']);
    assert.strictEqual(result.afterNet, 'network again');
    assert.strictEqual(server.requests.filter((r) => r.url === '/after').length, 2);
  } finally {
    await server.close();
  }
});

test('a listener and an interception set after a document committed see its loads', async () => {
  const server = await startServer({
    routes: { '/': html('<title>late</title>'), '/early': text('early'), '/late': text('late') },
  });
  try {
    const { result } = await runScenario('', `${prelude}
      const base = ${JSON.stringify(server.url)};
      const heard = [];
      // Committed with neither: its http loads may take the way around the browser.
      await hooks[T.kPageLoadHook](page, base + '/');
      const early = await pageFetch(['/early']);
      fetchHooks[T.kBeforeRequestSetter]((d, answer) => { heard.push(new URL(d.url).pathname); answer({}); });
      const late = await pageFetch(['/late']);
      fetchHooks[T.kBeforeRequestSetter](null);
      protocol.interceptStringProtocol('http', (request, answer) =>
        answer({ mimeType: 'text/plain', data: 'handled ' + new URL(request.url).pathname }));
      const intercepted = await pageFetch(['/late']);
      return { early, late, heard, intercepted };
    `);
    assert.deepStrictEqual(result.early, ['early']);
    assert.deepStrictEqual(result.late, ['late']);
    assert.deepStrictEqual(result.heard, ['/late']);
    assert.deepStrictEqual(result.intercepted, ['handled /late']);
    assert.strictEqual(server.requests.filter((r) => r.url === '/late').length, 1);
  } finally {
    await server.close();
  }
});

test('a renderer that claims the bit going around the handlers is still served by them', async () => {
  const server = await startServer({ routes: { '/claimed': text('from the server') } });
  try {
    const { result } = await runScenario('', `${prelude}
      const base = ${JSON.stringify(server.url)};
      protocol.interceptStringProtocol('http', (request, answer) => answer({ mimeType: 'text/html',
        data: new URL(request.url).pathname === '/' ? '<title>claims</title>' : 'handled' }));
      await hooks[T.kPageLoadHook](page, base + '/');
      return { fetched: await pageFetch(['/claimed']) };
    `, { env: { [T.kRendererLoadOptionsEnvVar]: String(T.kLoadOptionBypassCustomProtocols) } });
    assert.deepStrictEqual(result.fetched, ['handled']);
    assert.deepStrictEqual(server.requests.map((r) => r.url), []);
  } finally {
    await server.close();
  }
});

test('a network redirect into the intercepted scheme leaves the network for the handler', async () => {
  const server = await startServer({
    routes: {
      '/': html('<title>from the network</title>'),
      '/up': redirect(302, 'https://app.test/data'),
      '/page': redirect(301, 'https://app.test/page'),
      '/stay': redirect(302, '/'),
    },
  });
  try {
    const { result } = await runScenario('', `${prelude}
      const base = ${JSON.stringify(server.url)};
      const seen = [];
      protocol.interceptStringProtocol('https', (request, answer) => {
        const path = new URL(request.url).pathname;
        seen.push(path);
        answer({ mimeType: 'text/html', headers: { 'Access-Control-Allow-Origin': '*' },
          data: path === '/page' ? '<title>from the handler</title>' : 'handled ' + path });
      });
      await hooks[T.kPageLoadHook](page, base + '/');
      const fetched = await pageFetch(['/up', '/stay']);
      await hooks[T.kPageLoadHook](page, base + '/page');
      const [, , title] = await hooks[T.kPageExecuteHook](page, 'document.title + " " + location.href');
      return { fetched, title, seen };
    `);
    assert.deepStrictEqual(result.fetched, ['handled /data', '<title>from the network</title>']);
    assert.strictEqual(result.title, 'from the handler https://app.test/page');
    assert.deepStrictEqual(result.seen, ['/data', '/page']);
  } finally {
    await server.close();
  }
});
