'use strict';
// The view object on a fixture application: construction and members,
// the child list (insert, append, reorder, move between parents, cycles
// refused), bounds with their event, and layouts by flex options or by a
// script function.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, run } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

// One run of the fixture serves every test: its reports by scenario.
let reports;
function scenarios() {
  reports ??= run(['--js-flags=--expose-gc', fixture('view_app'), texts]).then((r) => {
    assert.strictEqual(r.code, 0, r.stderr);
    return Object.assign({}, ...r.stdout.split('\n').filter((l) => l.startsWith('{')).map(JSON.parse));
  });
  return reports;
}

const argumentError = (type) =>
  `TypeError: ${T.kArgumentErrorBeforeIndex}0${T.kArgumentErrorBeforeType}${type}`;
const rect = (x, y, width, height) =>
  ({ [T.kXKey]: x, [T.kYKey]: y, [T.kWidthKey]: width, [T.kHeightKey]: height });

test('the constructor: members in binding order, an emitter, refused without new', async () => {
  const { shape } = await scenarios();
  assert.deepStrictEqual(shape, {
    proto: [T.kAddChildViewMember, T.kRemoveChildViewMember, T.kChildrenMember, T.kSetBoundsMember,
      T.kGetBoundsMember, T.kSetBackgroundColorMember, T.kSetLayoutMember, T.kSetVisibleMember],
    className: T.kViewClassName,
    emitter: true,
    plainCall: `Error: ${T.kConstructWithoutNewError}`,
  });
});

test('child list: insert, append, past the end, reorder, move, remove; cycles refused', async () => {
  const { children } = await scenarios();
  const cycle = `Error: ${T.kViewCycleError}`;
  assert.deepStrictEqual(children, {
    insert: ['c', 'a', 'b'],
    append: ['c', 'a', 'b', 'd'],
    pastEnd: ['c', 'a', 'b', 'd', 'e'],
    reorderFirst: ['e', 'c', 'a', 'b', 'd'],
    reorderLast: ['c', 'a', 'b', 'd', 'e'],
    notAnIndex: ['c', 'b', 'd', 'e', 'a'],
    moved: { p: ['c', 'd', 'e', 'a'], q: ['b'] },
    removeNonChild: ['c', 'd', 'e', 'a'],
    removed: ['d', 'e', 'a'],
    refused: { self: cycle, parent: cycle, grandparent: cycle, notAView: argumentError('object') },
    afterRefused: { p: ['d', 'e', 'a'], a: ['q'], q: ['b'], b: [] },
  });
});

test('bounds: set and read back, one event per change, non-finite members refused', async () => {
  const { boundsAndEvents } = await scenarios();
  const refused = argumentError('object');
  assert.deepStrictEqual(boundsAndEvents, {
    set: rect(1, 2, 30, 40),
    events: 2,
    refused: { nan: refused, infinity: refused, missing: refused },
    afterRefused: rect(5, 2, 30, 40),
    eventsAfterRefused: 2,
  });
});

test('flex layout from options: defaults, interior margin, orientation texts', async () => {
  const { layouts } = await scenarios();
  const both = (r) => ({ a: r, b: r, children: ['a', 'b'] });
  // Children have no preferred size: the default cross-axis stretch shows
  // the orientation.
  assert.deepStrictEqual(layouts.flexDefault, both(rect(0, 0, 0, 50)));
  assert.deepStrictEqual(layouts.flexMargin, both(rect(10, 5, 0, 40)));
  assert.deepStrictEqual(layouts.flexVertical, both(rect(10, 5, 80, 0)), 'capitals accepted');
  assert.deepStrictEqual(layouts.flexUnknownText, both(rect(10, 5, 0, 40)));
  // A value of the wrong type is skipped; the start alignment still applies.
  assert.deepStrictEqual(layouts.flexWrongType, both(rect(0, 0, 0, 0)));
  assert.strictEqual(layouts.notAnObject, argumentError('string'));
});

test('script layout: the function beats flex options; failures leave children unmoved', async () => {
  const { layouts } = await scenarios();
  assert.deepStrictEqual(layouts.functionBeatsFlex,
    { a: rect(10, 20, 30, 5), b: rect(40, 20, 30, 5), children: ['a', 'b'] });
  assert.deepStrictEqual(layouts.functionArgument, { [T.kWidthKey]: 100, [T.kHeightKey]: 50 });
  const unmoved = { a: rect(0, 0, 7, 7), b: rect(1, 1, 7, 7), children: ['a', 'b'] };
  for (const [name, result] of Object.entries(layouts.unmoved)) {
    assert.deepStrictEqual(result, unmoved, name);
  }
  // The throwing function's error reaches the process like any callback's.
  assert.deepStrictEqual(layouts.uncaught, ['layout failed']);
  // Entries naming views that are not (or no longer) children are skipped.
  assert.deepStrictEqual(layouts.nonChild, { ...unmoved, b: rect(9, 9, 9, 9) });
  assert.deepStrictEqual(layouts.stranger, rect(0, 0, 0, 0));
  assert.deepStrictEqual(layouts.replacedDuringPass,
    { a: rect(0, 0, 7, 7), b: rect(9, 9, 9, 9), children: ['b'] });
  // Replaced while a parent measures it: the answer given still counts.
  assert.strictEqual(layouts.replacedWhileMeasured.calls, 1);
  assert.strictEqual(layouts.replacedWhileMeasured.inner[T.kWidthKey], 30);
});

test('a child view lives as long as it is a child', async () => {
  const { collected } = await scenarios();
  assert.deepStrictEqual(collected, { tags: ['kept'] });
});
