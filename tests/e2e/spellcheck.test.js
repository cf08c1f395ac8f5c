'use strict';
// A session's preloads, spell checker and service workers on the real
// executable: languages stored as the table's codes, the switch, the base
// URL, dictionaries downloaded from the harness's http server (kept in the
// session's folder or in memory, refused when they are no dictionary),
// custom words across a restart, a text checked with the session's
// dictionaries, and the running service workers the hooks set up.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const { startServer } = require('./net_servers');
const { runScenario } = require('./page_ipc_scenario');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const scenario = async (name, args, home) =>
  reportOf(await run([fixture('spellcheck_app'), texts, name, JSON.stringify(args ?? {})],
    { env: { XDG_CONFIG_HOME: home ?? tempDir() } })).result;

// A small French dictionary: three words, no affixes.
const affix = 'SET UTF-8\nTRY esianrtolcdugmphbyfvkwz\n';
const words = '3\nbonjour\nmerci\nchat\n';
const send = (type, body) => (req, res) => {
  res.writeHead(200, { 'Content-Type': type });
  res.end(body);
};

test('languages: prefix matches stored as codes, unsupported ones refused whole, the switch, the table and the base URL', async () => {
  const r = await scenario('settings');
  assert.deepStrictEqual(r.prefixed, ['en-US', 'de-AT', 'en-GB', 'en-US']);
  assert.strictEqual(r.onAfterList, true);
  assert.strictEqual(r.unsupported, `Error: ${T.kUnsupportedLanguagePrefix}xx-YY${T.kUnsupportedLanguageSuffix}`);
  assert.deepStrictEqual(r.afterUnsupported, r.prefixed, 'nothing stored');
  assert.match(r.notStrings, /^TypeError: /);
  assert.deepStrictEqual(r.empty, [[], false]);
  assert.deepStrictEqual(r.flag, [true, false]);
  assert.strictEqual(r.available.length, 56);
  assert.strictEqual(new Set(r.available).size, 56);
  assert.deepStrictEqual(r.availableOnSession, r.available);
  for (const code of ['en-US', 'de-DE', 'fr-FR', 'pt-BR', 'eo']) assert.ok(r.available.includes(code), code);
  assert.deepStrictEqual(r.badUrl, [`Error: ${T.kInvalidDictionaryUrlError}`, `Error: ${T.kInvalidDictionaryUrlError}`, null]);
  assert.deepStrictEqual(r.preloads, ['relative/preload.js', '/abs/preload.js']);
  assert.match(r.badPreloads, /^TypeError: /);
  assert.deepStrictEqual(r.preloadsKept, r.preloads);
});

test('dictionaries from the base URL: began and succeeded, kept on disk or in memory; 404, no URL and a non-dictionary fail', async () => {
  const server = await startServer({
    routes: {
      '/d/fr_FR.aff': send('text/plain', affix),
      '/d/fr_FR.dic': send('text/plain', words),
      '/bad/fr_FR.aff': send('text/plain', affix),
      '/bad/fr_FR.dic': send('text/html', '<html>not a dictionary</html>'),
    },
  });
  const B = T.kDictionaryDownloadBeginEvent;
  const S = T.kDictionaryDownloadSuccessEvent;
  const I = T.kDictionaryInitializedEvent;
  const F = T.kDictionaryDownloadFailureEvent;
  const text = 'bonjour chta merci';
  try {
    const home = tempDir();
    const persistent = `${T.kPersistentPartitionPrefix}dl`;
    // A prefix ("fr") names the table's code, and the code the files.
    const first = await scenario('download', { partition: persistent, language: 'fr', base: `${server.url}/d`, text }, home);
    assert.deepStrictEqual(first.events, [[B, 'fr-FR'], [S, 'fr-FR'], [I, 'fr-FR']]);
    assert.deepStrictEqual(first.misspelled, ['chta']);
    assert.deepStrictEqual(first.files, ['fr_FR.aff', 'fr_FR.dic']);
    const fetched = server.requests.map((q) => q.url);
    assert.deepStrictEqual(fetched, ['/d/fr_FR.aff', '/d/fr_FR.dic']);
    // The next run finds it in the session's folder: nothing is fetched.
    const second = await scenario('download', { partition: persistent, language: 'fr-FR', text }, home);
    assert.deepStrictEqual(second.events, [[I, 'fr-FR']]);
    assert.deepStrictEqual(second.misspelled, ['chta']);
    assert.strictEqual(server.requests.length, 2);

    // In memory: the same events, nothing written.
    const memory = await scenario('download', { partition: 'dl-memory', language: 'fr-FR', base: `${server.url}/d/`, text });
    assert.deepStrictEqual(memory.events, [[B, 'fr-FR'], [S, 'fr-FR'], [I, 'fr-FR']]);
    assert.deepStrictEqual(memory.misspelled, ['chta']);
    assert.strictEqual(memory.files, null);

    // Failures keep nothing and check nothing.
    const cases = [
      ['a 404', `${server.url}/missing/`, [[B, 'fr-FR'], [F, 'fr-FR']]],
      ['no dictionary behind the URL', `${server.url}/bad/`, [[B, 'fr-FR'], [F, 'fr-FR']]],
      ['no base URL set', undefined, [[F, 'fr-FR']]],
    ];
    for (const [name, base, events] of cases) {
      const r = await scenario('download', { partition: persistent, language: 'fr-FR', base, text }, tempDir());
      assert.deepStrictEqual(r.events, events, name);
      assert.deepStrictEqual(r.misspelled, [], name);
      assert.strictEqual(r.files, null, name);
    }
    // A failed language is tried again when the languages are set again.
    const retried = await scenario('download', { partition: 'retry-memory', language: 'fr-FR', retryBase: `${server.url}/d/`, text });
    assert.deepStrictEqual(retried.events,
      [[F, 'fr-FR'], [B, 'fr-FR'], [S, 'fr-FR'], [I, 'fr-FR']].map(([n, c], i) => [i ? `again:${n}` : n, c]));
    assert.deepStrictEqual(retried.misspelled, ['chta']);
  } finally {
    await server.close();
  }
});

test('custom words: added, refused, removed and listed, kept across a restart, none in memory; the check skips them', async () => {
  const home = tempDir();
  const first = await scenario('words', { first: true }, home);
  assert.deepStrictEqual(first.firstLists, [[], []]);
  assert.deepStrictEqual(first.added,
    [true, false, false, false, false, true, false, false, false, false, true, true]);
  assert.deepStrictEqual(first.removed, [true, false, false, false]);
  const kept = ['brivanelish', 'zork', 'überzwerch'];
  assert.deepStrictEqual(first.listed, [kept, kept]);
  assert.deepStrictEqual(first.memory, [false, false, []]);
  assert.deepStrictEqual(first.misspelled, ['Teh', 'teh']);
  assert.deepStrictEqual(first.misspelledOff, []);
  const file = path.join(first.folder, T.kCustomDictionaryFileName);
  assert.strictEqual(fs.readFileSync(file, 'utf8'), kept.map((w) => `${w}\n`).join(''));
  assert.deepStrictEqual(fs.readdirSync(first.folder).filter((f) => f.includes(T.kCustomDictionaryFileName)),
    [T.kCustomDictionaryFileName], 'no temporary file left');

  const second = await scenario('words', {}, home);
  assert.deepStrictEqual(second.firstLists, [kept, kept]);
  assert.deepStrictEqual(second.misspelled, ['Teh', 'teh']);
});

test('service workers: the list and lookups agree, unknown ids throw, events carry their details, the object ends with its context', async () => {
  const r = await scenario('workers');
  assert.strictEqual(r.same, true);
  assert.deepStrictEqual(r.emptyList, {});
  assert.strictEqual(r.emptyFind, `Error: ${T.kNoRunningWorkerError}`);
  const worker = (n) => ({ [T.kWorkerScriptUrlKey]: `https://a.test/sw${n}.js`,
    [T.kWorkerScopeKey]: `https://a.test/s${n}/`, [T.kWorkerProcessIdKey]: 40 + n });
  assert.deepStrictEqual(Object.keys(r.list), ['3', '7']);
  assert.deepStrictEqual(r.list, { 3: worker(2), 7: worker(1) });
  assert.deepStrictEqual(r.found, r.list);
  assert.strictEqual(r.stopped, `Error: ${T.kNoRunningWorkerError}`);
  assert.match(r.notInteger, /^TypeError: /);
  assert.deepStrictEqual(r.reported, [true, true, false]);
  const message = (source, text) => ({ [T.kWorkerVersionIdKey]: 7, [T.kWorkerSourceKey]: text,
    [T.kWorkerLevelKey]: 2, [T.kWorkerMessageKey]: `m${source}`, [T.kWorkerLineNumberKey]: 9,
    [T.kWorkerSourceUrlKey]: 'https://a.test/sw1.js' });
  assert.deepStrictEqual(r.events, [
    [T.kWorkerConsoleEvent, message(3, T.kWorkerConsoleSources[3])],
    [T.kWorkerConsoleEvent, message(40, T.kWorkerConsoleSourceFallback)],
    [T.kWorkerRegistrationEvent, { [T.kWorkerScopeKey]: 'https://a.test/s4/' }],
  ]);
  assert.match(r.afterEnd[0], /^TypeError: /);
  assert.strictEqual(r.afterEnd[1], true);
});

test("a session's relative preload stays listed; the page runs only the absolute one and the relative one is logged", async () => {
  const dir = tempDir();
  const absolute = path.join(dir, 'absolute.js');
  fs.writeFileSync(absolute, "window.order = (window.order || []).concat('absolute');");
  const I = `window.${T.kTestIpcGlobal}`;
  const pageScript = `window.addEventListener('load', () => setTimeout(() =>
    ${I}.ipc.${T.kIpcSendMethod}(false, 'report', window.order ?? null), 0));`;
  const { result, stderr } = await runScenario(pageScript, `
    const s = require(${JSON.stringify(T.kPublicModuleName)})[T.kSessionPublicName][T.kDefaultSessionProperty];
    s[T.kSetPreloadsMethod](['relative.js', ${JSON.stringify(absolute)}]);
    const listed = s[T.kGetPreloadsMethod]();
    const report = new Promise((resolve) => object().on(T.kPageMessageEvent, (e, i, c, v) => resolve(v)));
    load();
    return { listed, order: await report };`, {
    options: { [T.kPageWebPreferencesOption]: {
      [T.kPageSandboxPreference]: true, [T.kPageContextIsolationPreference]: false } },
    env: { [T.kEnableLoggingEnvVar]: '1' },
  });
  assert.deepStrictEqual(result.listed, ['relative.js', absolute]);
  assert.deepStrictEqual(result.order, ['absolute']);
  assert.ok(stderr.includes(T.kRelativePreloadPathError + 'relative.js'), stderr);
});
