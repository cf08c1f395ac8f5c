'use strict';
// HTTP authentication of page loads: the page's login event for Basic and
// Digest servers, answered, refused, left alone or dropped, for the main
// frame's document and for a sub-resource.
const test = require('node:test');
const assert = require('node:assert');
const { runScenario } = require('./page_ipc_scenario');
const { startServer, html } = require('./net_servers');
const { authRoute } = require('./net_auth_servers');
const T = require('./fixed_texts');

// Each case its own server: what a page answered is kept for its host and
// realm, and would answer the next case's challenge.
// [label, listener body (e, details, challenge, callback; `calls` counts
// events), how many events to expect]
const cases = [
  ['answered', 'e.preventDefault(); callback("user", "pass");', 1],
  ['wrong, then answered', 'e.preventDefault(); calls === 1 ? callback("user", "nope") : callback("user", "pass");', 2],
  ['no arguments', 'e.preventDefault(); callback();', 1],
  ['user alone', 'e.preventDefault(); callback("user");', 1],
  ['not prevented', '', 1],
  // At once, unprevented: the answer stands; the cancel after the event
  // finds nothing left to cancel.
  ['answered, not prevented', 'callback("user", "pass");', 1],
  ['called twice', 'e.preventDefault(); callback("user", "pass"); callback("nobody", "x");', 1],
  ['answered later', 'e.preventDefault(); setTimeout(() => callback("user", "pass"), 50);', 1],
  ['not text', 'e.preventDefault(); callback(1, 2);', 1],
  // Credentials that would break the request's header are never sent.
  ['line break', 'e.preventDefault(); callback("user\\r\\nX-Extra: 1", "pass");', 1],
  ['nul', 'e.preventDefault(); callback("user", "pa\\0ss");', 1],
];

for (const scheme of ['basic', 'digest']) {
  test(`page login (${scheme}): answers, refusals and the event's details`, async () => {
    const servers = [];
    const routes = [];
    for (let i = 0; i < cases.length + 2; i++) {
      const route = authRoute({ scheme, body: '<title>in</title><p>secret</p>', realm: `Realm ${i}` });
      const subresource = authRoute({ scheme, body: 'sub secret', type: 'text/plain', realm: `Sub ${i}` });
      routes.push({ route, subresource });
      servers.push(await startServer({ routes: {
        '/': route,
        '/open': html('<title>open</title>'),
        '/data': subresource,
      } }));
    }
    try {
      const { result } = await runScenario('', `
        const o = object();
        let listener = () => {};
        let calls = 0;
        const events = [];
        o.on(T.kPageLoginEvent, (e, details, challenge, callback) => {
          calls++;
          events.push({ details: { ...details }, challenge: { ...challenge } });
          listener(e, details, challenge, callback);
        });
        const text = async () => (await hooks[T.kPageExecuteHook](page, 'document.documentElement.textContent'))[2];
        const urls = ${JSON.stringify(servers.map((s) => s.url))};
        const bodies = ${JSON.stringify(cases.map((c) => c[1]))};
        const out = [];
        for (const [i, body] of bodies.entries()) {
          calls = 0;
          events.length = 0;
          listener = new Function('e', 'details', 'challenge', 'callback', 'calls', body);
          const inner = listener;
          listener = (e, d, c, cb) => inner(e, d, c, cb, calls);
          await hooks[T.kPageLoadHook](page, urls[i] + '/');
          out.push({ text: await text(), events: events.slice() });
        }
        // A sub-resource's challenge: not the main frame's.
        {
          const i = bodies.length;
          events.length = 0;
          listener = (e, d, c, callback) => { e.preventDefault(); callback('user', 'pass'); };
          await hooks[T.kPageLoadHook](page, urls[i] + '/open');
          const fetched = (await hooks[T.kPageExecuteHook](page, "fetch('/data').then((r) => r.text())"))[2];
          out.push({ fetched, events: events.slice() });
        }
        // Prevented, the callback dropped: once it is collected the load
        // goes on without credentials.
        {
          const i = bodies.length + 1;
          events.length = 0;
          listener = (e) => { e.preventDefault(); };
          const loaded = hooks[T.kPageLoadHook](page, urls[i] + '/');
          let done = false;
          loaded.then(() => { done = true; });
          const end = Date.now() + 20000;
          while (!done && Date.now() < end) { gc(); await new Promise((r) => setTimeout(r, 20)); }
          out.push({ done, text: done ? await text() : null, events: events.length });
        }
        return out;
      `, { switches: ['--js-flags=--expose-gc'] });
      const admitted = '<title>in</title><p>secret</p>'.replace(/<[^>]+>/g, '');
      const refused = 'who are you';
      // [label, page text, users the server saw after the first bare request]
      const expected = {
        answered: [admitted, ['user']],
        'wrong, then answered': [admitted, ['user', 'user']],
        'no arguments': [refused, []],
        'user alone': [refused, []],
        'not prevented': [refused, []],
        'answered, not prevented': [admitted, ['user']],
        'called twice': [admitted, ['user']],
        'answered later': [admitted, ['user']],
        'not text': [refused, []],
        'line break': [refused, []],
        nul: [refused, []],
      };
      for (const [i, [label, , count]] of cases.entries()) {
        const [text, users] = expected[label];
        const { attempts } = routes[i].route;
        assert.strictEqual(result[i].text, text, label);
        assert.strictEqual(result[i].events.length, count, label);
        assert.deepStrictEqual(attempts[0], { path: '/', authorization: false, ok: false, user: undefined }, label);
        assert.deepStrictEqual(attempts.slice(1).map((a) => a.user), users, label);
        assert.strictEqual(attempts.at(-1).ok, text === admitted, label);
        assert.deepStrictEqual(result[i].events.map((e) => e.details[T.kLoginFirstAttemptKey]),
          count === 2 ? [true, false] : [true], label);
      }
      // The details and the challenge.
      const [{ details, challenge }] = result[0].events;
      assert.strictEqual(details[T.kNavigationUrlKey], servers[0].url + '/');
      assert.strictEqual(details[T.kNavigationMainFrameKey], true);
      const wanted = scheme === 'basic' ? /^Basic realm="Realm 0"$/ : /^Digest realm="Realm 0", qop="auth", nonce=/;
      assert.match(details[T.kLoginResponseHeadersKey]['www-authenticate'][0], wanted);
      assert.deepStrictEqual(Object.keys(details),
        [T.kNavigationUrlKey, T.kNavigationMainFrameKey, T.kLoginFirstAttemptKey, T.kLoginResponseHeadersKey]);
      assert.deepStrictEqual(challenge,
        { [T.kIsProxyKey]: false, [T.kAuthSchemeKey]: scheme, host: '127.0.0.1', port: servers[0].port, [T.kRealmKey]: 'Realm 0' });
      // A sub-resource's challenge: not the main frame's; answered, the
      // fetch gets the body.
      const sub = result[cases.length];
      assert.strictEqual(sub.fetched, 'sub secret');
      assert.deepStrictEqual(sub.events.map((e) => [e.details[T.kNavigationUrlKey], e.details[T.kNavigationMainFrameKey]]),
        [[servers[cases.length].url + '/data', false]]);
      // Prevented and its callback dropped: the load did not wait for ever.
      assert.deepStrictEqual(result[cases.length + 1], { done: true, text: refused, events: 1 });
    } finally {
      for (const s of servers) await s.close();
    }
  });
}
