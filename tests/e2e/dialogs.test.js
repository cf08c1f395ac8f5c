'use strict';
// The dialog module on the real executable, every dialog answered by the
// test driver: what each box and file dialog was shown with (Windows'
// numbers), what script gets back, closing boxes by id.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const result = (response, checked) => ({ [T.kMessageBoxResponseKey]: response, [T.kCheckboxCheckedKey]: checked });
const argumentError = (index) => new RegExp(`^TypeError: ${T.kArgumentErrorBeforeIndex}${index}\\b`);
const ids = (record) => record[T.kDialogRecordButtonsKey].map((b) => b[T.kDialogRecordIdKey]);

test('message boxes: answers, ids, owners and the error box', async () => {
  const r = await run([`--${T.kEnableLoggingSwitch}`, fixture('dialog_app'), texts, 'boxes']);
  const out = reportOf(r);
  assert.deepStrictEqual(out.queued, result(0, true));
  assert.deepStrictEqual(ids(out.queuedRecord), [100, 101]);
  assert.strictEqual(out.queuedRecord[T.kDialogRecordOnUiThreadKey], false);
  assert.strictEqual(out.queuedRecord[T.kDialogRecordVerificationKey], 'Again');
  // Standard labels become standard buttons: Cancel answered by its own id.
  assert.strictEqual(out.answered, true);
  assert.deepStrictEqual(out.open, result(1, false));
  assert.strictEqual(out.openRecord[T.kDialogRecordCommonButtonsKey], 0x1 | 0x8);
  assert.deepStrictEqual(ids(out.openRecord), []);
  // An empty title shows the application's name; no detail: the message is
  // the body.
  assert.strictEqual(out.openRecord[T.kDialogRecordTitleKey], out.appName);
  assert.strictEqual(out.openRecord[T.kDialogRecordContentKey], 'm');

  assert.deepStrictEqual(out.first, result(1, true));
  assert.deepStrictEqual(out.second, result(0, false));
  assert.deepStrictEqual(out.early, result(1, false));
  assert.deepStrictEqual(out.modalWithId, 1);
  assert.strictEqual(out.modalRecord[T.kDialogRecordOnUiThreadKey], true);
  // Once for the unknown id, once for the modal box's.
  assert.strictEqual(r.stderr.split(T.kNoMessageBoxWithIdError).length - 1, 2, r.stderr);

  assert.strictEqual(out.ownedRecord[T.kDialogRecordHasOwnerKey], true);
  assert.strictEqual(out.ownedRecord[T.kDialogRecordOwnerEnabledKey], false);
  assert.deepStrictEqual(out.owned, result(0, false));
  assert.strictEqual(out.ownerEnabledAfter, true);
  assert.deepStrictEqual(out.numberWindow, result(0, false));
  assert.strictEqual(out.numberRecord[T.kDialogRecordHasOwnerKey], false);

  assert.strictEqual(out.errorRecord[T.kDialogRecordTitleKey], T.kErrorBoxTitle);
  assert.strictEqual(out.errorRecord[T.kDialogRecordMainInstructionKey], 'Heading');
  assert.strictEqual(out.errorRecord[T.kDialogRecordContentKey], 'Content');
  assert.strictEqual(out.errorRecord[T.kDialogRecordHasOwnerKey], false);

  for (const [index, thrown] of [[0, out.badOptions[0]], [0, out.badOptions[1]], [0, out.badOptions[2]],
    [0, out.badOptions[3]], [1, out.badOptions[4]]])
    assert.match(thrown, argumentError(index));
});

test('open and save dialogs: options, filters, cancel and chosen paths', async () => {
  const out = reportOf(await run([fixture('dialog_app'), texts, 'files']));
  assert.strictEqual(out.modalOpenCancelled, undefined);
  assert.strictEqual(out.modalSaveCancelled, undefined);
  assert.deepStrictEqual(out.modalOpen, ['/x/a.png', '/x/b.png']);
  assert.strictEqual(out.modalSave, '/x/c.txt');

  const open = out.openRecord;
  assert.strictEqual(open[T.kDialogRecordKindKey], T.kDialogKindOpen);
  assert.strictEqual(open[T.kDialogRecordOptionsKey], 0x12003260);
  assert.strictEqual(open[T.kDialogRecordTitleKey], 'Pick');
  assert.strictEqual(open[T.kDialogRecordOkLabelKey], 'Take');
  assert.deepStrictEqual(open[T.kDialogRecordFileTypesKey].map((t) => t[T.kDialogRecordTypeSpecKey]),
    ['*.png;*.jpg', '*.*']);
  assert.strictEqual(open[T.kDialogRecordFileTypeIndexKey], 1);
  assert.strictEqual(open[T.kDialogRecordDefaultExtensionKey], '*.png;*.jpg');
  assert.strictEqual(open[T.kDialogRecordFileNameKey], 'start.png');
  assert.strictEqual(open[T.kDialogRecordFolderKey], '/nowhere');
  assert.strictEqual(out.saveRecord[T.kDialogRecordKindKey], T.kDialogKindSave);
  assert.strictEqual(out.saveRecord[T.kDialogRecordOptionsKey], 0x12000842);

  const canceled = T.kDialogCanceledKey;
  assert.deepStrictEqual(out.openCancelled, { [canceled]: true, [T.kDialogFilePathsKey]: [] });
  assert.deepStrictEqual(out.saveCancelled, { [canceled]: true, [T.kDialogFilePathKey]: '' });
  assert.deepStrictEqual(out.opened, { [canceled]: false, [T.kDialogFilePathsKey]: ['/x/a', '/x/b'] });
  assert.deepStrictEqual(out.saved, { [canceled]: false, [T.kDialogFilePathKey]: '/x/s' });
  assert.deepStrictEqual(out.tooLong, { [canceled]: true, [T.kDialogFilePathsKey]: [] });
  for (const thrown of out.badOptions) assert.match(thrown, argumentError(0));
});
