'use strict';
// The application's own modules beside the application object: the
// auto-updater (no update engine here: its delegate is driven by the test
// hooks), the crash reporter and the badge.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

async function updater(scenario) {
  return reportOf(await run([fixture('updater_app'), texts, scenario],
    { env: { XDG_CONFIG_HOME: tempDir() } }));
}

test('the auto-updater: its methods, the delegate\'s events, quit-and-install without windows', async () => {
  const out = await updater('alone');
  assert.deepStrictEqual(out.shape, {
    className: T.kAutoUpdaterTypeName, emitter: true,
    methods: [T.kCheckForUpdatesMethod, T.kGetFeedUrlMethod, T.kSetFeedUrlMethod, T.kQuitAndInstallMethod],
    feed: '', check: 'undefined', setFeed: 'undefined', feedAfter: '', stubKeys: 0,
  });
  // The error events carry no event object; the coded one has its code and
  // domain.
  assert.deepStrictEqual(out.errors, [
    [{ error: 'plain failure' }, 'plain failure'],
    [{ error: 'coded failure', code: 7, domain: 'feed' }, 'coded failure'],
  ]);
  assert.deepStrictEqual(out.notified, [
    [T.kCheckingForUpdateEvent, 'function', 0],
    [T.kUpdateAvailableEvent, 'function', 0],
    [T.kUpdateNotAvailableEvent, 'function', 0],
  ]);
  assert.deepStrictEqual(out.prevented, [false, true, false]);
  assert.deepStrictEqual(out.ready, ['Fixes', 'Release 2', 1700000000000, 'https://updates.invalid/2', 'function']);
  // No window: the event, then the install step alone, before the call returns.
  assert.deepStrictEqual(out.order, [[T.kBeforeQuitForUpdateEvent, 'function', 0, 0], 'returned']);
  assert.strictEqual(out.installSteps, 1);
});

test('quit-and-install with windows open announces itself, then closes every window', async () => {
  const out = await updater('windows');
  // The event while both windows are open, then their closes; whether the
  // closes finish before the call returns is the window back end's.
  const steps = out.order.filter((step) => step !== 'returned');
  assert.deepStrictEqual(steps, [[T.kBeforeQuitForUpdateEvent, 'function', 2, 0],
    'closed 0', 'closed 1', T.kAllWindowsClosedEvent]);
  // What follows the last close belongs to an update engine: nothing here.
  assert.strictEqual(out.installSteps, 0);
  assert.strictEqual(out.windowsLeft, 0);
});

test('the crash reporter: one start counts, parameters, consent, the uploaded reports', async () => {
  const dumps = tempDir();
  // The uploader's record (nothing uploads here): oldest first, one bad line.
  fs.writeFileSync(path.join(dumps, T.kCrashUploadListFileName),
    '1600000000,first-id\nnot a record\n1700000000.5,second-id,local-7\n');
  const out = reportOf(await run([fixture('crash_reporter_app'), texts, 'report'],
    { env: { XDG_CONFIG_HOME: tempDir(), [T.kCrashDumpDirEnvVar]: dumps } }));
  assert.deepStrictEqual(out.functions, [T.kCrashReporterStartFunction,
    T.kCrashReporterAddParameterFunction, T.kCrashReporterRemoveParameterFunction,
    T.kCrashReporterGetParametersFunction, T.kCrashReporterUploadedReportsFunction,
    T.kCrashReporterSetConsentFunction, T.kCrashReporterGetConsentFunction].sort());
  assert.deepStrictEqual(out.reportsBefore, [[1700000000500, 'second-id', 2], [1600000000000, 'first-id', 2]]);
  // Refused arguments configure nothing.
  assert.strictEqual(out.missing, `TypeError: ${T.kInsufficientArguments}`);
  assert.match(out.badMap, /^TypeError: .*index 5\b/);
  assert.deepStrictEqual([out.consentBefore, out.consentAfterRefused], [false, false]);
  // The second start changes nothing.
  assert.strictEqual(out.consent, true);
  assert.deepStrictEqual(out.params, { k1: 'one', k2: 'two' });
  assert.strictEqual(out.consentSet, false);
  // A name of the limit's length is refused with a warning; one shorter is kept.
  assert.deepStrictEqual(out.longLengths, [T.kCrashKeyNameLimit, T.kCrashKeyNameLimit - 1]);
  const [refused, kept] = [`n${'x'.repeat(T.kCrashKeyNameLimit - 1)}`, `n${'x'.repeat(T.kCrashKeyNameLimit - 2)}`];
  assert.deepStrictEqual(out.paramsAfter, { k1: 'one', [kept]: 'kept' });
  assert.deepStrictEqual(out.warnings, [[T.kCrashKeyWarningType,
    T.kCrashKeyNameTooLongFormat.replace('%s', refused).replace('%d', String(T.kCrashKeyNameLimit))]]);

  // Without the upload list there are no uploaded reports.
  const empty = reportOf(await run([fixture('crash_reporter_app'), texts, 'report'],
    { env: { XDG_CONFIG_HOME: tempDir(), [T.kCrashDumpDirEnvVar]: tempDir() } }));
  assert.deepStrictEqual(empty.reportsBefore, []);
});

test('a browser started as Node.js reports its crash with the type node and the first start\'s settings', async () => {
  const dumps = path.join(tempDir(), 'reports');
  const r = await run([fixture('crash_reporter_app'), texts, 'crash'],
    { env: { XDG_CONFIG_HOME: tempDir(), [T.kCrashDumpDirEnvVar]: dumps } });
  assert.strictEqual(r.signal, 'SIGSEGV', r.stderr);
  const [file] = fs.readdirSync(dumps).filter((f) => f.endsWith('.crash'));
  assert.ok(file, `no report in ${dumps}`);
  const lines = fs.readFileSync(path.join(dumps, file), 'utf8').split('\n');
  for (const line of [`${T.kCrashReportProcessTypeKey}=${T.kRunAsNodeProcessTypeName}`,
    'release=first', 'k1=one', 'k2=two'])
    assert.ok(lines.includes(line), `${line} missing from:\n${lines.join('\n')}`);
  for (const line of ['release=second', 'k3=three'])
    assert.ok(!lines.includes(line), `${line} in:\n${lines.join('\n')}`);
});

test('the badge: counts, none, 0 and negative counts on every window\'s taskbar button', async () => {
  const out = reportOf(await run([fixture('badge_app'), texts], { env: { XDG_CONFIG_HOME: tempDir() } }));
  const step = Object.fromEntries(out.steps.map((s) => [s.request, s]));
  const counted = (n) => T.kBadgeCountDescriptionOther.replace('#', String(n));
  const moreThan = T.kBadgeMoreThanDescriptionOther.replace('#', String(T.kBadgeMaxShownCount));
  const expected = [
    // request, stored count, description; an overlay for all but 0.
    [5, 5, counted(5)],
    [100, 100, moreThan],
    [150, 150, moreThan],
    ['none', 0, T.kBadgeDotDescription],
    [0, 0, ''],
    [-3, -3, moreThan],
  ];
  const side = T.kBadgeSize;
  const at = (icon, x, y) => icon.pixels[y * side + x];
  for (const [request, count, description] of expected) {
    const s = step[request];
    assert.strictEqual(s.answered, true, `${request}`);
    assert.strictEqual(s.count, count, `${request}`);
    // Every window the same, in list order.
    assert.deepStrictEqual(s.windows[1], s.windows[0], `${request}`);
    const { icon } = s.windows[0];
    assert.strictEqual(s.windows[0].description, description, `${request}`);
    if (request === 0) {
      assert.strictEqual(icon, null);
      continue;
    }
    assert.deepStrictEqual([icon.width, icon.height], [side, side], `${request}`);
    // Transparent corners, an opaque circle of the badge colour, white text
    // drawn on it, anti-aliased edges.
    assert.strictEqual(at(icon, 0, 0) >>> 24, 0, `${request}`);
    const circle = at(icon, side / 2, 0);
    assert.ok(circle >>> 24 > 0 && circle >>> 24 < 255, `${request}: edge ${circle.toString(16)}`);
    const opaqueBadge = icon.pixels.filter((p) => p >>> 24 === 255 && (p & 0xFFFFFF) === T.kBadgeCircleRgb);
    assert.ok(opaqueBadge.length > 60, `${request}: ${opaqueBadge.length} circle pixels`);
    const white = icon.pixels.filter((p) => p >>> 0 === 0xFFFFFFFF).length;
    assert.ok(white >= 4, `${request}: ${white} white pixels`);
  }
  const pixels = (request) => JSON.stringify(step[request].windows[0].icon.pixels);
  // Counts above 99 show the same text; each other request its own.
  assert.strictEqual(pixels(100), pixels(150));
  assert.strictEqual(new Set([5, 100, 'none', -3].map(pixels)).size, 4);
  assert.deepStrictEqual(out.later, { icon: null, description: '' });
});
