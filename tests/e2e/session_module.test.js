'use strict';
// The session module on a fixture application: the class and its lookups,
// the members' answers and refusals, pages' sessions and preconnect hints,
// with what each session's network context was told read through the test
// hooks.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const app = fixture('session_module_app');

async function scenario(name, switches = []) {
  const r = await run([...switches, app, texts, name], { env: { XDG_CONFIG_HOME: tempDir() }, timeoutMs: 60000 });
  return reportOf(r).result;
}

const typeError = (text) => `TypeError: ${text}`;
const error = (text) => `Error: ${text}`;
const format = (text, ...values) => values.reduce((t, v) => t.replace(/%[sd]/, v), text);

test('session module: the class refuses construction, lookups before ready refuse, the partition table, paths', async () => {
  const r = await scenario('lookups');
  assert.deepStrictEqual(r.construct, Array(2).fill(error(T.kSessionConstructionError)));
  assert.deepStrictEqual(r.beforeReady, Array(2).fill(typeError(T.kSessionBeforeReadyError)));
  assert.strictEqual(r.isClass, true);
  // '' and the prefix alone: the default session; `x` in memory and the
  // prefixed `x` on disk are two; the prefix in other letters is in memory.
  assert.deepStrictEqual(r.sameDefault, [true, true]);
  assert.deepStrictEqual(r.memoryX, [true, false, true, true]);
  assert.deepStrictEqual(r.upper, [true, false]);
  // One event per session object, carrying it alone; a second lookup
  // announces nothing.
  assert.strictEqual(r.createdOnce, true);
  assert.strictEqual(r.createdSessions, true);
  assert.strictEqual(r.createdNoMoreForLookupsAgain, true);
  assert.strictEqual(r.createdCount, 4);
  // '' (and null), relative: null and one unhandled rejection each.
  assert.deepStrictEqual(r.paths, [null, null, null]);
  assert.deepStrictEqual(r.rejections,
    [T.kSessionPathEmptyError, T.kSessionPathRelativeError, T.kSessionPathEmptyError]);
  for (const t of [r.swapped, r.swappedPage]) assert.strictEqual(t, typeError(T.kWrongReceiverPrefix + T.kSessionTypeName));
  // Storage facts: the method and the property agree with the context.
  const s = r.storage;
  assert.strictEqual(s.defaultPersistent, true);
  assert.strictEqual(s.defaultPath, s.defaultInfo);
  assert.strictEqual(s.defaultProperty, s.defaultInfo);
  assert.deepStrictEqual(s.memory, [null, null]);
  assert.strictEqual(s.disk, s.diskInfo);
  assert.deepStrictEqual(s.byObject, [s.diskInfo, true]);
  assert.strictEqual(r.protocolObject, true);
});

test('session module: host and proxy resolution, the proxy options, the lookup queue and a restart', async () => {
  const r = await scenario('resolution');
  for (const answer of [r.localhost, r.numberOptions, r.afterRestart]) {
    const ends = answer.value[T.kResolvedEndpointsKey];
    assert.ok(ends.length > 0 && ends.every((e) => ['127.0.0.1', '::1'].includes(e.address)), JSON.stringify(answer));
  }
  assert.match(r.refused.error, /ERR_NAME_NOT_RESOLVED/);
  assert.strictEqual(r.notText, typeError(T.kSessionArgumentKindError));
  // The context went away mid-lookup: failed, not "name unknown".
  assert.match(r.midRestart.error, /ERR_FAILED/);

  const p = r.proxies;
  assert.deepStrictEqual(p.initial, { value: 'DIRECT' });
  assert.deepStrictEqual([p.http, p.https, p.local, p.suffix].map((a) => a.value),
    ['PROXY 127.0.0.1:9', 'PROXY 127.0.0.1:10', 'DIRECT', 'DIRECT']);
  // A bad mode and a non-text option change nothing.
  assert.strictEqual(p.badMode.error, error(T.kUnknownProxyModeError));
  assert.strictEqual(p.afterBadMode.mode, 'fixed_servers');
  assert.strictEqual(p.notText.error, typeError(format(T.kProxyOptionFormat, T.kProxyRulesOption)));
  assert.deepStrictEqual(p.pacState, { mode: 'pac_script', pac_mandatory: true, pac_url: 'http://127.0.0.1:1/p.pac' });
  // A mandatory script that cannot be fetched fails the lookup.
  assert.match(p.pacLookup.error, /ERR_MANDATORY_PROXY_CONFIGURATION_FAILED/);
  for (const st of [p.fixedEmptyState, p.nothingState]) assert.deepStrictEqual(st, { mode: 'direct' });
  for (const ok of [p.setRules, p.pac, p.fixedEmpty, p.nothing, p.reload]) assert.deepStrictEqual(ok, {});
  assert.strictEqual(p.reloads, 1);

  assert.deepStrictEqual(r.queue.order, [0, 1, 2]);
  assert.deepStrictEqual(r.queue.answers, Array(3).fill({ value: 'PROXY 127.0.0.1:9' }));
  assert.match(r.queue.firstAfterRestart.error, /ERR_ABORTED/);
  assert.deepStrictEqual(r.queue.secondAfterRestart, { value: 'PROXY 127.0.0.1:9' });
});

test('session module: emulation, agent and languages, TLS, preconnect, cache, connections, credentials', async () => {
  const r = await scenario('settings');
  const e = r.emulation;
  const set = { [T.kOfflineOption]: true, [T.kNetStateLatencyKey]: 300000,
    [T.kDownloadThroughputOption]: 1024, [T.kUploadThroughputOption]: 512 };
  assert.strictEqual(e.fresh, null);
  assert.strictEqual(e.valid, null);
  assert.deepStrictEqual(e.set, set);
  for (const { key, error: thrown, unchanged } of e.refused) {
    const text = key === T.kOfflineOption ? T.kEmulationBooleanFormat : T.kEmulationNumberFormat;
    assert.strictEqual(thrown, typeError(format(text, key)), key);
    assert.deepStrictEqual(unchanged, set, `${key}: nothing changed`);
  }
  assert.strictEqual(e.notObject, typeError(T.kOptionsObjectError));
  assert.strictEqual(e.huge[T.kNetStateLatencyKey], 2 ** 63, 'saturates');
  assert.strictEqual(e.zero, null);
  assert.strictEqual(e.otherUnaffected, null);
  assert.strictEqual(e.cleared, null);

  const a = r.agent;
  assert.ok(a.initial[0].length > 0);
  assert.strictEqual(a.initial[0], a.otherInitial);
  assert.strictEqual(a.initial[1], a.initial[0]);
  assert.deepStrictEqual(a.set, ['A', 'A', 'fr,en;q=0.9']);
  const refusals = [T.kUserAgentTextError, T.kUserAgentTextError, T.kUserAgentTextError,
    T.kAcceptLanguagesTextError, T.kAcceptLanguagesTextError];
  a.refused.forEach(({ error: thrown, after }, i) => {
    assert.strictEqual(thrown, typeError(refusals[i]), String(i));
    assert.deepStrictEqual(after, a.set, `${i}: nothing stored`);
  });
  assert.deepStrictEqual(a.withoutLanguages, ['D', 'D', 'fr,en;q=0.9']);

  const tls = (min, max, suites) => ({ [T.kDisabledCipherSuitesKey]: suites, [T.kMaxVersionKey]: max, [T.kMinVersionKey]: min });
  const t = r.tls;
  assert.strictEqual(t.none, null);
  const defaults = tls(T.kTls12Name, T.kTls13Name, []);
  assert.deepStrictEqual(t.empty, { error: null, tls: defaults });
  assert.deepStrictEqual(t.versions, { error: null, tls: tls(T.kTls13Name, T.kTls13Name, []) });
  assert.deepStrictEqual(t.lowBits, { error: null, tls: tls(T.kTls12Name, T.kTls13Name, [1, 1]) });
  assert.deepStrictEqual(t.sorted, { error: null, tls: tls(T.kTls12Name, T.kTls13Name, [5, 0x1301, 0xc02f]) });
  assert.deepStrictEqual(t.otherKind, { error: null, tls: defaults });
  for (const bad of [t.badVersion, t.badList, t.throwingElement, t.notObject]) assert.deepStrictEqual(bad, { error: typeError(T.kTlsConfigError), tls: defaults });

  const pc = r.preconnect;
  const countError = typeError(format(T.kPreconnectSocketsFormat, T.kPreconnectSocketsOption, 1, 6));
  assert.deepStrictEqual(pc.counts, [countError, countError, null, null, null, countError, countError]);
  assert.deepStrictEqual(pc.badUrl, [typeError(T.kPreconnectUrlError), typeError(T.kPreconnectUrlError),
    typeError(T.kOptionsObjectError)]);
  assert.strictEqual(pc.before, 0, 'the preconnect runs on a later task');
  assert.deepStrictEqual(pc.after.map((p) => [p[T.kNetStateUrlKey], p[T.kNetStateSocketsKey]]),
    [1, 6, 1].map((n) => ['https://example.com:8443/', n]));

  assert.deepStrictEqual(r.cache.size, { value: 0 });
  for (const done of [r.cache.clear, r.cache.host, r.cache.close]) assert.deepStrictEqual(done, {});
  assert.deepStrictEqual(r.cache.counts, [1, 1, 1]);

  // One allow-list for every session; the schemes are the four, in order.
  assert.strictEqual(r.credentials.before, '');
  assert.strictEqual(r.credentials.other, '*.example.com');
  assert.deepStrictEqual(r.credentials.schemes, T.kAllowedAuthSchemes);
});

test('session module: a page takes its session from the option, the partition or the default; a child its opener\'s', async () => {
  const r = await scenario('pages');
  for (const key of ['byOption', 'both', 'byPartition', 'partitionAnnounced', 'neither', 'child']) assert.strictEqual(r[key], true, key);
  assert.deepStrictEqual(r.refused, Array(3).fill(typeError(T.kSessionOptionError)));
});

test('session module: URL answers in a session of their own leave none behind', async () => {
  const r = await scenario('urlAnswers');
  assert.strictEqual(r.afterOwn, r.before);
  assert.strictEqual(r.after, r.before);
  assert.strictEqual(r.count, 202);
  // Each is fetched in the session it names (a port nothing listens on),
  // whichever session that is.
  assert.deepStrictEqual(r.codes, [-102]);
});

test('session module: the proxy switches hold for every session until it sets its own', async () => {
  const table = [
    // [switches, the session's configuration, its lookup]
    [[], { mode: 'system' }, { value: 'DIRECT' }],
    [[`--${T.kNoProxyServerSwitch}`], { mode: 'direct' }, { value: 'DIRECT' }],
    [[`--${T.kProxyAutoDetectSwitch}`], { mode: 'auto_detect' }, { value: 'DIRECT' }],
    [[`--${T.kProxyPacUrlSwitch}=http://127.0.0.1:1/p.pac`],
      // The script cannot be fetched and is not mandatory: direct.
      { mode: 'pac_script', pac_mandatory: false, pac_url: 'http://127.0.0.1:1/p.pac' }, { value: 'DIRECT' }],
    [[`--${T.kProxyServerSwitch}=127.0.0.1:9`, `--${T.kProxyBypassListSwitch}=<local>`],
      { mode: 'fixed_servers', server: '127.0.0.1:9', bypass_list: '<local>' }, { value: 'PROXY 127.0.0.1:9' }],
  ];
  const results = await Promise.all(table.map(([switches]) => scenario('switches', switches)));
  table.forEach(([switches, proxy, lookup], i) => {
    const r = results[i];
    const name = switches.join(' ') || 'none';
    assert.deepStrictEqual(r.proxy, proxy, name);
    assert.deepStrictEqual(r.otherSession, proxy, `${name}: every session`);
    if (lookup instanceof RegExp) assert.match(r.lookup.error, lookup, name);
    else assert.deepStrictEqual(r.lookup, lookup, name);
    assert.deepStrictEqual(r.afterSet, { value: 'DIRECT' }, `${name}: the session's own setting wins`);
  });
});

test('session module: a preconnect hint is an event once the session object exists, checked, and opens nothing', async () => {
  const r = await scenario('hints');
  assert.strictEqual(r.early, false);
  assert.deepStrictEqual(r.delivered, [true, true, false, false, false, false]);
  assert.deepStrictEqual(r.events, [['https://example.com', true], ['http://example.com:8080', false]]);
  assert.deepStrictEqual(r.preconnects, []);
});
