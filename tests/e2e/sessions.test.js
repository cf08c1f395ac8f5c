'use strict';
// Session contexts on a fixture application, reached through the test
// hooks: one context per partition, their folders and preference files,
// zoom levels and device-id salts across a restart, and the teardown order.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const app = fixture('sessions_app');

// Every file below `folder`, relative to it.
function filesBelow(folder) {
  const found = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else found.push(path.relative(folder, full));
    }
  };
  walk(folder);
  return found.sort();
}

test('sessions: one context per partition and folder, kept across a restart, the default torn down last', async () => {
  const config = tempDir();
  const other = path.join(tempDir(), 'other-session');
  const teardown = [path.join(config, 'teardown-1.txt'), path.join(config, 'teardown-2.txt')];
  const start = async (which, file, switches) => {
    const r = await run([...switches, app, which, texts, file, other],
      { env: { XDG_CONFIG_HOME: config } });
    assert.strictEqual(r.code, 0, r.stderr);
    const line = r.stdout.split('\n').find((l) => l.startsWith('{'));
    assert.ok(line, r.stdout + r.stderr);
    return JSON.parse(line);
  };
  const first = await start('first', teardown[0], [`--${T.kDiskCacheSizeSwitch}=1234`]);
  const second = await start('second', teardown[1],
    [`--${T.kDiskCacheSizeSwitch}=12x`, `--${T.kDisableHttpCacheSwitch}`]);

  const { userData, sessions: s } = first;
  assert.strictEqual(userData, path.join(config, 'sessions-app'));
  const partitions = path.join(userData, T.kPartitionsFolderName);
  const id = (x) => x[T.kSessionInfoIdKey];
  const folder = (x) => x[T.kSessionInfoPathKey];

  // One text twice is one context; on disk and in memory of one name are two.
  assert.strictEqual(id(s.alphaAgain), id(s.alpha));
  assert.strictEqual(s.alphaAgain[T.kSessionInfoUseCacheKey], true, 'options of a found context are not read');
  assert.notStrictEqual(id(s.memoryAlpha), id(s.alpha));
  assert.strictEqual(s.memoryAlpha[T.kSessionInfoInMemoryKey], true);
  assert.strictEqual(s.memoryAlpha[T.kSessionInfoPreferencesKey], '');

  // The folders: the default and in-memory sessions at the user-data folder,
  // partitions below it by escaped, lower-cased name, paths as given.
  const folders = {
    default: userData, memoryAlpha: userData, alpha: path.join(partitions, 'alpha'),
    dot: path.join(partitions, '%2E'), dotDot: path.join(partitions, '%2E%2E'),
    odd: path.join(partitions, 'a%2Fb%25c'), other,
  };
  for (const [name, expected] of Object.entries(folders)) assert.strictEqual(folder(s[name]), expected, name);
  assert.strictEqual(s.default[T.kSessionInfoPreferencesKey], path.join(userData, T.kSessionPreferencesFileName));

  // Names that differ in case and path sessions over a partition's folder
  // (however spelled) are that partition's context: one writer per file.
  for (const name of ['upperAlpha', 'pathAlpha', 'pathAlphaDotted']) assert.strictEqual(id(s[name]), id(s.alpha), name);
  assert.strictEqual(id(s.pathUserData), id(s.default));
  const distinct = ['default', 'alpha', 'memoryAlpha', 'dot', 'dotDot', 'odd', 'other', 'noCache'];
  assert.strictEqual(new Set(distinct.map((n) => id(s[n]))).size, distinct.length);
  assert.deepStrictEqual(first.badArguments, Array(2).fill(`TypeError: ${T.kSessionArgumentError}`));

  // Cache settings: the option, then the switches (an unreadable size is 0).
  assert.strictEqual(s.noCache[T.kSessionInfoUseCacheKey], false);
  assert.strictEqual(s.alpha[T.kSessionInfoCacheSizeKey], 1234);
  assert.strictEqual(second.sessions.alpha[T.kSessionInfoCacheSizeKey], 0);
  assert.strictEqual(second.sessions.alpha[T.kSessionInfoUseCacheKey], false);

  // Zoom levels: per-host levels of on-disk sessions survive, each session
  // its own; scheme-and-host levels and in-memory sessions' do not.
  assert.deepStrictEqual(first.zoomLevels,
    { alpha: 2.5, alphaKept: 0, alphaScheme: 1.5, default: -1, memoryAlpha: 3, other: 0.5 });
  assert.deepStrictEqual(second.zoomLevels,
    { alpha: 2.5, alphaKept: 0, alphaScheme: 0, default: -1, memoryAlpha: 0, other: 0.5 });

  // Salts: one per session, kept by on-disk sessions, new after a reset.
  const salts = Object.values(first.salts);
  for (const salt of salts) assert.match(salt, /^[0-9A-F]{32}$/);
  assert.strictEqual(new Set(salts).size, salts.length);
  for (const name of ['default', 'alpha', 'other']) assert.strictEqual(second.salts[name], first.salts[name], name);
  assert.notStrictEqual(second.salts.memoryAlpha, first.salts.memoryAlpha);
  assert.match(second.reset, /^[0-9A-F]{32}$/);
  assert.notStrictEqual(second.reset, first.salts.alpha);

  // What is on disk: one preference file per on-disk session and nothing of
  // the in-memory one (its salt and zoom level are in no file).
  const prefs = T.kSessionPreferencesFileName;
  const written = filesBelow(userData).filter((f) => path.basename(f) === prefs);
  assert.deepStrictEqual(written, [prefs, ...['%2E', '%2E%2E', 'a%2Fb%25c', 'alpha', 'nocache']
    .map((n) => path.join(T.kPartitionsFolderName, n, prefs))].sort());
  assert.ok(fs.existsSync(path.join(other, prefs)));
  const files = [...written.map((f) => path.join(userData, f)), path.join(other, prefs)]
    .map((f) => fs.readFileSync(f, 'utf8'));
  for (const text of files) assert.ok(!text.includes(first.salts.memoryAlpha) && !text.includes(second.salts.memoryAlpha));
  const alphaPrefs = JSON.parse(fs.readFileSync(path.join(partitions, 'alpha', prefs), 'utf8'));
  assert.strictEqual(alphaPrefs[T.kDeviceIdSaltPreference], second.reset);
  const hosts = Object.values(alphaPrefs[T.kPerHostZoomLevelsPreference]);
  assert.deepStrictEqual(hosts, [{ 'example.com': 2.5 }], 'the host set back to the default is not stored');
  const defaultPrefs = JSON.parse(fs.readFileSync(path.join(userData, prefs), 'utf8'));
  assert.deepStrictEqual(Object.values(defaultPrefs[T.kPerHostZoomLevelsPreference]), [{ 'example.com': -1 }]);

  // Teardown: every context once, the default last.
  for (const file of teardown) {
    const lines = fs.readFileSync(file, 'utf8').trim().split('\n');
    assert.strictEqual(lines.at(-1), T.kDefaultSessionLabel);
    assert.strictEqual(new Set(lines).size, distinct.length);
    for (const label of [`${T.kPartitionLabelPrefix}alpha`, `${T.kMemoryLabelPrefix}alpha`, `${T.kPathLabelPrefix}${other}`])
      assert.ok(lines.includes(label), label);
  }
});
