'use strict';
// The system theme and the system settings on a fixture application: the
// theme source over the system's dark setting and its event, high
// contrast; named and accent colours, media access, the animation
// settings, the colour broadcasts, also for an object made before ready,
// without its window, and in a utility process.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const scenario = async (name, args = []) => reportOf(await run([...args, fixture('system_state_app'), name, texts]));
const argumentError = (kind) => `TypeError: Error processing argument at index 0, conversion failure from ${kind}`;

test('theme: the source over the system setting, one later event per change, high contrast', async () => {
  const out = await scenario('theme');
  assert.strictEqual(out.className, T.kColorSchemeClassName);
  const { kThemeSourceSystem: system, kThemeSourceDark: dark, kThemeSourceLight: light } = T;
  // [what, error, [source, dark colours], events]; never inside the change.
  const rows = out.steps.map((s) => [s.what, s.error ?? null, s.state, s.events ?? 0]);
  assert.deepStrictEqual(rows, [
    ['start', null, [system, false], 0],
    ['dark on a light system', null, [dark, true], 1],
    ['dark again', null, [dark, true], 0],
    ['bad "Dark"', argumentError('string'), [dark, true], 0],
    ['bad ""', argumentError('string'), [dark, true], 0],
    ['bad 1', argumentError('number'), [dark, true], 0],
    ['bad null', argumentError('null'), [dark, true], 0],
    ['the system goes dark under dark', null, [dark, true], 0],
    ['system on a dark system', null, [system, true], 0],
    ['light on a dark system', null, [light, false], 1],
    ['system again', null, [system, true], 1],
    ['the system goes light', null, [system, false], 1],
  ]);
  assert.ok(out.steps.every((s) => !s.inside), 'no listener runs inside the change');
  // [forced colours, a contrast preference, the dark high-contrast scheme]:
  // off; black on white; white on black; dark grey on black (less contrast).
  assert.deepStrictEqual(out.contrast, [[false, false, false], [true, true, false], [true, true, true],
    [true, true, true]]);
  assert.deepStrictEqual(out.transparency, [false, true]);
  // An open window's dark frame: off, dark, light.
  assert.deepStrictEqual(out.frame, [0, 1, 0]);
  assert.match(out.foreign, /^TypeError: Illegal invocation/);
});

test('system settings: colours, media access, animation, and the colour broadcasts', async () => {
  const out = await scenario('settings');
  assert.strictEqual(out.className, T.kSystemSettingsClassName);
  const unknown = (name) => [`Error: ${T.kUnknownColorErrorPrefix}${name}`, null];
  // highlight as set, window, menubar, 3d-dark-shadow; names exact.
  assert.deepStrictEqual(out.colours, ['#112233FF', '#FFFFFFFF', '#F0F0F0FF', '#000000FF',
    unknown('no-such-colour'), unknown('Window')]);
  assert.deepStrictEqual(out.wrongType, [argumentError('number'), null]);
  // 0x80FF0000 rotated to red, green, blue, alpha; a failing query: "".
  assert.deepStrictEqual(out.accent, ['ff000080', '']);
  // Statuses 0-3, another, a failed query (answered as allowed).
  const { kAccessNotDetermined: nd, kAccessGranted: granted, kAccessDenied: denied,
    kAccessRestricted: restricted, kAccessUnknown: unknownStatus } = T;
  assert.deepStrictEqual(out.access, [[0, nd, nd], [1, granted, granted], [2, denied, denied],
    [3, restricted, restricted], [7, unknownStatus, unknownStatus], [-2147467259, granted, granted]]);
  const invalid = [`Error: ${T.kInvalidMediaTypeError}`, null];
  assert.deepStrictEqual(out.screen, [granted, invalid, invalid]);
  assert.strictEqual(out.always, true);
  const animation = (rich, reduced) => ({ [T.kRichAnimationKey]: rich, [T.kScrollAnimationsKey]: rich,
    [T.kReducedMotionKey]: reduced });
  // The setting on, off, unreadable (rich), unreadable in a remote session;
  // reduced motion read once at the first call.
  assert.deepStrictEqual(out.animation, [animation(true, false), animation(false, false),
    animation(true, false), animation(false, false)]);
  assert.ok(out.reached >= 1);
  // The same colorization twice tells once; the system colours once.
  assert.deepStrictEqual(out.events, [['accent', 'ff000080'], ['accent', '00ff00ff'], ['colours', 0]]);
});

test('system settings: reduced motion by the switches, whatever the setting', async () => {
  for (const [flag, reduced] of [[T.kForceReducedMotionSwitch, true], [T.kForceNoReducedMotionSwitch, false]]) {
    const out = await scenario('settings', [`--${flag}`]);
    assert.ok(out.animation.every((a) => a[T.kReducedMotionKey] === reduced), flag);
  }
});

test('system settings: made before ready, without a window, in a utility process', async () => {
  // Before ready the colour listener is not there; at ready it is.
  assert.deepStrictEqual(await scenario('early'), { beforeReady: 0, events: ['colours'] });
  // A window that cannot be made: logged; the object answers, tells nothing.
  const r = await run([`--${T.kEnableLoggingSwitch}`, fixture('system_state_app'), 'windowless', texts]);
  assert.deepStrictEqual(reportOf(r), { hasWindow: false, events: [], answers: T.kAccessGranted });
  assert.ok(r.stderr.includes(T.kSystemSettingsWindowError), r.stderr);
  const { answers, events } = await scenario('utility');
  assert.strictEqual(events, 0);
  assert.deepStrictEqual([answers.colour, answers.screen, answers.always], ['#FFFFFFFF', T.kAccessGranted, true]);
  assert.match(answers.accent, /^[0-9a-f]{8}$/);
  assert.strictEqual(answers.animation[T.kRichAnimationKey], true);
});

test("a page's capture id for another page: the registry's record, once per call, pages only", async () => {
  const out = await scenario('streams');
  assert.match(out.id, /^[0-9A-F]{32}$/);
  // A page source naming A's main frame, for B's main frame and origin, a
  // tab stream.
  assert.deepStrictEqual(out.record, {
    [T.kStreamSourceTypeKey]: 3, [T.kStreamSourceProcessIdKey]: out.source[0],
    [T.kStreamSourceFrameIdKey]: out.source[1], [T.kStreamProcessIdKey]: out.requester[0],
    [T.kStreamFrameIdKey]: out.requester[1], [T.kStreamOriginKey]: 'null', [T.kStreamTypeKey]: 1,
  });
  assert.notStrictEqual(out.source[0], out.requester[0]);
  assert.strictEqual(out.again, true);
  assert.strictEqual(out.unknown, null);
  assert.strictEqual(out.notAPage, argumentError('object'));
  assert.match(out.none, /^TypeError/);
  // A destroyed requester is no page any more.
  assert.deepStrictEqual([out.destroyedFlag, out.destroyed], [true, argumentError('object')]);
});

test('capture sources: windows and screens with thumbnails, icons, display ids; sizes and kinds refused', async () => {
  const out = await scenario('capture');
  const keys = [T.kCaptureSourceNameKey, T.kCaptureSourceIdKey, T.kCaptureSourceThumbnailKey,
    T.kCaptureSourceDisplayIdKey, T.kCaptureSourceAppIconKey];
  // Shown windows, top first, with their window's own media source id;
  // 150 x 150 keeps each window's aspect; the thumbnail is its colour.
  assert.deepStrictEqual(out.windows.map((w) => [w.name, w.id, w.size, w.pixel, w.displayId, w.icon]), [
    ['Blue one', out.mediaIds.blue, { width: 75, height: 150 }, [0, 0, 255, 255], '', { width: 32, height: 32 }],
    ['Red one', out.mediaIds.red, { width: 150, height: 100 }, [255, 0, 0, 255], '', { width: 32, height: 32 }],
  ]);
  assert.ok(out.windows.every((w) => JSON.stringify(w.keys) === JSON.stringify(keys)));
  // Screens: the screen module's display ids, no icon, the screen's aspect.
  assert.deepStrictEqual(out.screens.map((s) => [s.id, s.displayId, s.icon, s.size]),
    [['screen:0:0', out.displays[0], null, { width: 150, height: 84 }]]);
  // 0 x 0: delivered at once without thumbnails, windows then screens.
  assert.deepStrictEqual(out.both.map((s) => [s.id.split(':')[0], s.empty, s.icon]),
    [['window', true, null], ['window', true, null], ['screen', true, null]]);
  assert.deepStrictEqual(out.negative, [true, true]);
  assert.deepStrictEqual(out.none, []);
  // Past what a bitmap can hold: refused at once; kinds spelled exactly.
  assert.strictEqual(out.tooLarge, `RangeError: ${T.kThumbnailSizeRangeError}`);
  assert.deepStrictEqual(out.badTypes, [`TypeError: ${T.kCaptureTypesError}`, `TypeError: ${T.kCaptureTypesError}`]);
  // A kind without a capturer fails the run rather than leaving it open.
  assert.strictEqual(out.noCapturer, `Error: ${T.kCaptureFailedText}`);
  assert.deepStrictEqual(out.many, [1, 1, 1]);
});
