'use strict';
// Find in a page on the real executable: matches of the visible text of the
// document and its subframe (none in script, style, hidden or template
// elements), the active match moving on, back and round, case, the
// selection it makes, one event per request, request ids, the errors of a
// find without text, the three ends of a find, and a page that replaced
// the functions a find would use.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const scenario = async (name, args) =>
  reportOf(await run([fixture('find_spell_app'), texts, name, JSON.stringify(args ?? {})])).result;

test('find: counts, ordinals with wrapping, case, ids, one event each, errors and the ends of a find', async () => {
  const r = await scenario('find');
  // "Apple" and "apple" in the document, one in its frame.
  const steps = [
    // [step, request id, matches, active ordinal]
    ['first', 1, 3, 1],
    ['second', 2, 3, 2],
    ['third', 3, 3, 3],
    ['wrapped', 4, 3, 1],
    ['back', 5, 3, 3],
    ['restart', 6, 3, 1],
    ['matchCase', 7, 2, 1],
    ['none', 8, 0, 0],
    ['afterErrors', 9, 1, 1],
  ];
  for (const [step, id, matches, ordinal] of steps) {
    const got = r[step];
    assert.deepStrictEqual([got.id, got.requestId, got.matches, got.ordinal, got.final], [id, id, matches, ordinal, true], step);
  }
  assert.deepStrictEqual(r.first.keys, [T.kFindRequestIdKey, T.kFindMatchesKey, T.kFindSelectionAreaKey,
    T.kFindActiveMatchOrdinalKey, T.kFindFinalUpdateKey]);
  assert.deepStrictEqual(r.first.area, { [T.kXKey]: 0, [T.kYKey]: 0, [T.kWidthKey]: 0, [T.kHeightKey]: 0 });
  assert.strictEqual(r.firstSelected, 'Apple');
  assert.strictEqual(r.secondSelected, 'apple');
  assert.strictEqual(r.noneSelected, '', 'a find with no match leaves nothing selected');
  assert.deepStrictEqual(r.errors, Array(3).fill(`Error: ${T.kFindEmptyTextError}`));
  assert.strictEqual(r.events, 1, 'the refused requests send nothing; the next request, one event');
  assert.match(r.stopBad, /^TypeError: /);
  assert.strictEqual(r.kept, 'Apple');
  assert.strictEqual(r.cleared, '');
  assert.strictEqual(r.clicks, 1, 'activating a match in a link clicks it');
  assert.deepStrictEqual(r.destroyed, Array(3).fill(`TypeError: ${T.kDestroyedObjectError}`));
});

test('find: a page that replaced indexOf, toLowerCase and push is searched all the same', async () => {
  const r = await scenario('tampered');
  assert.strictEqual(r.tamper, -1, "the page's own indexOf is its replacement");
  assert.deepStrictEqual([r.found.matches, r.found.ordinal], [3, 1]);
});
