'use strict';
// The policy modules joined to the network service, seen from a page:
// emulated conditions of a session.
const test = require('node:test');
const assert = require('node:assert');
const { runScenario } = require('./page_ipc_scenario');
const T = require('./fixed_texts');
const { startServer, html, text } = require('./net_servers');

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
      const set = (session, conditions) => hooks[T.kNetSetConditionsHook](session, conditions);
      const out = {};
      out.plain = await run("timed('/n?plain')");
      // Another session's conditions leave this one alone.
      set('other-session', { [T.kNetConditionsOfflineKey]: 1, [T.kNetConditionsLatencyKey]: 2000 });
      out.otherOffline = await run("timed('/n?other')");
      set('', { [T.kNetConditionsOfflineKey]: 1 });
      out.offline = await run("timed('/n?offline')");
      set('', {});
      out.cleared = await run("timed('/n?cleared')");
      set('', { [T.kNetConditionsLatencyKey]: 300 });
      out.latency = await run("timed('/n?latency')");
      set('', { [T.kNetConditionsDownloadKey]: 1024 * 1024 });
      out.slow = await run("timed('/big?slow')");
      set('', {});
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
