'use strict';
// Top-level windows made from script, headless: the module and its member
// table, construction and showing, closing with and without refusal, the
// events a user's actions bring, and the memory windows leave behind.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

async function scenario(name) {
  const r = await run([fixture('window_app'), texts, name]);
  assert.strictEqual(r.code, 0, r.stderr);
  const line = r.stdout.split('\n').find((l) => l.startsWith('{'));
  assert.ok(line, r.stdout + r.stderr);
  return JSON.parse(line)[name];
}

const rect = (x, y, width, height) =>
  ({ [T.kXKey]: x, [T.kYKey]: y, [T.kWidthKey]: width, [T.kHeightKey]: height });

// The name lengths of the 115 members in binding order.
const LENGTHS = [14, 5, 5, 4, 9, 4, 12, 4, 9, 9, 10, 8, 10, 11, 8, 7, 11, 13, 12, 9, 9, 8, 15, 7,
  7, 16, 16, 14, 14, 14, 14, 14, 14, 14, 9, 7, 12, 11, 10, 9, 14, 13, 14, 13, 17, 16, 11, 10, 14,
  13, 6, 11, 11, 8, 8, 15, 10, 14, 19, 18, 8, 7, 12, 18, 18, 12, 9, 10, 10, 8, 22, 22, 17, 16, 20,
  20, 12, 11, 7, 10, 15, 16, 21, 14, 14, 25, 24, 11, 21, 17, 20, 22, 18, 17, 20, 16, 14, 11, 16,
  14, 11, 15, 15, 7, 17, 7, 17, 21, 19, 23, 16, 19, 13, 18, 2];

test('module: the member table, construction rules, ids and lookups', async () => {
  const m = await scenario('module');
  const names = T.kTopLevelWindowMemberNames;
  assert.deepStrictEqual(m.shape,
    [[T.kDestroyMethodName, 'method'], [T.kIsDestroyedMethodName, 'method'],
      ...names.map((n, i) => [n, T.kTopLevelWindowMemberKinds[i]])]);
  assert.deepStrictEqual(names.map((n) => n.length), LENGTHS);
  const kinds = T.kTopLevelWindowMemberKinds;
  assert.deepStrictEqual([kinds.indexOf('property'), kinds.lastIndexOf('property'),
    kinds.indexOf('readonly'), kinds.filter((k) => k === 'method').length], [55, 100, 114, 112]);
  // Names that are the same text as an event or another object's member.
  const at = (n) => names[n - 1];
  assert.deepStrictEqual([at(2), at(3), at(4), at(6), at(8), at(12), at(13), at(15), at(16)],
    [T.kWindowCloseEvent, T.kWindowFocusEvent, T.kWindowBlurEvent, T.kWindowShowEvent,
      T.kWindowHideEvent, T.kWindowMaximizeEvent, T.kWindowUnmaximizeEvent,
      T.kWindowMinimizeEvent, T.kWindowRestoreEvent]);
  assert.deepStrictEqual([at(20), at(21), at(64)],
    [T.kSetBoundsMember, T.kGetBoundsMember, T.kSetBackgroundColorMember]);
  assert.strictEqual(at(115), T.kIdKey);
  assert.strictEqual(T.kTopLevelWindowExportKey.length, 10);

  assert.deepStrictEqual(m, {
    ...m,
    before: 0,
    plainCall: `Error: ${T.kConstructWithoutNewError}`,
    ids: [1, 2],
    all: [1, 2],
    found: true,
    afterDestroy: { lookup: null, all: 1 },
    text: `TypeError: ${T.kArgumentErrorBeforeIndex}0${T.kArgumentErrorBeforeType}string`,
    unknown: null,
  });
  // A non-object argument gives the defaults: 800 x 600, the application's name.
  // Headless, the window keeps Windows' frame around its content.
  assert.deepStrictEqual(m.defaults,
    { size: [800, 600], content: [784, 561], title: 'window-fixture', emitter: 'function' });
});

test('show: hidden until shown, then show at once and focus after the task', async () => {
  assert.deepStrictEqual(await scenario('show'), {
    visibleBefore: false,
    visible: true,
    sync: [T.kWindowShowEvent],
    later: [T.kWindowShowEvent, T.kWindowFocusEvent],
    size: [400, 300],
    title: 'window-fixture',
  });
});

test('close: a refusal keeps the window and abandons the quit; a closed window raises', async () => {
  const c = await scenario('close');
  assert.strictEqual(c.stillOpen, true);
  assert.deepStrictEqual(c.afterClose, { destroyed: true, lookup: null, raising: 115, members: 115 });
  const { kWindowCloseEvent: close, kWindowClosedEvent: closed, kAllWindowsClosedEvent: all } = T;
  assert.deepStrictEqual(c.log, [
    `kept:${close}`, // refused: no quit follows
    `kept:${close}`, `kept:${closed}`, all,
    `destroyed:${closed}`, all, // destroyed without being asked
    `a:${close}`, `a:${closed}`, `b:${close}`, `b:${closed}`, all,
  ]);
});

test('events of a user resize, move, context menu, app command and session end', async () => {
  const e = await scenario('events');
  const edge = { [T.kResizeEdgeKey]: T.kWindowEdgeNames[1] };
  assert.deepStrictEqual(e.log, [
    [T.kWindowWillResizeEvent, rect(100, 100, 410, 300), edge], T.kWindowResizeEvent,
    [T.kWindowWillResizeEvent, rect(100, 100, 420, 300), edge], T.kWindowResizeEvent,
    T.kWindowResizedEvent,
    // Refused: the size stays, the drag still ends.
    [T.kWindowWillResizeEvent, rect(100, 100, 470, 300), edge], T.kWindowResizedEvent,
    [T.kWindowWillMoveEvent, rect(105, 100, 420, 300)], T.kWindowMoveEvent, T.kWindowMovedEvent,
    [T.kWindowSystemContextMenuEvent, { [T.kXKey]: 116, [T.kYKey]: 135 }],
    [T.kWindowAppCommandEvent, T.kAppCommandNames[0]],
    T.kWindowSessionEndEvent,
    // The focus posted by the activation never arrives after the close.
    T.kWindowClosedEvent,
  ]);
  assert.deepStrictEqual(e.resized, [420, 400]);
  assert.strictEqual(e.kept, true);
});

// 2,000 windows made and let go keep the process within 5 MB of where 200
// left it. The optimizing compiler stays off: its code and work space,
// taken as the loop warms up, are not the windows'.
test('cycles: windows made and let go leave no memory behind',
  { skip: process.env.BRIVANEL_SANITIZED ? 'sizes are not comparable under the sanitizers' : false },
  async () => {
    const r = await run(['--js-flags=--expose-gc --no-opt', fixture('window_app'), texts, 'cycles'],
      { timeoutMs: 120000 });
    const { cycles: { marks: [after200, after2000], left } } = reportOf(r);
    assert.strictEqual(left, 0);
    const grown = after2000 - after200;
    assert.ok(grown < 5 * 1024 * 1024, `grew ${(grown / 1024).toFixed(0)} KB from 200 to 2,000 windows`);
  });
