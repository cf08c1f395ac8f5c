'use strict';
// The window's menu bar and the application menu on the real executable:
// buttons per top-level item, clicks, empty menus, content-sized and
// frameless windows; and the keys typed into the window through the shim:
// accelerators, a lone Alt, Alt+letter, arrows in the drop-down, auto-hide.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const app = (scenario) => run(['--js-flags=--expose-gc', fixture('menubar_app'), texts, scenario]);
const click = (id, window, keyboard, ctrl = false) => ({ id, window, keyboard, ctrl });

test('window menu: buttons, clicks, empty menus, content size, frameless, the application menu', async () => {
  const r = reportOf(await app('bar'));
  assert.deepStrictEqual(r.labels, ['&File', '&Edit', '&Help']);
  assert.deepStrictEqual(r.mnemonics, ['F', 'E', 'H']);
  assert.deepStrictEqual(r.shown, [true, 25, true]);
  assert.deepStrictEqual(r.accelerators, ['Ctrl+O', 'Ctrl+S', 'Ctrl+Z']);
  assert.strictEqual(r.number, `TypeError: ${T.kInvalidMenuError}`);
  assert.deepStrictEqual(r.afterNumber, r.labels, 'a refused value changes nothing');
  // Help runs at once; File drops down and its first item runs.
  assert.strictEqual(r.openByClick, 0);
  assert.deepStrictEqual(r.clicks, [click(30, 1, true), click(1, 1, false)]);
  assert.strictEqual(r.openAfterClick, null);
  assert.strictEqual(r.emptyBar, null, 'an empty menu shows no bar');
  assert.strictEqual(r.emptyKept, true, 'the window keeps the empty menu');
  assert.strictEqual(r.emptyReleased, true, 'until the menu is removed');
  assert.deepStrictEqual(r.contentSize, [300, 200]);
  assert.strictEqual(r.grownBy, 25);
  assert.strictEqual(r.framelessBar, null);
  assert.deepStrictEqual(r.framelessClicks, [click(1, 3, true, true)], 'accelerators only');
  assert.strictEqual(r.appRefused, `TypeError: ${T.kInvalidMenuError}`);
  assert.strictEqual(r.appBefore, null);
  assert.strictEqual(r.appSame, true);
  assert.deepStrictEqual(r.laterLabels, ['&File', '&Edit', '&Help', '&Window']);
  assert.deepStrictEqual(r.appClicks, [click('1a', 4, true, true)]);
  assert.deepStrictEqual(r.ownLabels, [r.labels, null], "a window's own menu (or none) wins");
  assert.strictEqual(r.laterFrameless, null);
  assert.deepStrictEqual(r.ownAfterReset, r.labels);
  assert.strictEqual(r.error, undefined);
});

test('keys by hook: accelerators, Alt, Alt+letter, arrows, auto-hide, a menu set anew', async () => {
  const r = reportOf(await app('keys'));
  assert.strictEqual(r.error, undefined);
  assert.deepStrictEqual(r.accelerators, [click(1, 1, true, true), click(10, 1, true, true)],
    'the disabled item did not run');
  assert.deepStrictEqual(r.altHeld, [true, true, true], 'underlines while Alt is down');
  assert.deepStrictEqual(r.altFocus, [true, 0, [true, true, true]]);
  assert.deepStrictEqual(r.altLeave, [false, [false, false, false]]);
  assert.strictEqual(r.altF, 0);
  assert.deepStrictEqual(r.altFRan, [click(1, 1, true)]);
  assert.strictEqual(r.altFClosed, null);
  assert.strictEqual(r.switched, 1, 'Right moved to Edit');
  assert.strictEqual(r.escaped, null);
  assert.deepStrictEqual(r.noMenu, [null, false]);
  assert.strictEqual(r.clickedAlt, false, 'a click or a key after Alt: no focus');
  assert.deepStrictEqual(r.autoHide, [true, false]);
  assert.deepStrictEqual(r.altShows, [true, true]);
  assert.strictEqual(r.altHides, false);
  assert.deepStrictEqual(r.altEShows, [true, 1]);
  assert.deepStrictEqual(r.altERan, [click(10, 1, true)]);
  assert.strictEqual(r.hiddenAfterRun, false, 'the auto-hidden bar hides after the command');
  assert.strictEqual(r.blurHides, false);
  assert.deepStrictEqual(r.reset, [[], [[50, 1]]]);
});

test('keys reach the page first: what it handles never reaches the menu', async () => {
  const r = reportOf(await app('page'));
  assert.strictEqual(r.error, undefined);
  assert.deepStrictEqual(r.ran, [1], 'Ctrl+P stayed with the page, Ctrl+O ran');
  assert.deepStrictEqual(r.pageSaw.split(',').filter((k) => k.length === 1), ['p', 'o']);
  assert.strictEqual(r.open, 0, 'Alt+F went on to the bar');
});
