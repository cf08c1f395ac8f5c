'use strict';
// A session's cookies from the application's side (query, set, remove,
// flush and the change event) and from a page's (Set-Cookie and
// document.cookie), against the harness's real server; and a renderer that
// asks for another origin's cookies, from the attacker's side.
const test = require('node:test');
const assert = require('node:assert');
const { runScenario } = require('./page_ipc_scenario');
const T = require('./fixed_texts');
const { startServer, html, text, echo } = require('./net_servers');

const HOSTS = ['x.test', 'a.x.test', 'a.b.x.test', 'wx.test', 'y.test'];
const hostRules = `--brivanel-host-rules=${HOSTS.map((h) => `MAP ${h} 127.0.0.1`).join(', ')}`;

// The scenario's shared helpers: the default session's cookies object, a
// record of its change events and a settled-promise reader.
const PRELUDE = `
  const brivanel = require('brivanel');
  const ses = brivanel[T.kSessionPublicName][T.kDefaultSessionProperty];
  const cookies = ses[T.kCookiesProperty];
  const changes = [];
  cookies.on(T.kCookieChangedEvent, (event, cookie, cause, removed) =>
    changes.push([cookie[T.kCookieNameKey], cookie[T.kCookieValueKey], cause, removed]));
  const settled = (p) => p.then((value) => ({ value }), (e) => ({ error: e.message, type: e.constructor.name }));
  const thrown = (f) => { try { f(); return null; } catch (e) { return e.constructor.name + ': ' + e.message; } };
  const until = async (test) => {
    for (const end = Date.now() + 30000; !(await test());) {
      if (Date.now() > end) throw new Error('waited in vain for ' + test);
      await new Promise((r) => setTimeout(r, 20));
    }
  };
  const names = (list) => list.map((c) => c[T.kCookieNameKey]).sort().join(',');
  const K = (entries) => Object.fromEntries(entries);
`;

test('cookies object: set, query, the details rules and the change events in order', async () => {
  const { result: r } = await runScenario('', `${PRELUDE}
    const out = {};
    const set = (d) => settled(cookies[T.kCookiesSetMethod](d));
    const get = (f) => cookies[T.kCookiesGetMethod](f);
    const U = T.kCookieUrlKey, N = T.kCookieNameKey, V = T.kCookieValueKey, D = T.kCookieDomainKey;

    out.set = await set(K([[U, 'http://x.test/'], [N, 'a'], [V, '1']]));
    out.byName = await get(K([[N, 'a']]));
    await set(K([[U, 'http://x.test/'], [N, 'dom'], [D, '.x.test']]));
    await set(K([[U, 'http://a.b.x.test/'], [N, 'deep']]));
    await set(K([[U, 'http://wx.test/'], [N, 'wx']]));
    await set(K([[U, 'http://y.test/'], [N, 'y'], [T.kCookieExpirationDateKey, Date.now() / 1000 + 3600]]));
    out.all = names(await get({}));
    out.forUrl = names(await get(K([[U, 'http://a.b.x.test/']])));
    out.domain = names(await get(K([[D, 'x.test']])));
    out.domainUpper = names(await get(K([[D, 'X.TEST']])));
    out.lasting = names(await get(K([[T.kCookieSessionKey, false]])));
    out.urlNotText = thrown(() => get(K([[U, 5]])));
    out.filterNotObject = thrown(() => get('x'));
    out.construct = thrown(() => new cookies.constructor());
    out.emitter = cookies instanceof require('events') && ses[T.kCookiesProperty] === cookies;

    // expirationDate 0 is the epoch (a cookie already expired, so not
    // kept), NaN no date at all (a session cookie).
    out.epoch = await set(K([[U, 'http://x.test/'], [N, 'epoch'], [T.kCookieExpirationDateKey, 0]]));
    out.epochKept = names(await get(K([[N, 'epoch']])));
    out.nan = await set(K([[U, 'http://x.test/'], [N, 'nan'], [T.kCookieExpirationDateKey, NaN]]));
    out.nanSession = (await get(K([[N, 'nan']])))[0][T.kCookieSessionKey];
    out.lax = await set(K([[U, 'http://x.test/'], [N, 'lax'], [T.kCookieSameSiteKey, 'Lax']]));
    out.noRestriction = await set(K([[U, 'https://x.test/'], [N, 'nr'],
      [T.kCookieSameSiteKey, T.kSameSiteNoRestrictionText]]));
    out.noRestrictionCookie = (await get(K([[N, 'nr']])))[0];
    out.suffix = await set(K([[U, 'http://x.test/'], [N, 's'], [D, 'test']]));
    out.noUrl = await set(K([[N, 'nourl']]));

    // The change events, in order, of an insertion, an overwrite, a
    // deletion and a cookie set with an expiry already past.
    changes.length = 0;
    await set(K([[U, 'http://x.test/'], [N, 'c'], [V, '1']]));
    await set(K([[U, 'http://x.test/'], [N, 'c'], [V, '2']]));
    await cookies[T.kCookiesRemoveMethod]('http://x.test/', 'c');
    await set(K([[U, 'http://x.test/'], [N, 'e'], [V, '1']]));
    await set(K([[U, 'http://x.test/'], [N, 'e'], [V, '2'], [T.kCookieExpirationDateKey, 1]]));
    await until(() => changes.length >= 6);
    out.changes = changes.splice(0);
    out.removeNone = await settled(cookies[T.kCookiesRemoveMethod]('http://x.test/', 'none'));
    out.flush = await settled(cookies[T.kCookiesFlushMethod]());

    // One host past the store's limit: the oldest go, each with an event.
    const sets = [];
    for (let i = 0; i < 200; ++i) sets.push(set(K([[U, 'http://wx.test/'], [N, 'n' + i]])));
    await Promise.all(sets);
    await until(() => changes.some((c) => c[2] === T.kCookieCauseEvicted));
    out.evicted = changes.filter((c) => c[2] === T.kCookieCauseEvicted).every((c) => c[3] === true);
    return out;
  `, { switches: [hostRules] });

  assert.deepStrictEqual(r.set, {});
  assert.strictEqual(r.byName.length, 1);
  assert.deepStrictEqual(r.byName[0], {
    [T.kCookieNameKey]: 'a', [T.kCookieValueKey]: '1', [T.kCookieDomainKey]: 'x.test',
    [T.kCookieHostOnlyKey]: true, [T.kCookiePathKey]: '/', [T.kCookieSecureKey]: false,
    [T.kCookieHttpOnlyKey]: false, [T.kCookieSessionKey]: true, [T.kCookieSameSiteKey]: T.kSameSiteLaxText,
  });
  assert.strictEqual(r.all, 'a,deep,dom,wx,y');
  assert.strictEqual(r.forUrl, 'deep,dom');
  assert.strictEqual(r.domain, 'a,deep,dom');
  assert.strictEqual(r.domainUpper, 'a,deep,dom');
  assert.strictEqual(r.lasting, 'y');
  assert.strictEqual(r.urlNotText, `TypeError: ${T.kCookieFilterUrlError}`);
  assert.match(r.filterNotObject, /^TypeError/);
  assert.strictEqual(r.construct, `TypeError: ${T.kCookiesConstructionError}`);
  assert.strictEqual(r.emitter, true);

  assert.deepStrictEqual(r.epoch, {});
  assert.strictEqual(r.epochKept, '');
  assert.deepStrictEqual(r.nan, {});
  assert.strictEqual(r.nanSession, true);
  assert.deepStrictEqual(r.lax, { error: T.kCookieSameSiteErrorPrefix + 'Lax' + T.kCookieSameSiteErrorEnding,
    type: 'Error' });
  assert.deepStrictEqual(r.noRestriction, {});
  assert.strictEqual(r.noRestrictionCookie[T.kCookieSecureKey], true);
  assert.strictEqual(r.noRestrictionCookie[T.kCookieSameSiteKey], T.kSameSiteNoRestrictionText);
  assert.ok(r.suffix.error.startsWith(T.kCookieFailurePrefix + T.kCookieInvalidDomainReasonText), r.suffix.error);
  assert.deepStrictEqual(r.noUrl, { error: T.kCookieMissingUrlError, type: 'Error' });

  assert.deepStrictEqual(r.changes, [
    ['c', '1', T.kCookieCauseInserted, false],
    ['c', '1', T.kCookieCauseOverwrite, true],
    ['c', '2', T.kCookieCauseInserted, false],
    ['c', '2', T.kCookieCauseExplicit, true],
    ['e', '1', T.kCookieCauseInserted, false],
    ['e', '1', T.kCookieCauseExpiredOverwrite, true],
  ]);
  assert.deepStrictEqual(r.removeNone, {});
  assert.deepStrictEqual(r.flush, {});
  assert.strictEqual(r.evicted, true);
});

test('a page: Set-Cookie and document.cookie, HttpOnly kept from script, and another origin refused', async () => {
  const server = await startServer({ routes: {
    '/': html('<title>c</title>', { 'Set-Cookie': ['page=1; Path=/', 'secret=2; HttpOnly; Path=/'] }),
    '/echo': echo(),
    // As a compromised renderer would: the frame asks for another origin.
    '/attack': (req, res) => html(`<script>globalThis.${T.kTestIpcGlobal}.${T.kTestIpcCookiesOf}(` +
      `'http://y.test:${server.port}/');</script>`)(req, res),
  } });
  try {
    const origin = `http://x.test:${server.port}`;
    const other = `http://y.test:${server.port}`;
    const { result: r, stderr } = await runScenario('', `${PRELUDE}
      const run = async (code) => {
        const [exception, , value] = await hooks[T.kPageExecuteHook](page, code);
        if (exception) throw new Error(String(value));
        return value;
      };
      const out = {};
      await settled(cookies[T.kCookiesSetMethod](K([[T.kCookieUrlKey, ${JSON.stringify(other + '/')}],
        [T.kCookieNameKey, 'elsewhere'], [T.kCookieValueKey, 'z']])));
      changes.length = 0;
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(origin + '/')});
      await until(() => changes.length >= 2);
      out.fromResponse = changes.splice(0).sort();
      out.read = await run('document.cookie');
      await run("document.cookie = 'script=3; Path=/'");
      await until(() => changes.length >= 1);
      out.fromScript = changes.splice(0);
      out.readAgain = await run('document.cookie');
      // An HttpOnly name, and a line that would make an HttpOnly cookie.
      await run("document.cookie = 'secret=forged; Path=/'");
      await run("document.cookie = 'made=1; HttpOnly'");
      out.secret = (await cookies[T.kCookiesGetMethod](K([[T.kCookieNameKey, 'secret']])))
        .map((c) => c[T.kCookieValueKey]);
      out.made = names(await cookies[T.kCookiesGetMethod](K([[T.kCookieNameKey, 'made']])));
      const raw = JSON.parse(await run("fetch('/echo').then((r) => r.text())")).headers;
      out.echo = raw[raw.findIndex((h, i) => i % 2 === 0 && h.toLowerCase() === 'cookie') + 1];
      // A renderer that asks for another origin's cookies dies for it.
      const events = await hooks[T.kPageLoadHook](page, ${JSON.stringify(origin + '/attack')},
        T.kPageRenderProcessGoneEvent);
      out.gone = events.some((e) => e[0] === T.kPageRenderProcessGoneEvent);
      return out;
    `, { switches: [hostRules], env: { [T.kEnableLoggingEnvVar]: '1' } });

    assert.deepStrictEqual(r.fromResponse, [
      ['page', '1', T.kCookieCauseInserted, false],
      ['secret', '2', T.kCookieCauseInserted, false],
    ]);
    assert.strictEqual(r.read, 'page=1');
    assert.deepStrictEqual(r.fromScript, [['script', '3', T.kCookieCauseInserted, false]]);
    assert.strictEqual(r.readAgain, 'page=1; script=3');
    assert.deepStrictEqual(r.secret, ['2']);
    assert.strictEqual(r.made, '');
    assert.deepStrictEqual(r.echo.split('; ').sort(), ['page=1', 'script=3', 'secret=2']);
    assert.ok(r.gone);
    const kills = stderr.split('\n').filter((l) => l.includes(T.kBadMessageLogPrefix));
    assert.ok(kills.some((l) => l.endsWith(T.kBadMessageReasonNames[8])), stderr);
  } finally {
    await server.close();
  }
});

test('a network service restart: a pending query rejects, the fan-out binds once more, and later changes still arrive', async () => {
  const { result: r } = await runScenario('', `${PRELUDE}
    const binds = () => hooks[T.kCookieListenerBindsFunction](ses);
    const set = (name) => settled(cookies[T.kCookiesSetMethod](K([[T.kCookieUrlKey, 'http://x.test/'],
      [T.kCookieNameKey, name]])));
    const out = {};
    out.before = await set('before');
    await until(() => changes.length >= 1);
    out.bindsBefore = binds();
    // Asked in the same turn as the restart: the old store never answers.
    const pending = settled(cookies[T.kCookiesGetMethod]({}));
    hooks[T.kRestartNetworkServiceFunction]();
    out.bindsAtRestart = binds();
    // Long enough for a retry loop to show itself; none runs.
    await new Promise((r) => setTimeout(r, 500));
    out.bindsLater = binds();
    out.pending = await pending;
    out.after = await set('after');
    await until(() => changes.length >= 2);
    out.changes = changes.map((c) => c.slice(0, 1).concat(c.slice(2)));
    return out;
  `, { switches: [hostRules] });
  assert.deepStrictEqual(r.before, {});
  assert.strictEqual(r.bindsBefore, 1);
  assert.strictEqual(r.bindsAtRestart, 2);
  assert.strictEqual(r.bindsLater, 2);
  assert.match(r.pending.error, /ERR_FAILED/);
  assert.deepStrictEqual(r.after, {});
  assert.deepStrictEqual(r.changes, [['before', T.kCookieCauseInserted, false],
    ['after', T.kCookieCauseInserted, false]]);
});

test('the change event: a listener added during a burst hears every later change in order; the details keys alone are read', async () => {
  const { result: r } = await runScenario('', `
    const brivanel = require('brivanel');
    const ses = brivanel[T.kSessionPublicName][T.kDefaultSessionProperty];
    const cookies = ses[T.kCookiesProperty];
    const K = (entries) => Object.fromEntries(entries);
    const U = T.kCookieUrlKey, N = T.kCookieNameKey, V = T.kCookieValueKey;
    const set = (name, value) => cookies[T.kCookiesSetMethod](K([[U, 'http://x.test/'], [N, name], [V, value]]));
    const until = async (test) => {
      for (const end = Date.now() + 30000; !test();) {
        if (Date.now() > end) throw new Error('waited in vain for ' + test);
        await new Promise((r) => setTimeout(r, 20));
      }
    };
    const out = {};
    // Two bursts: each name inserted, then each overwritten (two changes).
    // The listener comes once the first burst is answered; what of that
    // burst's changes is still on its way it hears too, and then every
    // change of the second.
    const COUNT = 300;
    const heard = [];
    const listener = (event, cookie, cause, removed) =>
      heard.push([cookie[N], cookie[V], cause, removed]);
    const first = [];
    for (let i = 0; i < COUNT / 2; ++i) first.push(set('b' + (i % 100), String(i)));
    await Promise.all(first);
    cookies.on(T.kCookieChangedEvent, listener);
    const second = [];
    for (let i = COUNT / 2; i < COUNT; ++i) second.push(set('b' + (i % 100), String(i)));
    await Promise.all(second);
    // The last change of the burst: the overwrite of the final set.
    await until(() => heard.some((c) => c[1] === String(COUNT - 1)));
    const expected = [];
    for (let i = 0; i < COUNT; ++i) {
      if (i >= 100) expected.push(['b' + (i % 100), String(i - 100), T.kCookieCauseOverwrite, true]);
      expected.push(['b' + (i % 100), String(i), T.kCookieCauseInserted, false]);
    }
    const start = expected.findIndex((c) => JSON.stringify(c) === JSON.stringify(heard[0]));
    out.heardFrom = start;
    out.tail = JSON.stringify(heard) === JSON.stringify(expected.slice(start));
    // Removed again: later changes make no event.
    cookies.removeListener(T.kCookieChangedEvent, listener);
    heard.length = 0;
    await set('after', '1');
    await cookies[T.kCookiesGetMethod]({});
    out.afterRemoval = heard.length;

    // Only the keys a cookie is made from are read: a getter on another key
    // is never called, an inherited key is not the details' own, and a
    // named key whose getter throws still makes set() throw.
    let otherRead = false;
    const details = K([[U, 'http://x.test/'], [N, 'own'], [V, '1']]);
    Object.defineProperty(details, 'unrelated', { enumerable: true, get() { otherRead = true; return 1; } });
    out.withOther = await cookies[T.kCookiesSetMethod](details).then(() => 'set', (e) => e.message);
    out.otherRead = otherRead;
    const inherited = Object.create(K([[V, 'from the prototype']]));
    inherited[U] = 'http://x.test/';
    inherited[N] = 'inherited';
    await cookies[T.kCookiesSetMethod](inherited);
    out.inheritedValue = (await cookies[T.kCookiesGetMethod](K([[N, 'inherited']]))).map((c) => c[V]);
    const throwing = K([[U, 'http://x.test/']]);
    Object.defineProperty(throwing, N, { enumerable: true, get() { throw new Error('from the getter'); } });
    try { cookies[T.kCookiesSetMethod](throwing); out.throwing = 'no throw'; } catch (e) { out.throwing = e.message; }
    return out;
  `, { switches: [hostRules] });
  // Heard from no later than the second burst's first change (the 150th
  // set: insertions 0-149 and overwrites 100-149 come before it), then
  // every change.
  assert.ok(r.heardFrom >= 0 && r.heardFrom <= 200, String(r.heardFrom));
  assert.strictEqual(r.tail, true);
  assert.strictEqual(r.afterRemoval, 0);
  assert.strictEqual(r.withOther, 'set');
  assert.strictEqual(r.otherRead, false);
  assert.deepStrictEqual(r.inheritedValue, ['']);
  assert.notStrictEqual(r.throwing, 'no throw');
});

test('subframes: SameSite cookies are not sent, read or written where a frame or an ancestor is of another site', async () => {
  const tagged = (req) => req.url.split('?')[1] || '';
  const server = await startServer({ routes: {
    // x.test with a cross-site and a same-site child; x.test under y.test
    // under x.test; y.test alone as the main frame.
    '/top': (req, res) => html(`<iframe src="http://y.test:${server.port}/frame?cross"></iframe>` +
      `<iframe src="http://a.x.test:${server.port}/frame?same"></iframe>`)(req, res),
    '/nest': (req, res) => html(`<iframe src="http://y.test:${server.port}/mid"></iframe>`)(req, res),
    '/mid': (req, res) => html(`<iframe src="http://x.test:${server.port}/frame?nested"></iframe>`)(req, res),
    '/frame': (req, res) => html(`<script src="/sub.js?${tagged(req)}"></script>`)(req, res),
    '/sub.js': text('0', { 'Content-Type': 'text/javascript' }),
    '/seen': (req, res) => text(JSON.stringify(server.requests.map((q) => q.url)))(req, res),
  } });
  try {
    const at = (host, p) => `http://${host}:${server.port}${p}`;
    const { result: r } = await runScenario('', `${PRELUDE}
      const out = {};
      const U = T.kCookieUrlKey, N = T.kCookieNameKey, S = T.kCookieSameSiteKey;
      const kinds = [['s', T.kSameSiteStrictText], ['l', T.kSameSiteLaxText], ['u', T.kSameSiteUnspecifiedText]];
      for (const [k, same] of kinds) {
        await cookies[T.kCookiesSetMethod](K([[U, 'http://y.test/'], [N, 'y' + k], [S, same]]));
        await cookies[T.kCookiesSetMethod](K([[U, 'http://x.test/'], [T.kCookieDomainKey, '.x.test'],
          [N, 'x' + k], [S, same]]));
      }
      const frames = () => hooks[T.kPageObjectHook](page)[T.kWebPageMainFrameProperty][T.kFrameSubtreeProperty];
      const readAll = async () => {
        const seen = {};
        for (const f of frames()) {
          const key = new URL(f[T.kFrameUrlProperty]);
          seen[key.hostname + key.pathname + key.search] = await f[T.kFrameRunScriptMethod]('document.cookie');
        }
        return seen;
      };
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(at('x.test', '/top'))});
      out.top = await readAll();
      // Writes: a Strict cookie from the cross-site frame is refused, one
      // from the same-site frame kept.
      for (const f of frames()) {
        const host = new URL(f[T.kFrameUrlProperty]).hostname;
        if (host !== 'x.test') await f[T.kFrameRunScriptMethod]("document.cookie = 'w" + host + "=1; SameSite=Strict'");
      }
      out.written = names(await cookies[T.kCookiesGetMethod]({})).split(',').filter((n) => n.startsWith('w'));
      // As a compromised renderer would: the cross-site frame names its own
      // site as the one its load is first-party for.
      for (const f of frames()) {
        if (new URL(f[T.kFrameUrlProperty]).hostname === 'y.test')
          await f[T.kFrameRunScriptMethod](${JSON.stringify(`${T.kTestIpcGlobal}.${T.kTestIpcForgedLoad}(location.origin + '/sub.js?forged', location.origin + '/')`)});
      }
      await until(async () => {
        const [, , seen] = await hooks[T.kPageExecuteHook](page, "fetch('/seen').then((r) => r.text())");
        return String(seen).includes('forged');
      });
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(at('x.test', '/nest'))});
      out.nest = await readAll();
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(at('y.test', '/frame?main'))});
      out.main = await readAll();
      return out;
    `, { switches: [hostRules] });

    const sorted = (line) => (line || '').split('; ').filter(Boolean).map((c) => c.split('=')[0]).sort().join(',');
    // What the server got: each frame's navigation and its script's load.
    const sent = {};
    for (const q of server.requests) {
      const tag = q.url.split('?')[1];
      if (tag) sent[`${q.url.startsWith('/sub.js') ? 'sub' : 'nav'} ${tag}`] = sorted(q.headers.cookie);
    }
    assert.deepStrictEqual(sent, {
      'nav cross': '', 'sub cross': '',
      'nav same': 'xl,xs,xu', 'sub same': 'xl,xs,xu',
      'nav nested': '', 'sub nested': '',
      'nav main': 'yl,ys,yu', 'sub main': 'yl,ys,yu',
      'sub forged': '',
    });
    assert.deepStrictEqual(Object.fromEntries(Object.entries(r.top).map(([k, v]) => [k, sorted(v)])), {
      'x.test/top': 'xl,xs,xu', 'y.test/frame?cross': '', 'a.x.test/frame?same': 'xl,xs,xu',
    });
    assert.deepStrictEqual(r.written, ['wa.x.test']);
    assert.deepStrictEqual(Object.fromEntries(Object.entries(r.nest).map(([k, v]) => [k, sorted(v)])), {
      'x.test/nest': 'xl,xs,xu', 'y.test/mid': '', 'x.test/frame?nested': '',
    });
    assert.deepStrictEqual(Object.fromEntries(Object.entries(r.main).map(([k, v]) => [k, sorted(v)])), {
      'y.test/frame?main': 'yl,ys,yu',
    });
  } finally {
    await server.close();
  }
});
