'use strict';
// Tray icons on the real executable: the notification area as the shell
// keeps it (ids, GUIDs, tips, images, balloons, focus, places), the shell's
// callback messages turned into events, hover tracking, a re-made taskbar,
// and context menus that the tray keeps alive.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const { png } = require('./image_files');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const image = path.join(tempDir(), 'icon.png');
fs.writeFileSync(image, png(16, 16, () => [200, 40, 40, 255]));
const scenario = (name, switches = []) => run([...switches, fixture('tray_app'), texts, image, name]);

const error = (text) => `Error: ${text}`;
const mods = (shift, control) => ({
  [T.kEventShiftKey]: shift, [T.kEventControlKey]: control, [T.kEventAltKey]: false,
  [T.kEventMetaKey]: false, [T.kEventTriggeredByKeyboardKey]: true,
});
const none = mods(false, false);
const rect = (x, y, width, height) => ({ x, y, width, height });

test('tray objects: ids, GUIDs, refusals, tips, bounds, destroy', async () => {
  // With logging on: the icons' warnings show.
  const r = await scenario('shape', [`--${T.kEnableLoggingSwitch}`]);
  const out = reportOf(r);
  assert.strictEqual(out.beforeReady, error(T.kTrayBeforeReadyError));
  assert.deepStrictEqual(out.ids, [3, 4, 5]);
  assert.deepStrictEqual(out.idsAfter, [3, 5, 6], 'ids are never used twice');
  assert.deepStrictEqual(out.image, { width: 16, height: 16 });
  assert.strictEqual(out.bracedGuid, 'a6b1c8f2-1234-4abc-9def-0123456789ab');
  assert.strictEqual(out.plainGuid, out.bracedGuid);
  assert.deepStrictEqual(out.guidErrors, Array(6).fill(error(T.kTrayGuidError)));
  assert.match(out.noImage, /^TypeError: /);
  assert.match(out.badImage, /^Error: /);
  assert.strictEqual(out.afterRefusals, 1, 'a refused construction leaves no icon behind');
  assert.strictEqual(out.twinAlive, true);
  assert.ok(r.stderr.includes(T.kTrayDuplicateGuidWarning), r.stderr);
  // 300 units cut to 127; a pair straddling the limit dropped whole.
  assert.deepStrictEqual(out.tips, [[127, 'xx'], [126, 'aa'], [5, 'rt']]);
  assert.strictEqual(out.focused, true);
  assert.deepStrictEqual(out.bounds, rect(100, 1000, 32, 32));
  assert.deepStrictEqual(out.unknownBounds, rect(0, 0, 0, 0));
  assert.deepStrictEqual(out.noops, ['', false]);
  assert.strictEqual(out.destroyed, true);
  assert.deepStrictEqual(out.afterDestroy, Array(8).fill(error(T.kTrayDestroyedError)));
  assert.strictEqual(out.destroyAgain, null);
  assert.strictEqual(out.left, 0);
});

test('tray events: clicks, hover, balloons, a re-made taskbar', async () => {
  const out = reportOf(await scenario('pointer'));
  const bounds = rect(100, 1000, 32, 32);
  // Button releases and unknown ids do nothing; right without a menu is
  // an event.
  assert.deepStrictEqual(out.clicks, [
    ['a', T.kTrayClickEvent, mods(true, true), bounds, { x: 110, y: 1010 }],
    ['a', T.kTrayDoubleClickEvent, none, bounds],
    ['a', T.kTrayRightClickEvent, none, bounds],
    ['a', T.kTrayMiddleClickEvent, none, bounds],
  ]);
  assert.deepStrictEqual(out.enterA, [
    ['a', T.kTrayMouseEnterEvent, none, { x: 110, y: 1010 }],
    ['a', T.kTrayMouseMoveEvent, none, { x: 110, y: 1010 }],
    ['a', T.kTrayMouseMoveEvent, none, { x: 112, y: 1012 }],
  ]);
  assert.deepStrictEqual(out.toB, [
    ['a', T.kTrayMouseLeaveEvent, none, { x: 150, y: 1010 }],
    ['b', T.kTrayMouseEnterEvent, none, { x: 150, y: 1010 }],
    ['b', T.kTrayMouseMoveEvent, none, { x: 150, y: 1010 }],
  ]);
  assert.deepStrictEqual(out.leftB, [['b', T.kTrayMouseLeaveEvent, none, { x: 500, y: 500 }]]);
  assert.strictEqual(out.leftWithin, true);
  assert.deepStrictEqual(out.afterDestroyHovered, [], 'a destroyed icon is not left');
  // Title 63 and text 255 units at most, cut where characters end; flags
  // from the kind and the options; an unknown kind is the custom icon.
  const [badIcon] = out.balloons.splice(5);
  assert.deepStrictEqual(out.balloons, [
    [63, 255, 0x24, false],
    [62, 255, 0x24, false],
    [63, 255, 0x1 | 0x10 | 0x80, false],
    [63, 255, 0x24, true],
    error(T.kTrayBalloonOptionsError),
  ]);
  // An icon that does not load: the image's own error, no balloon.
  assert.match(badIcon, /^Error: /);
  assert.notStrictEqual(badIcon, error(T.kTrayBalloonOptionsError));
  assert.deepStrictEqual(out.shown, Array(4).fill(T.kTrayBalloonShowEvent));
  assert.deepStrictEqual(out.balloonEvents, [
    ['b', T.kTrayBalloonClickEvent, 'event'], ['b', T.kTrayBalloonClosedEvent, 'event'],
  ]);
  assert.strictEqual(out.removed, null);
  assert.deepStrictEqual(out.reAdded, [true, '']);
});

test('tray menus: kept through collections, shown at the cursor, refused, cleared', async () => {
  const out = reportOf(await scenario('menus', ['--js-flags=--expose-gc']));
  assert.deepStrictEqual(out.shown, {
    [T.kTrayMenuAnchorKey]: { x: 111, y: 1011 }, [T.kTrayMenuLabelsKey]: ['Open', 'Quit'],
  });
  assert.deepStrictEqual(out.rightEvents, [], 'a shown menu is no right-click event');
  assert.strictEqual(out.chose, true);
  assert.deepStrictEqual(out.clicked, ['open']);
  assert.strictEqual(out.closed, null);
  assert.strictEqual(out.undefinedMenu, `TypeError: ${T.kTrayContextMenuError}`);
  assert.strictEqual(out.numberMenu, `TypeError: ${T.kTrayContextMenuError}`);
  assert.strictEqual(out.stillShown, true, 'the refused call kept the menu');
  assert.strictEqual(out.afterClose, null);
  assert.deepStrictEqual(out.popups, [[321, 654, 'Other'], [5, 6, 'Open'], [7, 8, 'Other']]);
  assert.match(out.badPoint, /^TypeError: /);
  assert.deepStrictEqual(out.cleared, [null, [T.kTrayRightClickEvent]]);
  assert.strictEqual(out.noMenu, null);
});
