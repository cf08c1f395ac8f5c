'use strict';
// A page's WebSocket handshake with the session's request listeners: the
// stages in order, the answers that cancel or rewrite it (and the redirect
// that changes nothing), a page that gives up while a stage waits, and a
// 401 challenge; then the session's cookies on the handshake, the server's
// closing handshake and a WebSocket through a CONNECT proxy.
const test = require('node:test');
const assert = require('node:assert');
const { runScenario } = require('./page_ipc_scenario');
const T = require('./fixed_texts');
const { startProxy } = require('./net_servers');
const { startWsServer } = require('./ws_servers');

const helpers = `
  const brivanel = require('brivanel');
  const ses = brivanel[T.kSessionPublicName][T.kDefaultSessionProperty];
  const run = async (code) => {
    const [exception, , value] = await hooks[T.kPageExecuteHook](page, code);
    if (exception) throw new Error(String(value));
    return value;
  };
  const until = async (test) => {
    for (const end = Date.now() + 30000; !test();) {
      if (Date.now() > end) throw new Error('waited in vain for ' + test);
      await new Promise((r) => setTimeout(r, 10));
    }
  };
  // In the page: a socket's events up to its close.
  const pageHelpers = 'window.opened = (s) => new Promise((resolve, reject) => { s.onopen = resolve; s.onclose = () => reject(new Error("closed")); });' +
    'window.ended = (s) => new Promise((resolve) => { const seen = []; s.onerror = () => seen.push("error");' +
    ' s.onclose = (e) => { seen.push("close"); resolve([seen, e.code, e.reason, e.wasClean]); }; });' +
    'window.next = (s) => new Promise((resolve) => s.addEventListener("message", (e) => resolve(e.data), { once: true })); 1';
`;

const echoOnce = (url, text) => `(async () => {
  const s = new WebSocket(${JSON.stringify(url)});
  await opened(s);
  s.send(${JSON.stringify(text)});
  const got = await next(s);
  const end = ended(s);
  s.close(1000);
  return [got, await end];
})()`;

test('a page WebSocket through request listeners: stages, answers, a page that gives up, a 401', async () => {
  const server = await startWsServer();
  try {
    const { result } = await runScenario('', `
      ${helpers}
      const h = ses[T.kRequestHooksProperty];
      const log = [];
      const held = {};
      const path = (d) => new URL(d[T.kDetailsUrlKey]).pathname;
      const filter = { [T.kFilterUrlsKey]: ['ws://127.0.0.1:*/*'] };
      h[T.kBeforeRequestSetter](filter, (d, answer) => {
        log.push(['before', path(d), d]);
        if (path(d) === '/redirected')
          return answer({ [T.kDetailsRedirectUrlKey]: ${JSON.stringify(server.wsUrl)} + '/elsewhere' });
        if (path(d).startsWith('/hold')) return void (held[path(d)] = answer);
        answer({});
      });
      h[T.kBeforeSendingHeadersSetter](filter, (d, answer) => {
        log.push(['sending', path(d), d]);
        if (path(d) === '/cancel') return answer({ [T.kAnswerCancelKey]: true });
        answer({ [T.kDetailsRequestHeadersKey]: { ...d[T.kDetailsRequestHeadersKey], 'X-Hook': 'yes' } });
      });
      h[T.kResponseHeadersSetter](filter, (d, answer) => {
        log.push(['response', path(d), d]);
        if (path(d) !== '/echo') return answer({});
        answer({ [T.kDetailsResponseHeadersKey]: { ...d[T.kDetailsResponseHeadersKey], 'X-Replaced': 'yes' } });
      });
      for (const [name, setter] of [['sent', T.kHeadersSentSetter], ['redirect', T.kRedirectSetter],
        ['started', T.kResponseStartedSetter], ['completed', T.kCompletedSetter], ['failed', T.kFailedSetter]])
        h[setter](filter, (d) => log.push([name, path(d), d]));
      const ends = (p) => log.some(([s, q]) => q === p && (s === 'completed' || s === 'failed'));

      await hooks[T.kPageLoadHook](page, ${JSON.stringify(server.url + '/')});
      await run(pageHelpers);
      const out = {};
      out.echo = await run(${JSON.stringify(echoOnce(server.wsUrl + '/echo', 'hi'))});
      out.redirected = await run(${JSON.stringify(echoOnce(server.wsUrl + '/redirected', 'still here'))});
      out.cancel = await run('ended(new WebSocket(' + ${JSON.stringify(JSON.stringify(server.wsUrl + '/cancel'))} + '))');
      out.unauthorized = await run('ended(new WebSocket(' + ${JSON.stringify(JSON.stringify(server.wsUrl + '/401'))} + '))');

      // The page's socket gives up while its first stage waits; the late
      // answer then changes nothing.
      await run('window.held = new WebSocket(' + ${JSON.stringify(JSON.stringify(server.wsUrl + '/hold'))} + '); window.heldEnd = ended(held); 1');
      await until(() => held['/hold']);
      out.held = await run('held.close(); heldEnd');
      await until(() => ends('/hold'));
      held['/hold']({});
      // The whole document goes while a stage waits.
      await run('window.gone = new WebSocket(' + ${JSON.stringify(JSON.stringify(server.wsUrl + '/hold-nav'))} + '); 1');
      await until(() => held['/hold-nav']);
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(server.url + '/?next')});
      await until(() => ends('/hold-nav'));
      held['/hold-nav']({});
      // A socket after them all: whatever a late answer did would show by
      // its end.
      await run(pageHelpers);
      out.after = await run(${JSON.stringify(echoOnce(server.wsUrl + '/after', 'last'))});
      await until(() => ends('/after'));
      return { out, log };
    `);
    const { out, log } = result;
    const stagesOf = (p) => log.filter(([, q]) => q === p).map(([s]) => s);
    const detailsOf = (p, stage) => log.find(([s, q]) => q === p && s === stage)[2];
    const failure = (p) => detailsOf(p, 'failed')[T.kDetailsErrorKey];
    const pageFailed = [['error', 'close'], 1006, '', false];

    assert.deepStrictEqual(out.echo, ['hi', [['close'], 1000, '', true]]);
    assert.deepStrictEqual(stagesOf('/echo'), ['before', 'sending', 'sent', 'response', 'started', 'completed']);
    const before = detailsOf('/echo', 'before');
    assert.strictEqual(before[T.kDetailsResourceTypeKey], 'webSocket');
    assert.strictEqual(before[T.kDetailsMethodKey], 'GET');
    assert.strictEqual(new Set(log.filter(([, q]) => q === '/echo').map(([, , d]) => d[T.kDetailsIdKey])).size, 1);
    // The headers as they go: the browser's Origin among them.
    const sending = detailsOf('/echo', 'sending')[T.kDetailsRequestHeadersKey];
    assert.ok('User-Agent' in sending);
    assert.strictEqual(sending.Origin, server.url);
    assert.strictEqual(detailsOf('/echo', 'sent')[T.kDetailsRequestHeadersKey]['X-Hook'], 'yes');
    assert.strictEqual(detailsOf('/echo', 'response')[T.kDetailsStatusCodeKey], 101);
    assert.strictEqual(detailsOf('/echo', 'completed')[T.kDetailsErrorKey], 'net::ERR_WS_UPGRADE');
    // Replaced response headers are what the later stages see.
    assert.ok(!('X-Replaced' in detailsOf('/echo', 'response')[T.kDetailsResponseHeadersKey]));
    for (const stage of ['started', 'completed'])
      assert.deepStrictEqual([].concat(detailsOf('/echo', stage)[T.kDetailsResponseHeadersKey]['X-Replaced']), ['yes'], stage);
    // The rewritten headers reached the server.
    const seen = (p) => server.handshakes.filter((s) => s.url === p);
    assert.strictEqual(seen('/echo')[0].headers['x-hook'], 'yes');

    // A redirect answer does not move a WebSocket.
    assert.deepStrictEqual(out.redirected, ['still here', [['close'], 1000, '', true]]);
    assert.strictEqual(seen('/redirected').length, 1);
    assert.strictEqual(seen('/elsewhere').length, 0);
    assert.ok(!log.some(([s]) => s === 'redirect'));

    // Cancelled before its headers went: no connection at all.
    assert.deepStrictEqual(out.cancel, pageFailed);
    assert.deepStrictEqual(stagesOf('/cancel'), ['before', 'sending', 'failed']);
    assert.strictEqual(failure('/cancel'), 'net::ERR_BLOCKED_BY_CLIENT');
    assert.strictEqual(seen('/cancel').length, 0);

    // A challenge: its answer passes the response stage, then the
    // handshake fails (no credentials are given to a page's socket).
    assert.deepStrictEqual(out.unauthorized, pageFailed);
    assert.deepStrictEqual(stagesOf('/401'), ['before', 'sending', 'sent', 'response', 'failed']);
    assert.strictEqual(detailsOf('/401', 'response')[T.kDetailsStatusCodeKey], 401);
    assert.strictEqual(failure('/401'), 'net::ERR_INVALID_RESPONSE');

    // Given up while waiting: failed, never completed, never connected.
    assert.deepStrictEqual(out.held, pageFailed);
    for (const p of ['/hold', '/hold-nav']) {
      assert.deepStrictEqual(stagesOf(p), ['before', 'failed'], p);
      assert.strictEqual(failure(p), 'net::ERR_FAILED', p);
      assert.strictEqual(seen(p).length, 0, p);
    }
    assert.deepStrictEqual(out.after, ['last', [['close'], 1000, '', true]]);
  } finally {
    await server.close();
  }
});

test('a page WebSocket carries the session cookies for its URL and keeps the ones its 101 sets', async () => {
  const server = await startWsServer();
  try {
    const { result } = await runScenario('', `
      ${helpers}
      const cookies = ses[T.kCookiesProperty];
      await cookies[T.kCookiesSetMethod]({ [T.kCookieUrlKey]: ${JSON.stringify(server.url + '/')}, [T.kCookieNameKey]: 'sent', [T.kCookieValueKey]: '1' });
      await cookies[T.kCookiesSetMethod]({ [T.kCookieUrlKey]: ${JSON.stringify(server.url + '/')}, [T.kCookieNameKey]: 'private', [T.kCookieValueKey]: '2', [T.kCookieHttpOnlyKey]: true });
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(server.url + '/')});
      await run(pageHelpers);
      const out = {};
      out.echo = await run(${JSON.stringify(echoOnce(server.wsUrl + '/setcookie', 'c'))});
      const stored = await cookies[T.kCookiesGetMethod]({ [T.kCookieUrlKey]: ${JSON.stringify(server.url + '/')} });
      out.stored = stored.map((c) => c[T.kCookieNameKey] + '=' + c[T.kCookieValueKey]).sort();
      out.documentCookie = await run('document.cookie.split("; ").sort().join("; ")');
      return out;
    `);
    assert.deepStrictEqual(result.echo, ['c', [['close'], 1000, '', true]]);
    const [handshake] = server.handshakes;
    assert.deepStrictEqual(handshake.headers.cookie.split('; ').sort(), ['private=2', 'sent=1']);
    assert.deepStrictEqual(result.stored, ['fromws=101', 'private=2', 'sent=1', 'wshidden=1']);
    // What the 101 set is the page's like any other cookie; HttpOnly stays
    // out of its reach.
    assert.strictEqual(result.documentCookie, 'fromws=101; sent=1');
  } finally {
    await server.close();
  }
});

test('a page WebSocket is CLOSING from the server close frame until the server ends the connection', async () => {
  const server = await startWsServer();
  try {
    const { result } = await runScenario('', `
      ${helpers}
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(server.url + '/')});
      await run(pageHelpers);
      const out = {};
      out.closing = await run('(async () => {' +
        'const s = window.closingSocket = new WebSocket(' + ${JSON.stringify(JSON.stringify(server.wsUrl + '/hold-close'))} + ');' +
        'await opened(s); window.closingEnd = ended(s);' +
        'await new Promise((resolve) => { const check = () => (s.readyState === 2 ? resolve() : setTimeout(check, 5)); check(); });' +
        // Neither goes out once the server began closing.
        's.send("late"); s.close(4000, "mine"); return s.readyState; })()');
      await new Promise((resolve, reject) => require('node:http').get(${JSON.stringify(server.url + '/release')},
        (res) => { res.resume(); res.on('end', resolve); }).on('error', reject));
      out.end = await run('closingEnd');
      return out;
    `);
    assert.deepStrictEqual(result, { closing: 2, end: [['close'], 4002, 'later', true] });
  } finally {
    await server.close();
  }
});

test('a page WebSocket through the session proxy goes by CONNECT', async () => {
  const server = await startWsServer();
  const proxy = await startProxy();
  const origin = 'ws.test';
  try {
    const { result } = await runScenario('', `
      ${helpers}
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(server.url + '/')});
      await ses[T.kSetProxyMethod]({ [T.kProxyRulesOption]: 'http://127.0.0.1:${proxy.port}' });
      await run(pageHelpers);
      return await run(${JSON.stringify(echoOnce(`ws://${origin}:${server.port}/proxied`, 'via proxy'))});
    `, { switches: [`--brivanel-host-rules=MAP ${origin} 127.0.0.1`] });
    assert.deepStrictEqual(result, ['via proxy', [['close'], 1000, '', true]]);
    assert.deepStrictEqual(proxy.tunnels, [`${origin}:${server.port}`]);
    assert.deepStrictEqual(proxy.forwarded, []);
    assert.strictEqual(server.handshakes[0].headers.host, `${origin}:${server.port}`);
  } finally {
    await Promise.all([server.close(), proxy.close()]);
  }
});
