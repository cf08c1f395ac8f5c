'use strict';
// Window members on a fixture application, headless: geometry and its
// events, the user's resizes and moves through the test hooks, states and
// their emulation, parent and modal windows, raw message hooks, and the
// appearance and taskbar members against what the Win32 stand-in holds.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, run } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

let reports;
function scenarios() {
  reports ??= run([`--${T.kEnableLoggingSwitch}`, fixture('window_methods_app'), texts]).then((r) => {
    assert.strictEqual(r.code, 0, r.stderr);
    const all = Object.assign({}, ...r.stdout.split('\n').filter((l) => l.startsWith('{')).map(JSON.parse));
    return Object.assign(all, { stderr: r.stderr });
  });
  return reports;
}

const argumentError = (type) =>
  `TypeError: ${T.kArgumentErrorBeforeIndex}0${T.kArgumentErrorBeforeType}${type}`;

test('geometry: move and resize events, the 2-DIP rule, the minimum size, non-finite values refused', async () => {
  const { geometry } = await scenarios();
  assert.deepStrictEqual(geometry.moveAndResize, [T.kWindowMoveEvent, T.kWindowResizeEvent]);
  assert.deepStrictEqual(geometry.moveOnly, [T.kWindowMoveEvent]);
  assert.deepStrictEqual(geometry.oneDip, []);
  assert.deepStrictEqual(geometry.sizeUnderMinimum, [100, 300]);
  const object = argumentError('object');
  const number = argumentError('number');
  assert.deepStrictEqual(geometry.refused, {
    boundsNaN: object, boundsInfinite: object, contentBoundsNaN: object,
    shapeNaN: argumentError('array'), thumbnailClipNaN: object,
    opacityNaN: number, aspectRatioNaN: number, aspectRatioInfinite: number, progressNaN: number,
  });
  assert.deepStrictEqual(geometry.afterRefused, { events: [], unchanged: true });
});

test('user actions: resize and move steps with their events; refusals, limits, commands', async () => {
  const { userActions: u } = await scenarios();
  const [[willResize, bounds, details]] = u.resize.seen;
  assert.strictEqual(willResize, T.kWindowWillResizeEvent);
  assert.deepStrictEqual(Object.keys(details), [T.kResizeEdgeKey]);
  assert.strictEqual(details[T.kResizeEdgeKey], T.kWindowEdgeNames[7]);
  assert.deepStrictEqual(u.resize.seen.map(([name]) => name), [
    T.kWindowWillResizeEvent, T.kWindowResizeEvent, T.kWindowWillResizeEvent, T.kWindowResizeEvent,
    T.kWindowResizedEvent]);
  assert.deepStrictEqual([bounds[T.kWidthKey], bounds[T.kHeightKey]], [u.resize.size[0] - 10, u.resize.size[1] - 10]);
  // A prevented step keeps the size; no resize notice.
  assert.deepStrictEqual(u.preventedResize.size, u.resize.size);
  assert.ok(!u.preventedResize.seen.includes(T.kWindowResizeEvent), u.preventedResize.seen);
  assert.deepStrictEqual(u.clampedByMaximum, [450, 350]);
  assert.deepStrictEqual(u.move, { seen: [T.kWindowWillMoveEvent, T.kWindowMoveEvent, T.kWindowMovedEvent], position: [40, 30] });
  // A prevented move stays put, the drag still ends; a window that cannot
  // move is only asked.
  assert.deepStrictEqual(u.preventedMove, { seen: [T.kWindowWillMoveEvent, T.kWindowMovedEvent], position: [40, 30] });
  assert.deepStrictEqual(u.notMovable, { seen: [T.kWindowWillMoveEvent], position: [40, 30] });
  assert.strictEqual(u.appCommandAndSessionEnd[0][0], T.kWindowAppCommandEvent);
  assert.strictEqual(typeof u.appCommandAndSessionEnd[0][1], 'string');
  assert.deepStrictEqual(u.appCommandAndSessionEnd[1], [T.kWindowSessionEndEvent]);
});

test('states: events and queries, emulated maximize and full screen undone, always on top', async () => {
  const { states: s } = await scenarios();
  // Queries: minimized, maximized, full screen, visible, normal.
  const table = {
    minimize: [[T.kWindowMinimizeEvent], [true, false, false, false, false]],
    restore: [[T.kWindowRestoreEvent], [false, false, false, true, true]],
    maximize: [[T.kWindowMaximizeEvent], [false, true, false, true, false]],
    unmaximize: [[T.kWindowUnmaximizeEvent], [false, false, false, true, true]],
    maximizeFromMinimized: [[T.kWindowRestoreEvent, T.kWindowMaximizeEvent], [false, true, false, true, false]],
    fullScreenOn: [[T.kWindowEnterFullScreenEvent], [false, false, true, true, false]],
    fullScreenOff: [[T.kWindowLeaveFullScreenEvent], [false, false, false, true, true]],
    notFullScreenable: [[], [false, false, false, true, true]],
  };
  for (const [label, [seen, query]] of Object.entries(table))
    assert.deepStrictEqual(s[label], { seen, query }, label);
  assert.deepStrictEqual(s.transparentMaximize, {
    seen: [T.kWindowMaximizeEvent, T.kWindowUnmaximizeEvent], state: [true, false], grew: true, restored: true });
  assert.deepStrictEqual(s.thinFrameFullScreen, {
    seen: [T.kWindowEnterFullScreenEvent, T.kWindowLeaveFullScreenEvent], state: [false, true], grew: true, restored: true });
  // The same level twice tells once.
  assert.deepStrictEqual(s.alwaysOnTop, {
    seen: [[T.kWindowAlwaysOnTopChangedEvent, true], [T.kWindowAlwaysOnTopChangedEvent, false]], onTop: true, after: false });
});

test('parents: option, modal children, owner cycles refused, cleared and set again, close order', async () => {
  const { parents: p } = await scenarios();
  assert.deepStrictEqual(p.option, { parent: true, children: [true], owner: true });
  assert.deepStrictEqual(p.modal, {
    isModal: true, whileShown: [false, false], afterHide: [true, true], reparent: `Error: ${T.kModalParentError}`,
  });
  const refused = `Error: ${T.kInvalidParentError}`;
  assert.deepStrictEqual(p.refused, { self: refused, descendant: refused, notAWindow: refused, unchanged: true });
  assert.deepStrictEqual(p.cleared, { parent: null, owner: 0, children: 0 });
  assert.deepStrictEqual(p.reparented, { parent: true, owner: true, children: 3 });
  assert.deepStrictEqual(p.closeOrder, ['child', 'parent']);
});

test('message hooks: the latest callback gets both parameters as 8-byte buffers; unhooking', async () => {
  const { messageHooks: h } = await scenarios();
  assert.deepStrictEqual(h, {
    answer: true,
    got: [[8, '0700000000000000', 8, '0500000000010000']],
    hooked: [true, false],
    afterUnhook: [false, false],
    afterUnhookAll: [false, false],
  });
});

// Windows numbers the stand-in reports: TBPF_ progress states, DWM backdrop
// types and border colours.
const TBPF = { none: 0, indeterminate: 1, normal: 2, error: 4, paused: 8 };
const BACKDROP_NONE = 0;
const BACKDROP_MICA = 2;
const BORDER_DEFAULT = 0xffffffff;
const BORDER_NONE = 0xfffffffe;
const ARGB = (rgb) => (0xff000000 + rgb);

test('appearance and taskbar: opacity, tabs, progress, thumbnails, app details, icons, overlay, materials', async () => {
  const { appearance: a, stderr } = await scenarios();
  assert.deepStrictEqual(a.centred, [true, true]);
  assert.strictEqual(a.opacity, 1);
  assert.deepStrictEqual(a.tabs, { skipped: false, unfocusable: false });
  // Mode texts compare exactly: another case is the normal bar.
  assert.deepStrictEqual(a.progressStates, {
    [T.kProgressModeNone]: TBPF.none, [T.kProgressModeIndeterminate]: TBPF.indeterminate,
    [T.kProgressModeError]: TBPF.error, [T.kProgressModePaused]: TBPF.paused,
    Paused: TBPF.normal, undefined: TBPF.normal,
  });
  assert.deepStrictEqual(a.thumbar, { withoutIcon: argumentError('array'), unknownFlag: false, accepted: true });
  assert.deepStrictEqual(a.clip, { set: true, zeroWidth: null });
  // Property ids of the application-user-model keys: 5 the application id,
  // 3 the relaunch icon, 2 the command, 4 its display name.
  const opened = T.kNativePropertyStoreOpenedKey;
  assert.deepStrictEqual(a.appDetails, {
    before: null,
    empty: { [opened]: 1 },
    full: { [opened]: 2, 5: 'Maker.App', 3: 'C:\\app.exe,3', 2: 'app.exe --again', 4: 'Again' },
  });
  assert.deepStrictEqual(a.icon, {
    // Until given one, a window shows the program's own icon at the default
    // size; then the image's own 4-pixel bitmap (the system scales it).
    before: [32, 32], fromPath: [4, 4], number: `Error: ${T.kImageValueTypeError}`,
    optionFive: { made: true, icons: [32, 32] },
  });
  assert.ok(stderr.includes(T.kImageValueTypeError), stderr);
  // [overlay colour, symbol colour, the caption buttons' background]
  const green = ARGB(0x00ff00);
  assert.deepStrictEqual(a.overlay, {
    withoutOverlay: `Error: ${T.kNoTitleBarOverlayError}`,
    both: [null, [green, ARGB(0x0000ff), green]],
    badFirst: [`Error: ${T.kOverlayColorError}`, [green, ARGB(0x0000ff), green]],
    // The first colour is kept; the buttons are not redone.
    badSecond: [`Error: ${T.kOverlaySymbolColorError}`, [ARGB(0x112233), ARGB(0x0000ff), green]],
  });
  assert.deepStrictEqual(a.materials, {
    '22H2': { initial: [BACKDROP_NONE, BORDER_DEFAULT], after: [BACKDROP_NONE, BORDER_DEFAULT] },
    '23H2': { initial: [BACKDROP_NONE, BORDER_DEFAULT], after: [BACKDROP_MICA, BORDER_NONE] },
  });
  const point = (x, y) => ({ [T.kXKey]: x, [T.kYKey]: y });
  assert.strictEqual(a.contextMenu.allowed.length, 2);
  assert.deepStrictEqual(a.contextMenu.allowed[0], point(10, 20));
  assert.deepStrictEqual(a.contextMenu.prevented, [point(10, 20)]);
});
