'use strict';
// The application's jump list and user tasks, end to end on the shell's
// stand-in: the setter's conversions and result texts, what the shell
// keeps (read through the test hooks), the settings, a list that outlives
// its process, and the user tasks.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const app = fixture('jump_list_app');
const id = 'Brivanel.JumpListTest';

function runScenario(scenario, parameter, env) {
  return run([app, texts, scenario, JSON.stringify(parameter)],
    { env: { XDG_CONFIG_HOME: env ?? tempDir('brivanel-jump-config-') } });
}

const KIND = T.kJumpKindKey;
const task = (title, extra = {}) =>
  ({ [KIND]: T.kJumpEntryTaskKind, [T.kJumpProgramKey]: '/usr/bin/app', [T.kJumpTitleKey]: title, ...extra });
const file = (p) => ({ [KIND]: T.kJumpEntryFileKind, [T.kJumpFilePathKey]: p });
const separator = { [KIND]: T.kJumpEntrySeparatorKind };
const custom = (name, items) => ({ [T.kJumpCategoryNameKey]: name, [T.kJumpCategoryItemsKey]: items });
const tasks = (items) => ({ [T.kJumpCategoryItemsKey]: items });

// What the hooks report of the committed list.
const H = (kind, extra = {}) => ({ [T.kJumpHookKindKey]: kind, ...extra });
const link = (title, extra = {}) => H(T.kJumpHookLinkKind, {
  [T.kJumpHookPathKey]: '/usr/bin/app', [T.kJumpHookArgumentsKey]: '', [T.kJumpHookTitleKey]: title,
  [T.kJumpHookDescriptionKey]: '', [T.kJumpHookWorkingDirectoryKey]: '', [T.kJumpHookIconPathKey]: '',
  [T.kJumpHookIconIndexKey]: 0, ...extra });
const item = (p) => H(T.kJumpHookItemKind, { [T.kJumpHookPathKey]: p });
const taskSection = (items) => H(T.kJumpHookTasksSection, { [T.kJumpHookItemsKey]: items });
const customSection = (name, items) =>
  H(T.kJumpHookCustomSection, { [T.kJumpHookNameKey]: name, [T.kJumpHookItemsKey]: items });
const knownSection = (n) => H(T.kJumpHookKnownSection, { [T.kJumpHookKnownKey]: n, [T.kJumpHookItemsKey]: [] });

const typeError = `TypeError: ${T.kJumpListValueError}`;

function docs() {
  const dir = tempDir('brivanel-jump-docs-');
  const make = (name) => {
    const p = path.join(dir, name);
    fs.writeFileSync(p, name);
    return p;
  };
  return { doc: make('notes.jld'), cmd: make('plan.jlc'), other: make('photo.unregistered'),
    missing: path.join(dir, 'gone.jld') };
}

test('the jump list setter converts categories, answers result texts and keeps what it committed', async () => {
  const { doc, cmd, other, missing } = docs();
  const first = [tasks([task('First')])];
  const firstSection = [taskSection([link('First')])];
  // [what, case, expected answer (text) or error, expected committed list]
  const table = [
    ['items only: the tasks', { value: first }, T.kJumpListOkText, firstSection],
    ['a name: a custom category (both ways of owning a type)',
      { value: [custom('Docs', [file(doc), file(cmd)])] }, T.kJumpListOkText,
      [customSection('Docs', [item(doc), item(cmd)])]],
    ['an empty name fails whole', { value: [tasks([task('x')]), custom('', [file(doc)])] },
      typeError, null],
    ['known kinds need no items',
      { value: [{ [KIND]: T.kJumpCategoryFrequentKind }, { [KIND]: T.kJumpCategoryRecentKind,
        [T.kJumpCategoryItemsKey]: 5 }] },
      T.kJumpListOkText, [knownSection(1), knownSection(2)]],
    ['a kind not in the table is no kind', { value: [{ [KIND]: 'Custom', ...tasks([task('t')]) }] },
      T.kJumpListOkText, [taskSection([link('t')])]],
    ['item kinds are case-sensitive', { value: [tasks([{ ...task('t'), [KIND]: 'Task' }])] },
      typeError, null],
    ['an icon path without an index fails', { value: [tasks([task('t', { [T.kJumpIconPathKey]: '/i.ico' })])] },
      typeError, null],
    ['an index without an icon path is not read; arguments of the wrong type are empty',
      { value: [tasks([task('t', { [T.kJumpIconIndexKey]: 4, [T.kJumpArgumentsKey]: 7,
        [T.kJumpWorkingDirectoryKey]: '/w', [T.kJumpDescriptionKey]: 'd' })])] },
      T.kJumpListOkText,
      [taskSection([link('t', { [T.kJumpHookWorkingDirectoryKey]: '/w', [T.kJumpHookDescriptionKey]: 'd' })])]],
    ['a category without items fails', { value: [custom('Docs')] }, typeError, null],
    ['neither null nor an array', { value: {} }, typeError, null],
    ['undefined', { undefined: true }, typeError, null],
    ['a throwing getter reaches the caller', { throwing: true }, 'Error: items getter', null],
    ['a separator between tasks', { value: [tasks([task('a'), separator, task('b')])] },
      T.kJumpListOkText, [taskSection([link('a'), H(T.kJumpHookSeparatorKind), link('b')])]],
    ['a separator in a custom category', { value: [custom('Docs', [file(doc), separator])] },
      T.kJumpListSeparatorErrorText, [customSection('Docs', [item(doc)])]],
    // A null path converts (empty), and an item that cannot be added is
    // no success even when it was the only one.
    ['only a file that is missing, or has no path',
      { value: [custom('Docs', [file(missing)]), custom('More', [file(null)])] },
      T.kJumpListErrorText, []],
    ['a type not the application\'s; later tasks are kept',
      { value: [custom('Photos', [file(other)]), tasks([task('kept')])] },
      T.kJumpListFileTypeErrorText, [taskSection([link('kept')])]],
    ['custom categories turned off',
      { value: [custom('Docs', [file(doc)])], state: { customOff: true } },
      T.kJumpListAccessDeniedErrorText, []],
    ['an empty list', { value: [] }, T.kJumpListOkText, []],
    ['before it: a list to keep', { value: first }, T.kJumpListOkText, firstSection],
    ['the list cannot begin', { value: [tasks([task('no')])], state: { failure: T.kJumpHookFailureBegin } },
      T.kJumpListErrorText, firstSection],
    ['the list cannot be committed',
      { value: [tasks([task('no')])], state: { failure: T.kJumpHookFailureCommit } },
      T.kJumpListErrorText, firstSection],
    ['null deletes it', { value: null }, T.kJumpListOkText, null],
  ];
  const out = reportOf(await runScenario('set', { id, cases: table.map(([, c]) => c) })).results;
  let committed = null;
  table.forEach(([what, , expected, list], i) => {
    const r = out[i];
    if (expected.includes(': ')) {
      assert.strictEqual(r.error, expected, `${what}: ${JSON.stringify(r)}`);
      // Nothing was written: the list before stays.
      assert.deepStrictEqual(r.committed, committed, what);
    } else {
      assert.strictEqual(r.error, null, what);
      assert.strictEqual(r.returned, expected, what);
      assert.deepStrictEqual(r.committed, list, what);
      committed = list;
    }
  });
  assert.strictEqual(T.kJumpListValueError.length, 47);
});

test('the settings report slots and removed items, 10 and none when the list cannot begin', async () => {
  const removed = [
    H(T.kJumpHookItemKind, { [T.kJumpHookPathKey]: '/gone/removed.jld' }),
    link('Removed', { [T.kJumpHookArgumentsKey]: '--x', [T.kJumpHookDescriptionKey]: 'd',
      [T.kJumpHookWorkingDirectoryKey]: '/w', [T.kJumpHookIconPathKey]: '/i.ico', [T.kJumpHookIconIndexKey]: 2 }),
    // A link without a title.
    H(T.kJumpHookLinkKind, { [T.kJumpHookPathKey]: '/usr/bin/other' }),
  ];
  const read = reportOf(await runScenario('settings', { id, slots: 7, removed }));
  const entry = (program, title, extra = {}) => ({
    [KIND]: T.kJumpEntryTaskKind, [T.kJumpProgramKey]: program, [T.kJumpArgumentsKey]: '',
    [T.kJumpTitleKey]: title, [T.kJumpIconPathKey]: '', [T.kJumpIconIndexKey]: 0,
    [T.kJumpDescriptionKey]: '', [T.kJumpWorkingDirectoryKey]: '', ...extra });
  assert.deepStrictEqual(read.settings, {
    [T.kJumpMinItemsKey]: 7,
    [T.kJumpRemovedItemsKey]: [
      { [KIND]: T.kJumpEntryFileKind, [T.kJumpFilePathKey]: '/gone/removed.jld' },
      entry('/usr/bin/app', 'Removed', { [T.kJumpArgumentsKey]: '--x', [T.kJumpIconPathKey]: '/i.ico',
        [T.kJumpIconIndexKey]: 2, [T.kJumpDescriptionKey]: 'd', [T.kJumpWorkingDirectoryKey]: '/w' }),
      entry('/usr/bin/other', ''),
    ],
  });
  // Only read: nothing committed.
  assert.strictEqual(read.committed, null);
  for (const failure of [T.kJumpHookFailureBegin, T.kJumpHookFailureCreate]) {
    const failed = reportOf(await runScenario('settings', { id, slots: 7, removed, failure }));
    assert.deepStrictEqual(failed.settings,
      { [T.kJumpMinItemsKey]: T.kJumpListDefaultMinItems, [T.kJumpRemovedItemsKey]: [] }, failure);
  }
});

test('a committed list survives a restart, kept whole in the user-data folder', async () => {
  const config = tempDir('brivanel-jump-config-');
  const { doc } = docs();
  const list = [custom('Docs', [file(doc)]), tasks([task('Ünïcode ✓', { [T.kJumpArgumentsKey]: '--a "b c"' })])];
  const set = reportOf(await runScenario('set', { id, cases: [{ value: list }] }, config)).results;
  assert.strictEqual(set[0].returned, T.kJumpListOkText);
  const again = reportOf(await runScenario('committed', { id }, config));
  assert.deepStrictEqual(again.committed, set[0].committed);
  assert.deepStrictEqual(again.committed[1], taskSection([link('Ünïcode ✓', { [T.kJumpHookArgumentsKey]: '--a "b c"' })]));
  // One file (and its lock), no temporary one beside it; another
  // application's id has none.
  const found = [];
  const walk = (d) => fs.readdirSync(d, { withFileTypes: true }).forEach((e) =>
    (e.isDirectory() ? walk(path.join(d, e.name)) : found.push(e.name)));
  walk(config);
  assert.deepStrictEqual(found.filter((n) => n.startsWith('JumpLists')).sort(),
    ['JumpLists.json', 'JumpLists.json.lock']);
  assert.strictEqual(reportOf(await runScenario('committed', { id: 'Other.App' }, config)).committed, null);
  // Deleting it in a third run leaves nothing for a fourth.
  reportOf(await runScenario('set', { id, cases: [{ value: null }] }, config));
  assert.strictEqual(reportOf(await runScenario('committed', { id }, config)).committed, null);
});

test('user tasks: converted whole, true only when every task was added and committed', async () => {
  const userTask = (title, extra = {}) => ({ [T.kJumpProgramKey]: '/usr/bin/app', [T.kJumpTitleKey]: title, ...extra });
  const generic = /^TypeError: /;
  const table = [
    ['an empty list', { value: [] }, true, []],
    ['every field', { value: [userTask('All', { [T.kUserTaskArgumentsKey]: '--all', [T.kJumpDescriptionKey]: 'd',
      [T.kJumpWorkingDirectoryKey]: '/w', [T.kJumpIconPathKey]: '/i.ico', [T.kJumpIconIndexKey]: 3 })] }, true,
    [taskSection([link('All', { [T.kJumpHookArgumentsKey]: '--all', [T.kJumpHookDescriptionKey]: 'd',
      [T.kJumpHookWorkingDirectoryKey]: '/w', [T.kJumpHookIconPathKey]: '/i.ico', [T.kJumpHookIconIndexKey]: 3 })])]],
    ['no title', { value: [userTask('a'), { [T.kJumpProgramKey]: '/usr/bin/app' }] }, generic, null],
    ['a title that is no string', { value: [userTask(5)] }, generic, null],
    ['an icon path without an index', { value: [userTask('a', { [T.kJumpIconPathKey]: '/i.ico' })] }, generic, null],
    ['no array', { value: userTask('a') }, generic, null],
    ['nothing', { none: true }, generic, null],
    ['an index without a path is ignored, arguments of the wrong type are empty',
      { value: [userTask('b', { [T.kJumpIconIndexKey]: 9, [T.kUserTaskArgumentsKey]: 1 })] }, true,
      [taskSection([link('b')])]],
    // A dropped task is no success; the others are committed.
    ['a description past the longest',
      { value: [userTask('kept'), userTask('dropped', { [T.kJumpDescriptionKey]: 'x'.repeat(261) })] },
      false, [taskSection([link('kept')])]],
    ['the list cannot begin', { value: [userTask('no')], state: { failure: T.kJumpHookFailureBegin } },
      false, [taskSection([link('kept')])]],
    ['the list cannot be committed', { value: [userTask('no')], state: { failure: T.kJumpHookFailureCommit } },
      false, [taskSection([link('kept')])]],
  ];
  const out = reportOf(await runScenario('tasks', { id, cases: table.map(([, c]) => c) })).results;
  let committed = null;
  table.forEach(([what, , expected, list], i) => {
    const r = out[i];
    if (expected instanceof RegExp) {
      assert.match(String(r.error), expected, what);
      assert.deepStrictEqual(r.committed, committed, what);
      return;
    }
    assert.strictEqual(r.error, null, what);
    assert.strictEqual(r.returned, expected, what);
    assert.deepStrictEqual(r.committed, list, what);
    committed = list;
  });
});
