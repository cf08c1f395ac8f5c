'use strict';
// A session's request hooks on a fixture application: the listener setters
// with their filters and refusals.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const app = fixture('request_hooks_app');

async function scenario(name) {
  const r = await run([app, texts, name], { env: { XDG_CONFIG_HOME: tempDir() }, timeoutMs: 60000 });
  return reportOf(r).result;
}

const typeError = (text) => `TypeError: ${text}`;

test('request hooks: the eight setters install, replace and remove, and refuse bad filters and listeners', async () => {
  const r = await scenario('setters');
  assert.strictEqual(r.typeName, T.kRequestHooksTypeName);
  assert.strictEqual(r.sameObject, true);
  assert.strictEqual(r.construct, `Error: ${T.kRequestHooksConstructionError}`);
  assert.match(r.wrongReceiver, /^TypeError: /);
  const urlsError = typeError(T.kFilterUrlsError);
  const listenerError = typeError(T.kListenerTypeError);
  const setters = [T.kBeforeRequestSetter, T.kBeforeSendingHeadersSetter, T.kResponseHeadersSetter,
    T.kHeadersSentSetter, T.kRedirectSetter, T.kResponseStartedSetter, T.kFailedSetter, T.kCompletedSetter];
  assert.deepStrictEqual(Object.keys(r.stages), setters);
  for (const [name, s] of Object.entries(r.stages)) {
    const at = `setter ${name}`;
    assert.strictEqual(s.initially, false, at);
    assert.deepStrictEqual(s.functionOnly, [null, true], at);
    assert.deepStrictEqual(s.replaced, [null, true], at);
    assert.deepStrictEqual(s.removed, [null, false], at);
    assert.deepStrictEqual(s.removedWithFilter, [null, null, false], at);
    assert.deepStrictEqual(s.typesOnly, [null, true], at);
    assert.strictEqual(s.typesString, null, at);
    // Refusals leave the table as it was (empty here).
    assert.deepStrictEqual(s.noUrls, [urlsError, false], at);
    assert.deepStrictEqual(s.numberInUrls, [urlsError, false], at);
    assert.strictEqual(s.urlsNotArray, urlsError, at);
    // Of two bad patterns, the first in byte order is reported.
    assert.strictEqual(s.badPatterns,
      typeError(`${T.kInvalidPatternPrefix}http://a.test: ${T.kPatternEmptyPath}`), at);
    assert.strictEqual(s.badPort,
      typeError(`${T.kInvalidPatternPrefix}http://a.test:x/: ${T.kPatternInvalidPort}`), at);
    assert.deepStrictEqual(s.unknownType, [typeError(`${T.kUnknownTypePrefix}pictures`), false], at);
    assert.strictEqual(s.noArgument, listenerError, at);
    assert.strictEqual(s.undefinedArgument, listenerError, at);
    assert.strictEqual(s.filterAlone, listenerError, at);
    assert.strictEqual(s.notAFunction, listenerError, at);
    assert.strictEqual(s.finally, false, at);
  }
  assert.strictEqual(r.oneLeft, true);
  assert.strictEqual(r.noneLeft, false);
});

// Page loads through the hooks: a document's fetches pass the stages.
const { runScenario } = require('./page_ipc_scenario');
const { startServer, html, text, echo } = require('./net_servers');

test('request hooks: a page fetch passes the stages in order with their details; a cancel fails it unseen', async () => {
  const server = await startServer({
    routes: {
      '/': html('<title>hooks</title><p>page</p>'),
      '/data': text('payload', { 'X-Twice': ['a', 'b'] }),
      '/blocked': text('never'),
    },
  });
  try {
    const { result } = await runScenario('', `
      const brivanel = require('brivanel');
      const hooksObject = brivanel[T.kSessionPublicName][T.kDefaultSessionProperty][T.kRequestHooksProperty];
      const log = [];
      const keep = (d) => ({ ...Object.fromEntries(Object.entries(d).filter(([k]) =>
        ![T.kDetailsFrameKey, T.kDetailsPageKey].includes(k))),
        hasFrame: T.kDetailsFrameKey in d, hasPage: T.kDetailsPageKey in d });
      const filter = { [T.kFilterUrlsKey]: ['http://127.0.0.1:*/*'] };
      const only = () => true;
      hooksObject[T.kBeforeRequestSetter](filter, (d, answer) => {
        if (only(d)) log.push(['before', keep(d)]);
        answer(d.url.endsWith('/blocked') ? { [T.kAnswerCancelKey]: true } : {});
      });
      hooksObject[T.kBeforeSendingHeadersSetter](filter, (d, answer) => {
        if (only(d)) log.push(['sending', keep(d)]);
        answer({ [T.kDetailsRequestHeadersKey]: { ...d[T.kDetailsRequestHeadersKey], 'X-Added': 'yes' } });
      });
      hooksObject[T.kResponseHeadersSetter](filter, (d, answer) => {
        if (only(d)) log.push(['response', keep(d)]);
        answer({});
      });
      for (const [name, setter] of [['sent', T.kHeadersSentSetter], ['redirect', T.kRedirectSetter],
        ['started', T.kResponseStartedSetter], ['completed', T.kCompletedSetter], ['failed', T.kFailedSetter]]) {
        hooksObject[setter](filter, (d) => { if (only(d)) log.push([name, keep(d)]); });
      }
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(server.url + '/')});
      const [, , value] = await hooks[T.kPageExecuteHook](page,
        "Promise.all([fetch('/data').then((r) => r.text().then((t) => t + ' ' + r.headers.get('x-twice'))), " +
        "fetch('/blocked').then(() => 'loaded', (e) => e.name)])");
      const end = Date.now() + 30000;
      while (log.filter(([s]) => s === 'completed' || s === 'failed').length < 3 && Date.now() < end)
        await new Promise((resolve) => setTimeout(resolve, 10));
      return { value, log };
    `);
    assert.deepStrictEqual(result.value, ['payload a, b', 'TypeError']);
    const data = result.log.filter(([, d]) => d[T.kDetailsUrlKey].endsWith('/data'));
    assert.deepStrictEqual(data.map(([s]) => s), ['before', 'sending', 'sent', 'response', 'started', 'completed']);
    const [before, sending, sent, response, started, completed] = data.map(([, d]) => d);
    assert.strictEqual(before[T.kDetailsRedirectUrlKey], '');
    assert.ok(!(T.kDetailsStatusLineKey in before) && !(T.kDetailsResponseHeadersKey in before));
    assert.strictEqual(before[T.kDetailsMethodKey], 'GET');
    assert.ok([...T.kResourceTypeNames, T.kOtherResourceTypeName].includes(before[T.kDetailsResourceTypeKey]));
    // A page request names its frame (this test page has no page object:
    // no page keys then).
    assert.strictEqual(before.hasFrame, true);
    assert.strictEqual(before.hasPage, T.kDetailsPageIdKey in before);
    assert.strictEqual(typeof sending[T.kDetailsRequestHeadersKey], 'object');
    assert.strictEqual(sent[T.kDetailsRequestHeadersKey]['X-Added'], 'yes');
    assert.strictEqual(response[T.kDetailsStatusLineKey], 'HTTP/1.1 200 OK');
    assert.strictEqual(response[T.kDetailsStatusCodeKey], 200);
    assert.strictEqual(response[T.kDetailsRemoteAddressKey], '127.0.0.1');
    assert.deepStrictEqual(response[T.kDetailsResponseHeadersKey]['X-Twice'], ['a', 'b']);
    assert.strictEqual(started[T.kDetailsStatusCodeKey], 200);
    assert.strictEqual(typeof completed[T.kDetailsErrorKey], 'string');
    // One id for the request through all its stages.
    assert.strictEqual(new Set(data.map(([, d]) => d[T.kDetailsIdKey])).size, 1);
    // The header a listener set reached the server; the cancelled request never did.
    const seen = server.requests.filter((r) => r.url === '/data');
    assert.strictEqual(seen.length, 1);
    assert.strictEqual(seen[0].headers['x-added'], 'yes');
    assert.ok(!server.requests.some((r) => r.url === '/blocked'));
    // The document's own navigation passes them too.
    const doc = result.log.filter(([, d]) => d[T.kDetailsUrlKey] === server.url + '/');
    assert.deepStrictEqual(doc.map(([s]) => s), ['before', 'sending', 'sent', 'response', 'started', 'completed']);
    assert.strictEqual(doc[0][1][T.kDetailsResourceTypeKey], 'mainFrame');
    const blocked = result.log.filter(([, d]) => d[T.kDetailsUrlKey].endsWith('/blocked')).map(([s]) => s);
    assert.deepStrictEqual(blocked, ['before', 'failed']);
    const failed = result.log.find(([s, d]) => s === 'failed' && d[T.kDetailsUrlKey].endsWith('/blocked'))[1];
    assert.notStrictEqual(failed[T.kDetailsErrorKey], completed[T.kDetailsErrorKey]);
    assert.notStrictEqual(before[T.kDetailsIdKey], failed[T.kDetailsIdKey]);
  } finally {
    await server.close();
  }
});

test('request hooks: answers redirect, rewrite and fail page fetches; unusable answers fail them unseen', async () => {
  const server = await startServer({
    routes: {
      '/': html('<title>answers</title>'),
      '/data': text('payload'),
      '/status': text('made'),
    },
  });
  const paths = ['/redir', '/loop', '/throw', '/badurl', '/badname', '/crlf', '/status', '/999', '/lf'];
  try {
    const { result } = await runScenario('', `
      const brivanel = require('brivanel');
      const h = brivanel[T.kSessionPublicName][T.kDefaultSessionProperty][T.kRequestHooksProperty];
      const base = ${JSON.stringify(server.url)};
      const path = (d) => new URL(d.url).pathname;
      const failures = {};
      const uncaught = [];
      process.on('uncaughtException', (e) => uncaught.push(e.message));
      h[T.kBeforeRequestSetter]((d, answer) => {
        const p = path(d);
        if (p === '/redir') return answer({ [T.kDetailsRedirectUrlKey]: base + '/data' });
        if (p === '/loop') return answer({ [T.kDetailsRedirectUrlKey]: base + '/loop?' + d.url.length });
        if (p === '/throw') throw new Error('listener broke');
        if (p === '/badurl') return answer({ [T.kDetailsRedirectUrlKey]: 'http://[not a url' });
        answer({});
      });
      h[T.kBeforeSendingHeadersSetter]((d, answer) => {
        const p = path(d);
        if (p === '/badname') return answer({ [T.kDetailsRequestHeadersKey]: { 'Bad Name': 'x' } });
        if (p === '/crlf') return answer({ [T.kDetailsRequestHeadersKey]: { 'X-A': 'a\\r\\nX-B: b' } });
        answer({});
      });
      h[T.kResponseHeadersSetter]((d, answer) => {
        const p = path(d);
        const headers = { [T.kDetailsResponseHeadersKey]: { 'Content-Type': 'text/plain', 'X-Set': 'v' } };
        if (p === '/status') return answer({ [T.kDetailsStatusLineKey]: 'HTTP/1.1 201 Made', ...headers });
        if (p === '/999') return answer({ [T.kDetailsStatusLineKey]: 'HTTP/1.1 999 X', ...headers });
        if (p === '/lf') return answer({ [T.kDetailsStatusLineKey]: 'HTTP/1.1 200 OK\\nX-B: 1', ...headers });
        answer({});
      });
      h[T.kFailedSetter]((d) => { failures[path(d)] = d[T.kDetailsErrorKey]; });
      await hooks[T.kPageLoadHook](page, base + '/');
      const probe = 'Promise.all(' + JSON.stringify(${JSON.stringify(paths)}) + '.map((p) => fetch(p).then(' +
        '(r) => r.text().then((t) => [r.status, r.statusText, r.headers.get("x-set"), t]), (e) => e.name)))';
      const [, , value] = await hooks[T.kPageExecuteHook](page, probe);
      const end = Date.now() + 30000;
      while (Object.keys(failures).length < 7 && Date.now() < end)
        await new Promise((resolve) => setTimeout(resolve, 10));
      return { value, failures, uncaught };
    `);
    const byPath = Object.fromEntries(paths.map((p, i) => [p, result.value[i]]));
    // A listener's redirect: the server sees only the new URL.
    assert.deepStrictEqual(byPath['/redir'], [200, 'OK', null, 'payload']);
    assert.deepStrictEqual(byPath['/status'], [201, 'Made', 'v', 'made']);
    for (const p of ['/loop', '/throw', '/badurl', '/badname', '/crlf', '/999', '/lf'])
      assert.strictEqual(byPath[p], 'TypeError', p);
    assert.deepStrictEqual(result.failures, {
      '/loop': 'net::ERR_TOO_MANY_REDIRECTS',
      '/throw': 'net::ERR_FAILED',
      '/badurl': 'net::ERR_INVALID_REDIRECT',
      '/badname': 'net::ERR_FAILED',
      '/crlf': 'net::ERR_FAILED',
      '/999': 'net::ERR_FAILED',
      '/lf': 'net::ERR_FAILED',
    });
    assert.deepStrictEqual(result.uncaught, ['listener broke']);
    const seen = server.requests.map((r) => r.url);
    for (const p of ['/redir', '/loop', '/throw', '/badurl', '/badname', '/crlf'])
      assert.ok(!seen.some((u) => u.startsWith(p)), `${p} reached the server: ${seen}`);
  } finally {
    await server.close();
  }
});

test('request hooks: a redirect a listener makes of response headers resolves a relative Location and changes the method as the platform does', async () => {
  const server = await startServer({
    routes: { '/': html('<title>moved</title>'), '/from': text('original'), '/to': echo() },
  });
  // [method, status the listener sets, what the server must see at /to]
  const cases = [
    ['POST', 302, 'GET', 0], ['POST', 301, 'GET', 0], ['POST', 303, 'GET', 0],
    ['PUT', 303, 'GET', 0], ['HEAD', 303, 'HEAD', 0], ['POST', 307, 'POST', 4], ['POST', 308, 'POST', 4],
  ];
  try {
    const { result } = await runScenario('', `
      const brivanel = require('brivanel');
      const h = brivanel[T.kSessionPublicName][T.kDefaultSessionProperty][T.kRequestHooksProperty];
      h[T.kResponseHeadersSetter]((d, answer) => {
        const u = new URL(d.url);
        if (u.pathname !== '/from') return answer({});
        const status = u.searchParams.get('s');
        // Relative to the request's URL: /from?... becomes /to?...
        answer({ [T.kDetailsStatusLineKey]: 'HTTP/1.1 ' + status + ' Moved',
          [T.kDetailsResponseHeadersKey]: { Location: 'to?s=' + status + '&m=' + d.method } });
      });
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(server.url + '/')});
      const cases = ${JSON.stringify(cases)};
      const probe = 'Promise.all(' + JSON.stringify(cases) + '.map(([m, s]) => fetch("/from?s=" + s, ' +
        '{ method: m, body: m === "HEAD" ? undefined : "body" }).then((r) => r.status, (e) => e.name)))';
      const [, , value] = await hooks[T.kPageExecuteHook](page, probe);
      return { value };
    `);
    cases.forEach(([method, status, after, bodyLength], i) => {
      const at = `${method} ${status}`;
      assert.strictEqual(result.value[i], 200, at);
      const seen = server.requests.filter((r) => r.url === `/to?s=${status}&m=${method}`);
      assert.strictEqual(seen.length, 1, at);
      assert.strictEqual(seen[0].method, after, at);
      assert.strictEqual(seen[0].bodyLength, bodyLength, at);
      if (after !== method) assert.strictEqual(seen[0].headers['content-type'], undefined, at);
    });
  } finally {
    await server.close();
  }
});

test('request hooks: the sending stage sees the head the service is about to send, headers sent is what went out, and preflights pass the stages', async () => {
  const server = await startServer({
    routes: {
      '/': html('<title>heads</title>'),
      '/echo': echo(),
      '/cookie': text('set', { 'Set-Cookie': 'k=v; HttpOnly' }),
    },
  });
  const cors = (req, res) => {
    res.writeHead(req.method === 'OPTIONS' ? 204 : 200, {
      'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Headers': 'x-custom', 'Content-Type': 'text/plain',
    });
    res.end(req.method === 'OPTIONS' ? '' : 'crossed');
  };
  const other = await startServer({ routes: { '/cors': cors, '/moved': cors } });
  try {
    const { result } = await runScenario('', `
      const brivanel = require('brivanel');
      const h = brivanel[T.kSessionPublicName][T.kDefaultSessionProperty][T.kRequestHooksProperty];
      const log = [];
      const path = (d) => new URL(d.url).pathname;
      const entry = (stage, d) => log.push([stage, path(d), d[T.kDetailsMethodKey], d]);
      h[T.kBeforeRequestSetter]((d, answer) => {
        entry('before', d);
        if (d[T.kDetailsMethodKey] === 'OPTIONS' && path(d) === '/moved')
          return answer({ [T.kDetailsRedirectUrlKey]: ${JSON.stringify(other.url)} + '/cors' });
        answer({});
      });
      h[T.kBeforeSendingHeadersSetter]((d, answer) => {
        entry('sending', d);
        const headers = { ...d[T.kDetailsRequestHeadersKey] };
        if (path(d) === '/echo') Object.assign(headers, { 'X-Added': 'yes', Host: 'elsewhere.test' });
        answer({ [T.kDetailsRequestHeadersKey]: headers });
      });
      h[T.kResponseHeadersSetter]((d, answer) => { entry('response', d); answer({}); });
      for (const [name, setter] of [['sent', T.kHeadersSentSetter], ['started', T.kResponseStartedSetter],
        ['completed', T.kCompletedSetter], ['failed', T.kFailedSetter]])
        h[setter]((d) => entry(name, d));
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(server.url + '/')});
      const probe = 'Promise.all([fetch("/echo").then((r) => r.json()), fetch("/cookie").then((r) => r.text()), ' +
        'fetch(' + JSON.stringify(${JSON.stringify(other.url)} + '/cors') + ', { headers: { "X-Custom": "1" } }).then((r) => r.text()), ' +
        'fetch(' + JSON.stringify(${JSON.stringify(other.url)} + '/moved') + ', { headers: { "X-Custom": "1" } }).then(() => "loaded", (e) => e.name)])';
      const [, , value] = await hooks[T.kPageExecuteHook](page, probe);
      const end = Date.now() + 30000;
      const ends = () => log.filter(([s]) => s === 'completed' || s === 'failed').length;
      while (ends() < 6 && Date.now() < end) await new Promise((resolve) => setTimeout(resolve, 10));
      return { value, log };
    `);
    const [echoed, cookieText, crossed, moved] = result.value;
    assert.strictEqual(cookieText, 'set');
    assert.strictEqual(crossed, 'crossed');
    assert.strictEqual(moved, 'TypeError');
    const of = (p, method = 'GET') => result.log.filter(([, at, m]) => at === p && m === method);
    // The sending stage sees the service's own lines too.
    const sending = of('/echo').find(([s]) => s === 'sending')[3][T.kDetailsRequestHeadersKey];
    assert.strictEqual(sending.Host, `127.0.0.1:${server.port}`);
    assert.ok('Accept-Encoding' in sending && 'User-Agent' in sending, JSON.stringify(sending));
    // Headers sent is exactly what the server got (Host stays the service's).
    const sent = of('/echo').find(([s]) => s === 'sent')[3][T.kDetailsRequestHeadersKey];
    const got = {};
    for (let i = 0; i < echoed.headers.length; i += 2) got[echoed.headers[i]] = echoed.headers[i + 1];
    assert.deepStrictEqual(sent, got);
    assert.strictEqual(got['X-Added'], 'yes');
    assert.strictEqual(got.Host, `127.0.0.1:${server.port}`);
    // The response stage sees the raw head, Set-Cookie too.
    const response = of('/cookie').find(([s]) => s === 'response')[3];
    assert.strictEqual(response[T.kDetailsResponseHeadersKey]['Set-Cookie'][0], 'k=v; HttpOnly');
    // The preflight passes the stages, then the request itself.
    assert.deepStrictEqual(of('/cors', 'OPTIONS').map(([s]) => s),
      ['before', 'sending', 'sent', 'response', 'started', 'completed']);
    assert.deepStrictEqual(of('/cors').map(([s]) => s),
      ['before', 'sending', 'sent', 'response', 'started', 'completed']);
    const preflightSent = of('/cors', 'OPTIONS').find(([s]) => s === 'sent')[3][T.kDetailsRequestHeadersKey];
    assert.strictEqual(preflightSent['Access-Control-Request-Headers'], 'x-custom');
    // A preflight a listener redirects fails; the request never goes.
    assert.deepStrictEqual(of('/moved', 'OPTIONS').map(([s]) => s), ['before', 'failed']);
    assert.strictEqual(of('/moved', 'OPTIONS')[1][3][T.kDetailsErrorKey], 'net::ERR_FAILED');
    assert.ok(!other.requests.some((r) => r.url === '/moved'));
  } finally {
    await server.close();
    await other.close();
  }
});
