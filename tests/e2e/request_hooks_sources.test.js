'use strict';
// Loads beside a document's own that pass a session's request hooks: a
// page's worker, the application's net requests (no frame or page keys)
// and the request a protocol handler answers with a URL; a listener's
// cancel of the application's own request.
const test = require('node:test');
const assert = require('node:assert');
const { runScenario } = require('./page_ipc_scenario');
const { startServer, html, text } = require('./net_servers');

test('request hooks see a worker\'s loads, the application\'s own requests and a handler\'s forwarded request', async () => {
  const worker = "fetch('/from-worker').then((r) => r.text()).then((t) => postMessage(t), (e) => postMessage(e.name))";
  const server = await startServer({
    routes: {
      '/': html('<title>sources</title>'),
      '/w.js': text(worker, { 'Content-Type': 'text/javascript' }),
      '/from-worker': text('worker data'),
      '/own': text('own data'),
      '/forwarded': text('forwarded data'),
      '/cancelled': text('never'),
    },
  });
  try {
    const { result } = await runScenario('', `
      const brivanel = require('brivanel');
      const net = brivanel[T.kNetPublicName];
      const fetchHooks = brivanel[T.kSessionPublicName][T.kDefaultSessionProperty][T.kRequestHooksProperty];
      const base = ${JSON.stringify(server.url)};
      const log = {};
      const failed = {};
      fetchHooks[T.kBeforeRequestSetter]({ [T.kFilterUrlsKey]: [base + '/*'] }, (d, answer) => {
        log[new URL(d.url).pathname] = { type: d[T.kDetailsResourceTypeKey],
          frame: T.kDetailsFrameKey in d, page: T.kDetailsPageKey in d || T.kDetailsPageIdKey in d };
        answer(d.url.endsWith('/cancelled') ? { [T.kAnswerCancelKey]: true } : {});
      });
      fetchHooks[T.kFailedSetter]((d) => { failed[new URL(d.url).pathname] = d[T.kDetailsErrorKey]; });
      const netGet = (url) => new Promise((resolve) => {
        const request = net[T.kCreateUrlLoaderFunction]({ [T.kRequestUrlOption]: url });
        const chunks = [];
        request.on(T.kDataEvent, (event, chunk, resume) => { chunks.push(chunk); resume(); });
        request.on(T.kCompleteEvent, () => resolve(Buffer.concat(chunks).toString()));
        request.on(T.kErrorEvent, (event, error) => resolve('error ' + error));
      });
      await hooks[T.kPageLoadHook](page, base + '/');
      const [, , fromWorker] = await hooks[T.kPageExecuteHook](page,
        "new Promise((resolve) => { const w = new Worker('/w.js'); w.onmessage = (e) => resolve(e.data); w.onerror = () => resolve('worker error'); })");
      const own = await netGet(base + '/own');
      const cancelled = await netGet(base + '/cancelled');
      brivanel.protocol.registerHttpProtocol('fwd', (request, answer) => answer({ url: base + '/forwarded' }));
      const forwarded = await netGet('fwd://x/');
      return { fromWorker, own, cancelled, forwarded, log, failed };
    `);
    assert.strictEqual(result.fromWorker, 'worker data');
    assert.strictEqual(result.own, 'own data');
    assert.strictEqual(result.forwarded, 'forwarded data');
    assert.match(result.cancelled, /^error /);
    // The worker's loads name the page's frame; the application's own none.
    assert.strictEqual(result.log['/w.js'].frame, true);
    assert.strictEqual(result.log['/from-worker'].frame, true);
    for (const p of ['/own', '/forwarded', '/cancelled'])
      assert.deepStrictEqual([result.log[p].frame, result.log[p].page], [false, false], p);
    assert.strictEqual(result.failed['/cancelled'], 'net::ERR_BLOCKED_BY_CLIENT');
    assert.ok(!server.requests.some((r) => r.url === '/cancelled'));
  } finally {
    await server.close();
  }
});
