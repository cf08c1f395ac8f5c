'use strict';
// A page's alert, confirm and prompt reach the application as the page's
// dialog event and return its answer; without a listener they answer at
// once; a navigation voids a waiting dialog.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

async function scenario(name) {
  const dir = tempDir();
  const r = await run([fixture('page_delegate_app'), texts, name],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir } });
  const report = reportOf(r);
  return report.result;
}

test('dialog details and answers: the first answer counts, a later one is ignored', async () => {
  const r = await scenario('dialogs');
  const keys = [T.kDialogFrameKey, T.kDialogTypeKey, T.kDialogMessageKey, T.kDialogDefaultTextKey];
  assert.deepStrictEqual(r.seen, [
    { keys, frameIsObject: true, type: T.kDialogTypeAlert, message: 'hello', defaultText: '' },
    { keys, frameIsObject: true, type: T.kDialogTypeConfirm, message: 'sure?', defaultText: '' },
    { keys, frameIsObject: true, type: T.kDialogTypePrompt, message: 'name?', defaultText: 'def' },
    { keys, frameIsObject: true, type: T.kDialogTypePrompt, message: 'again?', defaultText: 'x' },
  ]);
  // alert returns undefined; confirm true; prompt the typed text; a refused prompt null.
  assert.deepStrictEqual(r.results, [true, true, 'typed', null]);
});

test('without a listener confirm is false and prompt null, at once', async () => {
  assert.deepStrictEqual((await scenario('unanswered')).results, [false, null]);
});

test('a navigation voids the waiting dialog: the cancel event, a late answer does nothing', async () => {
  assert.deepStrictEqual(await scenario('cancelled'),
    { details: { [T.kDialogsResetKey]: false }, lateError: null });
});
