'use strict';
// Menus from script on the real executable: items answered by command id,
// radio groups and check items chosen through the popup as a user would,
// handlers with their item, window and flags, and popups over windows with
// their anchors, events, lifetimes and closed callbacks.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const [NORMAL, CHECKBOX, RADIO, SEPARATOR, , SUBMENU] = T.kItemTypeNames;
const flags = (ctrl, keyboard) => ({
  [T.kEventShiftKey]: false, [T.kEventControlKey]: ctrl, [T.kEventAltKey]: false,
  [T.kEventMetaKey]: false, [T.kEventTriggeredByKeyboardKey]: keyboard,
});
const argumentError = (index, type) =>
  `TypeError: ${T.kArgumentErrorBeforeIndex}${index}${T.kArgumentErrorBeforeType}${type}`;

test('script menus: radio groups, check items, handlers, accelerators, refusals', async () => {
  const r = reportOf(await run([fixture('menu_app'), texts, 'script']));
  assert.deepStrictEqual(r.accelerators, ['Ctrl+Shift+Z', '']);
  assert.deepStrictEqual(r.items, [
    ['&Open', NORMAL, 'Ctrl+Shift+Z'], ['Wrap', CHECKBOX, ''], ['Radio 3', RADIO, ''],
    ['Radio 4', RADIO, ''], ['Radio 5', RADIO, ''], ['', SEPARATOR, ''], ['&More', SUBMENU, ''],
  ]);
  // The second radio item checked: the first and third of its group are
  // not; the check item toggles each time it is chosen.
  assert.deepStrictEqual(r.before, [false, false, true, false, false, false, false]);
  assert.deepStrictEqual(r.afterRadio, [false, false, false, true, false, false, false]);
  assert.deepStrictEqual(r.afterCheck, [false, true, false, true, false, false, false]);
  assert.deepStrictEqual(r.afterUncheck, [false, false, false, true, false, false, false]);
  // Clicks, a mnemonic and Enter into the submenu (whose handler sees the
  // window its root menu popped up over), a Ctrl+click.
  assert.deepStrictEqual(r.clicks, [
    { id: 2, window: 1, flags: flags(false, false) },
    { id: 2, window: 1, flags: flags(false, false) },
    { id: 10, window: 1, flags: flags(false, true) },
    { id: 1, window: 1, flags: flags(true, true) },
    { id: 2, window: 1, flags: flags(false, false) },
  ]);
  assert.deepStrictEqual(r.uncaught, ['handler failed']);
  assert.strictEqual(r.afterThrow, true, 'the menu kept working after the throw');
  assert.deepStrictEqual(r.badEntries, [
    argumentError(1, 'string'), argumentError(3, 'object'),
    `RangeError: ${T.kMenuIndexRangeError}`, `TypeError: ${T.kMenuCycleError}`,
  ]);
  assert.deepStrictEqual(r.counts, [0, 7], 'nothing was built by a refused call');
  assert.strictEqual(r.noRecord, true);
});

test('popups: anchors, events with collections between, callbacks once, replacement, close all', async () => {
  const r = reportOf(await run(['--js-flags=--expose-gc', fixture('menu_app'), texts, 'popup']));
  const [cx, cy] = r.content;
  assert.deepStrictEqual(r.atPoint, [[1, cx + 10, cy + 20]], 'from the content origin');
  assert.deepStrictEqual(r.atCursor, [[1, 333, 222]], 'one coordinate of -1 is enough');
  assert.deepStrictEqual(r.keptRuns, ['Kept']);
  assert.strictEqual(r.sourceType, T.kMenuSourceNames.indexOf(T.kMenuSourceNames[2]));
  assert.deepStrictEqual(r.log, [T.kMenuWillShowEvent, T.kMenuWillCloseEvent, 'click', ['callback', 0]]);
  assert.deepStrictEqual(r.replaced, { calls: ['first'], runs: [[1, cx + 2, cy + 2]] });
  assert.strictEqual(r.both, 2);
  assert.deepStrictEqual(r.afterCloseAll, { calls: ['first', 'second', 'other'], runs: 0 });
  assert.deepStrictEqual(r.closedUnder, [1, 0], 'closed with its window, the callback once');
  assert.deepStrictEqual([r.destroyed, r.destroyedRuns, r.destroyedCalled], [null, 0, false]);
  assert.strictEqual(r.notWindow, argumentError(0, 'object'));
  assert.strictEqual(r.notFunction, argumentError(5, 'number'));
});
