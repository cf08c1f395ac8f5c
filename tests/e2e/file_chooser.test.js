'use strict';
// A page's file inputs on the real executable, their dialogs answered by
// the test driver: what each dialog was shown with (Windows' numbers),
// what the page gets (input.files with the files' bytes, change or
// cancel), and that a renderer reads no file the user did not choose.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const { runScenario } = require('./page_ipc_scenario');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const FOS_FORCEFILESYSTEM = 0x40;
const FOS_PICKFOLDERS = 0x20;
const FOS_ALLOWMULTISELECT = 0x200;
const FOS_PATHMUSTEXIST = 0x800;
const FOS_FILEMUSTEXIST = 0x1000;
const ALL = [T.kAllFilesFilterName, '*'];

async function scenario(name) {
  const dir = tempDir();
  const scratch = path.join(dir, 'files');
  fs.mkdirSync(scratch);
  const out = reportOf(await run([fixture('file_chooser_app'), texts, name, scratch],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir } }));
  assert.strictEqual(out.error, undefined, out.error);
  return { r: out.result, scratch };
}

test('click, showPicker, multiple and a folder: the dialog, input.files and change; cancel keeps the files', async () => {
  const { r, scratch } = await scenario('choose');
  const open = FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST;
  assert.deepStrictEqual(r.one.record, { kind: T.kDialogKindOpen, options: open, types: [], index: 0,
    folder: '', fileName: '', hasOwner: true });
  assert.deepStrictEqual(r.one.seen, { event: 'change', files: [['a.txt', '', 'alpha', 'text/plain']] });
  // The folder of the last choice is where the next dialog opens.
  assert.strictEqual(r.cancel.record.folder, scratch);
  assert.deepStrictEqual(r.cancel.seen, { event: 'cancel', files: [['a.txt', '', 'alpha', 'text/plain']] });
  assert.strictEqual(r.kept, 1);
  assert.strictEqual(r.many.record.options, open | FOS_ALLOWMULTISELECT);
  // In the dialog's order; the type by the extension, none without one.
  assert.deepStrictEqual(r.many.seen.files, [['b.png', '', 'beta', 'image/png'], ['a.txt', '', 'alpha', 'text/plain'],
    ['c', '', 'gamma', '']]);
  // A folder: its files, nested ones too, named below the folder's parent.
  assert.strictEqual(r.dir.record.options, FOS_FORCEFILESYSTEM | FOS_PICKFOLDERS | FOS_PATHMUSTEXIST);
  assert.strictEqual(r.dir.seen.event, 'change');
  assert.deepStrictEqual(r.dir.seen.files.sort(),
    [['x.txt', 'photos/x.txt', 'x', 'text/plain'], ['y.txt', 'photos/sub/deeper/y.txt', 'y', 'text/plain']]);
  assert.strictEqual(r.afterDir.record.folder, path.join(scratch, 'photos'));
});

test('the accept list becomes the dialog filter', async () => {
  const { r } = await scenario('accept');
  const byAccept = Object.fromEntries(r.map((d) => [d.accept, d]));
  const cases = [
    // [accept, first type's name, its spec (or a test of it), index]
    ['', null, null, 0],
    ['.png,.jpg', T.kCustomFilesDescription, '*.png;*.jpg', 1],
    ['image/*', T.kImageFilesDescription, (s) => s.includes('*.png') && s.includes('*.jpg') && !s.includes('*.txt'), 1],
    ['image/*,.txt', T.kCustomFilesDescription, (s) => s.includes('*.png') && s.endsWith(';*.txt'), 1],
    // Not ASCII: ignored, and then nothing is left.
    ['imåge/png', null, null, 0],
    // One extension describes itself.
    ['.txt', '*.txt', '*.txt', 1],
  ];
  for (const [accept, name, spec, index] of cases) {
    const d = byAccept[accept];
    assert.strictEqual(d.index, index, accept);
    if (name === null) {
      assert.deepStrictEqual(d.types, [], accept);
      continue;
    }
    assert.strictEqual(d.types.length, 2, accept);
    assert.strictEqual(d.types[0][0], name, accept);
    if (typeof spec === 'function') assert.ok(spec(d.types[0][1]), `${accept}: ${d.types[0][1]}`);
    else assert.strictEqual(d.types[0][1], spec, accept);
    assert.deepStrictEqual(d.types[1], ALL, accept);
  }
});

test('nothing waits for ever: no window, no dialog, or the page closed while its dialog was open', async () => {
  const { r } = await scenario('unshown');
  assert.deepStrictEqual(r.windowless, { event: 'cancel', files: [] });
  assert.deepStrictEqual(r.noDialog, { event: 'cancel', files: [] });
  // Neither showed a dialog: the first the driver heard of is the next one.
  assert.strictEqual(r.firstShown.options & FOS_ALLOWMULTISELECT, FOS_ALLOWMULTISELECT);
  assert.deepStrictEqual(r.whileOpen, { event: 'cancel', files: [] });
  assert.deepStrictEqual(r.shownAnswered, { event: 'cancel', files: [] });
  assert.strictEqual(r.againShown, true);

  const closed = (await scenario('closed')).r;
  assert.strictEqual(closed.answered, true);
  assert.deepStrictEqual(closed.after, { event: 'change', files: [['a.txt', '', 'alpha', 'text/plain']] });
});

test('a renderer that asks for a file nobody chose for it gets nothing', async () => {
  const dir = tempDir();
  const secret = path.join(dir, 'secret.txt');
  fs.writeFileSync(secret, 'not yours');
  const read = (p) => `globalThis.${T.kTestIpcGlobal}.${T.kTestIpcReadChosenFileOf}(${JSON.stringify(p)})`;
  const { result } = await runScenario('', `
    await load();
    const out = [];
    for (const code of [${JSON.stringify(read(secret))}, ${JSON.stringify(read('/etc/passwd'))},
      ${JSON.stringify(read(`${dir}/../${path.basename(dir)}/secret.txt`))}]) {
      const [exception, , value] = await hooks[T.kPageExecuteHook](page, code);
      out.push(exception ? 'threw ' + value : value);
    }
    return out;`, { folder: dir });
  assert.deepStrictEqual(result, [null, null, null]);
});
