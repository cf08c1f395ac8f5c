'use strict';
// Real dialogs without the driver: with a display each is shown by zenity
// (here a recording stand-in first on PATH), started by an argument vector
// with the dialog's texts, buttons, default, check box, filters and start
// path, its answer mapped back; without a display every dialog is
// dismissed and zenity never runs.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const result = (response, checked) => ({ [T.kMessageBoxResponseKey]: response, [T.kCheckboxCheckedKey]: checked });

function runWithZenity({ display, answers }) {
  const dir = tempDir();
  const log = path.join(dir, 'zenity.log');
  const marker = path.join(dir, 'marker');
  const label = `Discard $(touch ${marker}); touch ${marker}`;
  fs.writeFileSync(path.join(dir, 'answers.json'), JSON.stringify(answers(label)));
  const env = {
    PATH: `${fixture('recording_zenity')}:${process.env.PATH}`,
    RECORDING_ZENITY_LOG: log,
    RECORDING_ZENITY_ANSWERS: path.join(dir, 'answers.json'),
  };
  if (display) env.DISPLAY = display;
  return run([`--${T.kWindowBackendSwitch}=${T.kWindowBackendHeadless}`, fixture('zenity_app'), texts, label],
    { env }).then((r) => ({
    out: reportOf(r),
    calls: fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l)) : [],
    marker,
    label,
  }));
}

test('with a display: zenity shows each dialog and its answers map back', async () => {
  const { out, calls, marker, label } = await runWithZenity({
    display: ':97',
    answers: (label) => [
      { code: 1, out: `${label}\n` },
      { code: 0, out: 'Remember\n' },
      { code: 1, out: '' },
      { code: 0, out: '/picked/one\n/picked/two\n' },
      { code: 1, out: '' },
      { code: 0, out: '' },
    ],
  });
  assert.deepStrictEqual(out.box, result(1, false));
  assert.deepStrictEqual(out.checked, result(0, true));
  assert.strictEqual(out.escaped, 1);
  assert.deepStrictEqual(out.opened, { [T.kDialogCanceledKey]: false,
    [T.kDialogFilePathsKey]: ['/picked/one', '/picked/two'] });
  assert.strictEqual(out.saved, undefined);
  assert.strictEqual(calls.length, 6);
  // The label reached zenity as one argument and nothing ran it.
  assert.deepStrictEqual(calls[0], ['--question', '--switch', '--no-markup',
    '--text=Save changes\n\nOr not', `--extra-button=${label}`, '--extra-button=Save',
    '--extra-button=Cancel', '--icon-name=dialog-warning', '--title=Save?']);
  assert.strictEqual(fs.existsSync(marker), false);
  assert.deepStrictEqual(calls[1], ['--list', '--checklist', '--hide-header', '--text=',
    '--ok-label=Yes', '--cancel-label=Cancel', '--extra-button=No', '--column=', '--column=',
    'FALSE', 'Remember', '--title=Ask']);
  assert.deepStrictEqual(calls[2].slice(0, 2), ['--question', '--switch']);
  assert.deepStrictEqual(calls[3], ['--file-selection', '--directory', '--multiple', '--separator=\n',
    '--filename=/start/here/', '--file-filter=Text | *.txt *.md', '--title=Pick']);
  assert.deepStrictEqual(calls[4], ['--file-selection', '--save', '--confirm-overwrite',
    '--filename=/start/name.txt', `--file-filter=${T.kAllFilesChoiceName} | *`, '--title=']);
  assert.deepStrictEqual(calls[5], ['--error', '--no-markup', '--text=Broken\n\nDetails',
    `--title=${T.kErrorBoxTitle}`]);
});

test('without a display: every dialog is dismissed and zenity never runs', async () => {
  const { out, calls } = await runWithZenity({ answers: () => [] });
  assert.strictEqual(calls.length, 0);
  // Dismissed: the index of the box's Cancel button, else its cancel index.
  assert.deepStrictEqual(out.box, result(2, false));
  assert.deepStrictEqual(out.checked, result(0, false));
  assert.strictEqual(out.escaped, 1);
  assert.deepStrictEqual(out.opened, { [T.kDialogCanceledKey]: true, [T.kDialogFilePathsKey]: [] });
  assert.strictEqual(out.saved, undefined);
});
