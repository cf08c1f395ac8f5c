'use strict';
// The application's process-wide network settings (the system network
// context's proxy, its proxy lookups, the service's resolver settings)
// and a session's clearing of what it keeps, on the real build with the
// harness's servers and counting proxy.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const T = require('./fixed_texts');
const { runScenario } = require('./page_ipc_scenario');
const { startServer, startProxy, html, text } = require('./net_servers');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

// Runs `body` (of an async function of {hooks, T, app, session, early})
// once ready, and `early` (of a function of the same, its value handed on
// as `early`) before ready.
async function scenario(body, { early = '', switches = [] } = {}) {
  const dir = tempDir();
  const module = path.join(dir, 'scenario.js');
  fs.writeFileSync(module, `'use strict';
const caught = (fn) => { try { fn(); return null; } catch (e) { return \`\${e.constructor.name}: \${e.message}\`; } };
const settled = (p) => p.then((value) => ({ value }), (e) => ({ error: \`\${e.constructor.name}: \${e.message}\`,
  failed: e[T.kFailedDataTypesKey] }));
const T = require(${JSON.stringify(texts)});
module.exports = async ({ hooks, app, session, brivanel, early }) => {\n${body}\n};
module.exports.early = ({ hooks, app, session }) => {\n${early}\n};\n`);
  const r = await run([...switches, fixture('app_network_app'), texts, module],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir }, timeoutMs: 90000 });
  return reportOf(r).result;
}

const error = (message) => ({ error: `Error: ${message}` });
const typeError = (message) => `TypeError: ${message}`;

test('app.setProxy and app.resolveProxy: before ready, modes, answers in order, the system context loads through them', async () => {
  const server = await startServer({ routes: { '/n': text('n') } });
  const proxy = await startProxy();
  try {
    const r = await scenario(`
      const state = () => hooks[T.kAppNetSystemProxyHook]();
      const out = { early: await early, initial: state() };
      out.unknownMode = await settled(app[T.kAppSetProxyMember]({ [T.kProxyModeOption]: 'sideways' }));
      out.afterUnknown = state();
      out.pacOnly = await settled(app[T.kAppSetProxyMember]({ [T.kPacScriptOption]: 'http://127.0.0.1:1/p.pac' }));
      out.pacState = state();
      const rules = 'http=127.0.0.1:${proxy.port};https=127.0.0.1:9';
      out.rulesOnly = await settled(app[T.kAppSetProxyMember]({ [T.kProxyRulesOption]: rules }));
      out.rulesState = state();
      // Two lookups at once answer in the order they were asked.
      const order = [];
      const first = app[T.kAppResolveProxyMember]('http://a.test/').then((v) => { order.push('first'); return v; });
      const second = app[T.kAppResolveProxyMember]('https://b.test/').then((v) => { order.push('second'); return v; });
      out.lookups = [await first, await second];
      out.order = order;
      out.noUrl = await settled(app[T.kAppResolveProxyMember](42));
      // The browser's own request goes by the system context's proxy ...
      out.proxied = await hooks[T.kAppNetSystemFetchHook]('http://proxied.test:${server.port}/n');
      // ... and straight to the server once the application says direct.
      out.direct = await settled(app[T.kAppSetProxyMember]({ [T.kProxyModeOption]: 'direct' }));
      out.directState = state();
      out.fetched = await hooks[T.kAppNetSystemFetchHook]('http://127.0.0.1:${server.port}/n');
      // A session's proxy is its own: the default session is untouched.
      out.sessionLookup = await session.defaultSession[T.kResolveProxyMethod]('http://a.test/');
      return out;
    `, { early: `
      return settled(app[T.kAppSetProxyMember]({ [T.kProxyRulesOption]: 'http=127.0.0.1:1' }));
    ` });
    assert.deepStrictEqual(r.early, error(T.kAppSetProxyBeforeReadyError));
    // Nothing was applied before ready: the system context is as it started.
    assert.strictEqual(r.initial[T.kAppNetProxyRulesKey], '');
    assert.deepStrictEqual(r.unknownMode, error(T.kUnknownProxyModeError));
    assert.deepStrictEqual(r.afterUnknown, r.initial);
    assert.deepStrictEqual(r.pacOnly, {});
    assert.strictEqual(r.pacState[T.kAppNetProxyModeKey], 2);
    assert.strictEqual(r.pacState[T.kAppNetProxyPacUrlKey], 'http://127.0.0.1:1/p.pac');
    assert.deepStrictEqual(r.rulesOnly, {});
    assert.strictEqual(r.rulesState[T.kAppNetProxyModeKey], 3);
    assert.deepStrictEqual(r.lookups, [`PROXY 127.0.0.1:${proxy.port}`, 'PROXY 127.0.0.1:9']);
    assert.deepStrictEqual(r.order, ['first', 'second']);
    assert.ok('value' in r.noUrl, JSON.stringify(r.noUrl));
    assert.deepStrictEqual(proxy.forwarded, [`http://proxied.test:${server.port}/n`]);
    assert.strictEqual(r.proxied[T.kAppNetFetchErrorKey], 0);
    assert.deepStrictEqual(r.direct, {});
    assert.strictEqual(r.directState[T.kAppNetProxyModeKey], 0);
    assert.deepStrictEqual([r.fetched[T.kAppNetFetchStatusKey], r.fetched[T.kAppNetFetchErrorKey]], [200, 0]);
    assert.strictEqual(server.requests.filter((q) => q.url === '/n').length, 1);
    assert.strictEqual(r.sessionLookup, 'DIRECT');
  } finally {
    await Promise.all([server.close(), proxy.close()]);
  }
});

// Utility processes load through the system network context: the
// application's proxy is theirs. Skipped in a build without the net module.
test('the requests of a utility process go by the application proxy', async (t) => {
  if (T.kNetRequestFunction === undefined) return t.skip('no net module in this build');
  const server = await startServer({ routes: { '/u': text('from the server') } });
  const proxy = await startProxy();
  const dir = tempDir();
  const child = path.join(dir, 'child.js');
  fs.writeFileSync(child, `'use strict';
    const { net } = require('brivanel');
    const T = JSON.parse(require('fs').readFileSync(${JSON.stringify(texts)}, 'utf8'));
    const request = net[T.kNetRequestFunction]({ url: ${JSON.stringify(`http://proxied.test:${server.port}/u`)} });
    const done = (out) => { process.parentPort.postMessage(out); process.exit(0); };
    request.on(T.kDataEvent, (e, chunk, resume) => resume());
    request.on(T.kCompleteEvent, () => done({ complete: true }));
    request.on(T.kErrorEvent, (e, error) => done({ error }));
  `);
  try {
    const r = await scenario(`
      await app[T.kAppSetProxyMember]({ [T.kProxyRulesOption]: 'http=127.0.0.1:${proxy.port}' });
      const proc = brivanel.utilityProcess.fork(${JSON.stringify(child)});
      return new Promise((resolve) => proc.on('message', resolve));
    `);
    assert.ok(r.complete || r.error, JSON.stringify(r));
    assert.deepStrictEqual(proxy.forwarded, [`http://proxied.test:${server.port}/u`]);
  } finally {
    await Promise.all([server.close(), proxy.close()]);
  }
});

test('app.configureHostResolver: before ready, each bad option, a bad template applies nothing, a restart keeps the settings', async () => {
  const good = 'https://dns.test/dns-query{?dns}';
  const bad = 'http://plain.test/dns-query';
  const r = await scenario(`
    const config = () => hooks[T.kAppNetResolverConfigHook]();
    const configure = (options) => caught(() => app[T.kConfigureHostResolverMember](options));
    const thrower = (key) => Object.defineProperty({}, key, { get() { throw new RangeError('no'); } });
    const out = { early, defaults: await config() };
    out.set = configure({
      [T.kEnableBuiltInResolverOption]: 0,
      [T.kSecureDnsModeOption]: T.kSecureDnsModeSecure,
      [T.kSecureDnsServersOption]: [${JSON.stringify(good)}, 'https://other.test/q'],
      [T.kEnableAdditionalDnsQueryTypesOption]: 'yes',
    });
    out.afterSet = await config();
    out.refusals = [
      configure('not an object'),
      configure({ [T.kSecureDnsModeOption]: 'sometimes' }),
      configure({ [T.kSecureDnsModeOption]: 1 }),
      configure({ [T.kSecureDnsServersOption]: 'https://dns.test/q' }),
      configure({ [T.kSecureDnsServersOption]: [7] }),
      configure(thrower(T.kEnableBuiltInResolverOption)),
      configure(thrower(T.kEnableAdditionalDnsQueryTypesOption)),
      configure({ [T.kSecureDnsModeOption]: T.kSecureDnsModeAutomatic,
        [T.kSecureDnsServersOption]: ['https://fine.test/q', ${JSON.stringify(bad)}] }),
    ];
    out.afterRefusals = await config();
    hooks[T.kNetRestartServiceHook]();
    out.afterRestart = await config();
    out.empty = configure({ [T.kSecureDnsModeOption]: T.kSecureDnsModeSecure, [T.kSecureDnsServersOption]: [] });
    out.afterEmpty = await config();
    return out;
  `, { early: `return caught(() => app[T.kConfigureHostResolverMember]({}));` });
  assert.strictEqual(r.early, `Error: ${T.kHostResolverBeforeReadyError}`);
  assert.deepStrictEqual(r.defaults, { [T.kAppNetResolverEnabledKey]: true, [T.kAppNetResolverModeKey]: 0,
    [T.kAppNetResolverServersKey]: [], [T.kAppNetResolverAdditionalKey]: true });
  assert.strictEqual(r.set, null);
  const applied = { [T.kAppNetResolverEnabledKey]: false, [T.kAppNetResolverModeKey]: 2,
    [T.kAppNetResolverServersKey]: [good, 'https://other.test/q'], [T.kAppNetResolverAdditionalKey]: true };
  assert.deepStrictEqual(r.afterSet, applied);
  const [notObject, ...refusals] = r.refusals;
  assert.match(notObject, /^TypeError: /);
  assert.deepStrictEqual(refusals, [
    typeError(T.kSecureDnsModeError),
    typeError(T.kSecureDnsModeError),
    typeError(T.kSecureDnsServersError),
    typeError(T.kSecureDnsServersError),
    typeError(T.kBuiltInResolverReadError),
    typeError(T.kAdditionalDnsTypesReadError),
    typeError(T.kSecureDnsTemplateErrorPrefix + bad),
  ]);
  // Not one refused call changed anything, and a restarted service is
  // given the settings again.
  assert.deepStrictEqual(r.afterRefusals, applied);
  assert.deepStrictEqual(r.afterRestart, applied);
  assert.strictEqual(r.empty, null);
  assert.deepStrictEqual(r.afterEmpty, { ...applied, [T.kAppNetResolverEnabledKey]: true,
    [T.kAppNetResolverServersKey]: [] });
});

test('session clearing: host cache, credentials, storage by origin and kind, browsing data by origins, code caches', async () => {
  const allStorage = [T.kStorageKindCacheStorage, T.kStorageKindCookies, T.kStorageKindFileSystem,
    T.kStorageKindIndexedDb, T.kStorageKindLocalStorage, T.kStorageKindServiceWorkers, T.kStorageKindShaderCache];
  const allData = [T.kDataKindBackgroundFetch, T.kDataKindCache, T.kDataKindCookies, T.kDataKindDownloads,
    T.kDataKindFileSystems, T.kDataKindIndexedDb, T.kDataKindLocalStorage, T.kDataKindServiceWorkers];
  const r = await scenario(`
    const ses = session.defaultSession;
    const removals = () => hooks[T.kAppNetRemovalsHook]('');
    const salt = () => hooks[T.kGetDeviceIdSaltFunction]('');
    const address = async () => (await ses[T.kResolveHostMethod]('swap.test'))[T.kResolvedEndpointsKey][0].address;
    const out = {};

    // A changed rule holds once the host cache is cleared.
    hooks[T.kNetAddHostRulesHook]('MAP swap.test 127.0.0.1');
    out.hosts = [await address()];
    hooks[T.kNetAddHostRulesHook]('MAP swap.test 127.0.0.2');
    out.hosts.push(await address());
    await ses[T.kClearHostResolverCacheMethod]();
    out.hosts.push(await address());

    out.auth = await settled(ses[T.kClearAuthCacheMethod]());
    out.authClears = hooks[T.kAppNetAuthCacheClearsHook]('');

    // Storage: an origin that names no site clears nothing.
    const saltBefore = salt();
    out.unusable = [];
    for (const origin of ['not a url', 'file:///srv/x', 5, 'data:text/plain,x']) {
      out.unusable.push(await settled(ses[T.kClearStorageDataMethod]({ [T.kStorageOriginOption]: origin })));
    }
    out.unusableRemovals = removals().length;
    out.saltAfterUnusable = salt() === saltBefore;
    out.noKinds = await settled(ses[T.kClearStorageDataMethod]({ [T.kStorageKindsOption]: [] }));
    out.saltAfterNoKinds = salt() === saltBefore;
    out.cookiesKind = await settled(ses[T.kClearStorageDataMethod]({
      [T.kStorageKindsOption]: [T.kStorageKindCookies, 'nonsense'], [T.kQuotaKindsOption]: ['nonsense'] }));
    out.saltAfterCookies = salt() === saltBefore;
    out.byOrigin = await settled(ses[T.kClearStorageDataMethod]({ [T.kStorageOriginOption]: 'https://a.b.test:8443/x' }));
    out.storage = removals();

    // Browsing data.
    const before = removals().length;
    out.both = caught(() => ses[T.kClearDataMethod]({ [T.kOriginsOption]: ['https://a.test'],
      [T.kExcludeOriginsOption]: ['https://b.test'] }));
    out.opaque = caught(() => ses[T.kClearDataMethod]({ [T.kOriginsOption]: ['https://a.test', 'data:text/plain,x'] }));
    out.refusedRemovals = removals().length - before;
    out.none = await settled(ses[T.kClearDataMethod]({ [T.kDataTypesOption]: [] }));
    out.noneRemovals = removals().length - before;
    const twoKinds = ses[T.kClearDataMethod]({
      [T.kDataTypesOption]: [T.kDataKindCookies, T.kDataKindCache],
      [T.kOriginsOption]: ['https://www.example.co.uk:444/a', 'https://shop.example.co.uk', 'https://x.me.github.io', 'http://127.0.0.1:9/'],
    });
    out.twoKindsIsPromise = twoKinds instanceof Promise;
    out.twoKinds = await settled(twoKinds);
    out.keep = await settled(ses[T.kClearDataMethod]({ [T.kExcludeOriginsOption]: ['https://keep.test'],
      [T.kOriginMatchingModeOption]: T.kMatchOriginInAllContexts, [T.kAvoidClosingConnectionsOption]: true }));
    out.everything = await settled(ses[T.kClearDataMethod]());
    out.data = removals().slice(before);

    // Code caches.
    out.codeCache = [
      caught(() => ses[T.kSetCodeCacheDirectoryMethod]('relative/cache')),
      caught(() => ses[T.kSetCodeCacheDirectoryMethod]()),
      caught(() => ses[T.kSetCodeCacheDirectoryMethod]('/tmp/code-cache')),
    ];
    out.clearCodeCaches = await settled(ses[T.kClearCodeCachesMethod]({ [T.kCodeCacheUrlsOption]: ['not a url'] }));
    out.flush = ses[T.kFlushStorageDataMethod]();
    return out;
  `);
  // A clearing that includes cookies goes to the cookie manager of the
  // session's network context: it resolves once the store answers; while
  // the service keeps no store, that kind alone is named as failed.
  const cookieOutcome = (o) => {
    if (!('error' in o)) return {};
    assert.deepStrictEqual(o, { error: `Error: ${T.kDataRemovalFailedError}`, failed: [T.kDataKindCookies] });
    return {};
  };
  assert.deepStrictEqual(r.hosts, ['127.0.0.1', '127.0.0.1', '127.0.0.2']);
  assert.deepStrictEqual(r.auth, {});
  assert.strictEqual(r.authClears, 1);

  assert.deepStrictEqual(r.unusable, Array(4).fill(error(T.kUnusableStorageOriginError)));
  assert.strictEqual(r.unusableRemovals, 0);
  assert.strictEqual(r.saltAfterUnusable, true);
  assert.deepStrictEqual(r.noKinds, {});
  for (const o of [r.cookiesKind, r.byOrigin]) cookieOutcome(o);
  assert.strictEqual(r.saltAfterNoKinds, true);
  assert.strictEqual(r.saltAfterCookies, false);
  const [noKinds, cookiesKind, byOrigin] = r.storage;
  assert.deepStrictEqual([noKinds[T.kAppNetRemovalStorageMaskKey], noKinds[T.kAppNetRemovalKindsKey]], [0, []]);
  assert.deepStrictEqual([cookiesKind[T.kAppNetRemovalStorageMaskKey], cookiesKind[T.kAppNetRemovalQuotaMaskKey],
    cookiesKind[T.kAppNetRemovalKindsKey]], [T.kStorageCookiesBit, 0, [T.kDataKindCookies]]);
  assert.strictEqual(allStorage.length, 7);
  assert.strictEqual(byOrigin[T.kAppNetRemovalQuotaMaskKey], 5);
  assert.deepStrictEqual([byOrigin[T.kAppNetRemovalModeKey], byOrigin[T.kAppNetRemovalEntriesKey],
    byOrigin[T.kAppNetRemovalCookieUrlKey]], [0, [], 'https://a.b.test:8443/']);

  assert.strictEqual(r.both, `Error: ${T.kBothOriginListsError}`);
  assert.strictEqual(r.opaque, `Error: ${T.kOpaqueOriginFormat.replace('%s', 'data:text/plain,x')}`);
  assert.strictEqual(r.refusedRemovals, 0);
  assert.deepStrictEqual([r.none, r.noneRemovals], [{}, 0]);
  assert.strictEqual(r.twoKindsIsPromise, true);
  for (const o of [r.twoKinds, r.keep, r.everything]) cookieOutcome(o);
  const pick = (e) => [e[T.kAppNetRemovalKindsKey], e[T.kAppNetRemovalModeKey], e[T.kAppNetRemovalEntriesKey],
    e[T.kAppNetRemovalMatchingKey], e[T.kAppNetRemovalKeepsConnectionsKey]];
  const rest = allData.filter((k) => k !== T.kDataKindCookies);
  assert.deepStrictEqual(r.data.map(pick), [
    // Cookies by registrable domain (private registries included; an
    // address stands for itself), the rest by origin: one promise.
    [[T.kDataKindCookies], 0, ['example.co.uk', 'me.github.io', '127.0.0.1'], 0, false],
    [[T.kDataKindCache], 0, ['https://www.example.co.uk:444', 'https://shop.example.co.uk', 'https://x.me.github.io',
      'http://127.0.0.1:9'], 0, false],
    [[T.kDataKindCookies], 1, ['keep.test'], 0, true],
    [rest, 1, ['https://keep.test'], 1, true],
    [allData, 1, [], 0, false],
  ]);
  assert.deepStrictEqual(r.codeCache, [typeError(T.kCodeCacheDirectoryError), typeError(T.kCodeCacheDirectoryError), null]);
  assert.deepStrictEqual(r.clearCodeCaches, {});
  assert.strictEqual(r.flush, undefined);
});

// Cookies a server set are gone from the next requests once cleared: by
// registrable domain (another origin of the same site clears them), or
// for one origin's partition; another site's stay. Skipped in a build
// without the cookie store.
test('clearing cookies: by registrable domain and by a partition origin, as the server sees it', async (t) => {
  if (T.kDamagedSuffix === undefined) return t.skip('no cookie store in this build');
  const server = await startServer({ routes: {
    '/set': (req, res) => html('<title>set</title>', { 'Set-Cookie': 'c=1; Max-Age=3600' })(req, res),
    '/seen': html('<title>seen</title>'),
  } });
  const a = `http://www.site-a.test:${server.port}`;
  const b = `http://other.site-b.test:${server.port}`;
  try {
    const { result } = await runScenario('', `
      const ses = require('brivanel').session.defaultSession;
      const go = (url) => hooks[T.kPageLoadHook](page, url);
      await go('${a}/set');
      await go('${b}/set');
      const out = {};
      out.bySite = await ses[T.kClearDataMethod]({ [T.kDataTypesOption]: [T.kDataKindCookies],
        [T.kOriginsOption]: ['https://shop.site-a.test'] });
      await go('${a}/seen');
      await go('${b}/seen');
      out.byPartition = await ses[T.kClearStorageDataMethod]({ [T.kStorageOriginOption]: '${b}',
        [T.kStorageKindsOption]: [T.kStorageKindCookies] });
      await go('${b}/seen');
      return out;
    `, { switches: ['--brivanel-host-rules=MAP www.site-a.test 127.0.0.1, MAP other.site-b.test 127.0.0.1'] });
    assert.deepStrictEqual(result, {});
    const seen = server.requests.filter((q) => q.url === '/seen').map((q) => [q.headers.host.split(':')[0], q.headers.cookie]);
    assert.deepStrictEqual(seen, [['www.site-a.test', undefined], ['other.site-b.test', 'c=1'],
      ['other.site-b.test', undefined]]);
  } finally {
    await server.close();
  }
});
