'use strict';
// What a session's settings and questions do on the wire: the main process
// sets something on a session, then loads from the harness's real servers
// (from the page, or as a protocol answer), and the servers and the proxy
// say what arrived. The main process reads the servers' counts through a
// control server of their own, so that asking opens nothing on them.
const test = require('node:test');
const assert = require('node:assert');
const { runScenario } = require('./page_ipc_scenario');
const T = require('./fixed_texts');
const { makeCertificates, startServer, startProxy, html, text, echo, redirect } = require('./net_servers');

// Names reached through the host rules: a dotted one (never bypassed) and
// a plain one (`<local>` bypasses it).
const PROXIED = 'proxied.test';
const PLAIN = 'plainhost';

test('session settings and questions as the servers see them', async () => {
  const certs = makeCertificates();
  const server = await startServer({ routes: {
    '/': html('<title>w</title>'),
    '/echo': echo(),
    '/n': text('n'),
    '/cached': text('c'.repeat(4096), { 'Cache-Control': 'max-age=3600' }),
    '/answer': text('from the server', { 'X-From': 'server' }),
    '/teapot': (req, res) => { res.writeHead(418, { 'X-Kind': 'tea' }); res.end('short and stout'); },
    '/moved': redirect(302, '/answer'),
  } });
  const secure = await startServer({ tls: true, tlsOptions: certs.good, routes: { '/echo': echo() } });
  const proxy = await startProxy();
  const count = (path) => server.requests.filter((r) => r.url === path).length;
  const control = await startServer({ routes: {
    '/state': (req, res) => {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ connections: server.connections(), cached: count('/cached'),
        answer: count('/answer'), moved: count('/moved') }));
    },
  } });
  try {
    const { result } = await runScenario('', `
      const http = require('http');
      const brivanel = require('brivanel');
      const sessions = brivanel[T.kSessionPublicName];
      const ses = sessions[T.kDefaultSessionProperty];
      const serverState = () => new Promise((resolve, reject) => {
        http.get(${JSON.stringify(control.url + '/state')}, { agent: false }, (res) => {
          let body = '';
          res.on('data', (c) => { body += c; });
          res.on('end', () => resolve(JSON.parse(body)));
        }).on('error', reject);
      });
      const run = async (code) => {
        const [exception, , value] = await hooks[T.kPageExecuteHook](page, code);
        if (exception) throw new Error(String(value));
        return value;
      };
      const until = async (test) => {
        for (const end = Date.now() + 30000; !(await test());) {
          if (Date.now() > end) throw new Error('waited in vain for ' + test);
          await new Promise((r) => setTimeout(r, 20));
        }
      };
      hooks[T.kNetAddTrustedRootHook](${JSON.stringify(certs.ca)});
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(server.url + '/')});
      await run(\`window.get = (url, init) => fetch(url, init).then(async (r) =>
        ({ status: r.status, body: r.type === 'opaque' ? null : await r.text() }), (e) => ({ error: e.message }));\`);
      const get = (url, init = {}) => run('get(' + JSON.stringify(url) + ', ' + JSON.stringify(init) + ')');
      const out = {};

      ses[T.kSetUserAgentMethod]('A', 'fr,en');
      out.agent = JSON.parse((await get('/echo')).body).headers;

      ses[T.kSetSslConfigMethod]({ [T.kMaxVersionKey]: T.kTls12Name });
      out.tls = await get(${JSON.stringify(secure.url + '/echo')}, { mode: 'no-cors' });
      ses[T.kSetSslConfigMethod]({});

      // Right after the promise: the very next load goes by the proxy.
      await ses[T.kSetProxyMethod]({ [T.kProxyRulesOption]: ${JSON.stringify(`127.0.0.1:${proxy.port}`)},
        [T.kProxyBypassRulesOption]: '<local>' });
      out.proxied = await get(${JSON.stringify(`http://${PROXIED}:${server.port}/n`)}, { mode: 'no-cors' });
      out.tunnelled = await get(${JSON.stringify(`https://${PROXIED}:${secure.port}/echo`)}, { mode: 'no-cors' });
      out.bypassed = await get(${JSON.stringify(`http://${PLAIN}:${server.port}/n`)}, { mode: 'no-cors' });
      await ses[T.kSetProxyMethod]({ [T.kProxyModeOption]: 'direct' });

      // Sockets opened ahead are the ones the next loads use.
      await ses[T.kCloseAllConnectionsMethod]();
      const before = (await serverState()).connections;
      ses[T.kPreconnectMethod]({ [T.kPreconnectUrlOption]: ${JSON.stringify(server.url + '/')},
        [T.kPreconnectSocketsOption]: 2 });
      await until(async () => (await serverState()).connections === before + 2);
      await Promise.all([get('/n'), get('/n')]);
      out.preconnect = { opened: 2, afterLoads: (await serverState()).connections - before };

      // Closing the connections: the next load needs a new one.
      await ses[T.kCloseAllConnectionsMethod]();
      await get('/n');
      out.afterClose = (await serverState()).connections - before;

      // The cache: filled, measured, cleared; a cleared entry is fetched again.
      await ses[T.kClearCacheMethod]();
      const empty = await ses[T.kGetCacheSizeMethod]();
      await get('/cached');
      await get('/cached');
      const filled = await ses[T.kGetCacheSizeMethod]();
      const hitsBeforeClear = (await serverState()).cached;
      await ses[T.kClearCacheMethod]();
      const cleared = await ses[T.kGetCacheSizeMethod]();
      await get('/cached');
      out.cache = { empty, filled, cleared, hitsBeforeClear, hitsAfter: (await serverState()).cached };

      // Protocol answers that name a URL: fetched in the session they name.
      const { protocol } = brivanel;
      const request = (url, options = {}) => hooks[T.kProtocolRequestFunction](url, options);
      const answer = (scheme, make) => protocol.registerHttpProtocol(scheme, (req, cb) => cb(make(req)));
      const named = sessions[T.kFromPartitionFunction]('wire-named');
      named[T.kSetUserAgentMethod]('Named');
      answer('fwdplain', () => ({ url: ${JSON.stringify(server.url + '/teapot')} }));
      answer('fwdpost', (req) => ({ url: ${JSON.stringify(server.url + '/echo')}, method: 'POST',
        uploadData: { contentType: 'text/plain', data: 'posted body' } }));
      answer('fwdnull', () => ({ url: ${JSON.stringify(server.url + '/echo')}, session: null }));
      answer('fwdnamed', () => ({ url: ${JSON.stringify(server.url + '/echo')}, session: named }));
      answer('fwdmoved', () => ({ url: ${JSON.stringify(server.url + '/moved')} }));
      const pick = (r) => ({
        status: r[T.kResultHeadKey] && r[T.kResultHeadKey][T.kHeadStatusCodeKey],
        headers: r[T.kResultHeadKey] && r[T.kResultHeadKey][T.kHeadHeadersKey],
        body: Buffer.from(r[T.kResultBodyKey] || []).toString(),
        code: r[T.kResultCompletionKey][T.kCompletionCodeKey],
      });
      out.answers = {
        plain: pick(await request('fwdplain://x/')),
        post: pick(await request('fwdpost://x/')),
        nullSession: pick(await request('fwdnull://x/')),
        named: pick(await request('fwdnamed://x/')),
        moved: pick(await request('fwdmoved://x/')),
      };
      out.answerCounts = await serverState();

      // A restarted service knows nothing of the old contexts: the new one
      // starts from the session's settings.
      ses[T.kSetSslConfigMethod]({ [T.kMaxVersionKey]: T.kTls12Name });
      hooks[T.kRestartNetworkServiceFunction]();
      out.afterRestart = JSON.parse((await get('/echo')).body).headers;
      out.tlsAfterRestart = await get(${JSON.stringify(secure.url + '/echo')}, { mode: 'no-cors' });
      return out;
    `, { switches: [`--brivanel-host-rules=MAP ${PROXIED} 127.0.0.1, MAP ${PLAIN} 127.0.0.1`] });
    const r = result;
    const header = (raw, name) => {
      for (let i = 0; i < raw.length; i += 2) if (raw[i].toLowerCase() === name) return raw[i + 1];
      return undefined;
    };
    // Agent and languages as set.
    assert.strictEqual(header(r.agent, 'user-agent'), 'A');
    assert.strictEqual(header(r.agent, 'accept-language'), 'fr,en;q=0.9');
    // TLS no higher than the session allows.
    assert.strictEqual(secure.requests[0].tlsVersion, 'TLSv1.2');
    // The proxy: absolute form for http, a tunnel for https, `<local>` direct.
    assert.deepStrictEqual(proxy.forwarded, [`http://${PROXIED}:${server.port}/n`]);
    assert.deepStrictEqual(proxy.tunnels, [`${PROXIED}:${secure.port}`]);
    assert.ok(server.requests.some((q) => q.url === '/n' && q.headers.host === `${PLAIN}:${server.port}`));
    // Preconnected sockets carried the loads; closing them made a new one.
    assert.deepStrictEqual(r.preconnect, { opened: 2, afterLoads: 2 });
    assert.strictEqual(r.afterClose, 3);
    // The cache: one fetch while fresh, again after clearing; its size in
    // bytes, 0 once cleared.
    assert.strictEqual(r.cache.empty, 0);
    assert.ok(r.cache.filled >= 4096, JSON.stringify(r.cache));
    assert.strictEqual(r.cache.cleared, 0);
    assert.strictEqual(r.cache.hitsBeforeClear, 1);
    assert.strictEqual(r.cache.hitsAfter, 2);
    // Protocol answers.
    const a = r.answers;
    assert.deepStrictEqual([a.plain.status, a.plain.body, a.plain.code], [418, 'short and stout', 0]);
    assert.deepStrictEqual(a.plain.headers['x-kind'], ['tea']);
    const posted = JSON.parse(a.post.body);
    assert.strictEqual(posted.method, 'POST');
    assert.strictEqual(posted.bodyLength, 'posted body'.length);
    assert.strictEqual(header(posted.headers, 'content-type'), 'text/plain');
    // A null session is a fresh one: not the default session's agent.
    assert.notStrictEqual(header(JSON.parse(a.nullSession.body).headers, 'user-agent'), 'A');
    assert.strictEqual(header(JSON.parse(a.named.body).headers, 'user-agent'), 'Named');
    // A redirect is followed by the service: the page sees the final answer.
    assert.deepStrictEqual([a.moved.status, a.moved.body], [200, 'from the server']);
    assert.deepStrictEqual([r.answerCounts.moved, r.answerCounts.answer], [1, 1]);
    assert.strictEqual(header(r.afterRestart, 'user-agent'), 'A');
    assert.strictEqual(header(r.afterRestart, 'accept-language'), 'fr,en;q=0.9');
    assert.deepStrictEqual(secure.requests.map((q) => q.tlsVersion), ['TLSv1.2', 'TLSv1.2']);
  } finally {
    await Promise.all([server.close(), secure.close(), proxy.close(), control.close()]);
  }
});
