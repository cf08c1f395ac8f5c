'use strict';
// The shell module on the real executable with recording desktop handlers
// (`xdg-open`, `dbus-send`) first on PATH and the data folders in a
// temporary place: what the handler is handed, what script gets back, the
// trash's files and records, the alert sound.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run, scratchFolders } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const folders = scratchFolders('brivanel-shell-');

// A handler that records its name, arguments and working directory, one
// record per call, and exits with FAKE_EXIT. The record is written with one
// write: handlers started at once (the appearance portal's read at start
// among them) must not interleave their lines.
const fakeHandler = `#!/bin/sh
r=$(printf 'tool=%s\\n' "$(basename "$0")"; printf 'argc=%s\\n' "$#"
  for a in "$@"; do printf 'arg=%s\\n' "$a"; done
  printf 'cwd=%s\\n--' "$(pwd)")
printf '%s\\n' "$r" >> "$FAKE_RECORD"
exit "\${FAKE_EXIT:-0}"
`;

function setUp({ tools = ['xdg-open', 'dbus-send'], bus = true, exit = 0 } = {}) {
  const root = folders();
  const bin = path.join(root, 'bin');
  const work = path.join(root, 'work');
  const data = path.join(root, 'data');
  for (const d of [bin, work, data]) fs.mkdirSync(d);
  for (const t of tools) fs.writeFileSync(path.join(bin, t), fakeHandler, { mode: 0o755 });
  const env = {
    PATH: `${bin}:/usr/bin:/bin`,
    HOME: root,
    XDG_DATA_HOME: data,
    FAKE_RECORD: path.join(root, 'record'),
    FAKE_EXIT: String(exit),
    DBUS_SESSION_BUS_ADDRESS: bus ? 'unix:path=/nonexistent' : '',
  };
  return { root, bin, work, data, env };
}

// The records as [{ tool, args, cwd }], without the appearance portal's
// read that every start with a session bus makes.
const records = (text) => text.split('\n--\n').filter(Boolean).map((chunk) => {
  const lines = chunk.split('\n');
  const value = (k) => lines.filter((l) => l.startsWith(`${k}=`)).map((l) => l.slice(k.length + 1));
  return { tool: value('tool')[0], args: value('arg'), argc: Number(value('argc')[0]), cwd: value('cwd')[0] };
}).filter((c) => !c.args.includes('org.freedesktop.portal.Settings.Read'));

test('openExternal hands the handler one argument, opens paths, reveals, trashes and beeps', async () => {
  const s = setUp();
  const out = reportOf(await run([fixture('shell_app'), texts, 'all', s.work], { env: s.env, cwd: s.work }));
  const calls = records(out.record);
  // Each URL is one argument, its serialised text; nothing reached a shell.
  const urlCalls = calls.filter((c) => c.tool === 'xdg-open').slice(0, 6);
  assert.deepStrictEqual(out.urls, [{ ok: null }, { ok: null }, { ok: null }, { ok: null }]);
  assert.deepStrictEqual(urlCalls.map((c) => c.argc), [1, 1, 1, 1, 1, 1]);
  assert.deepStrictEqual(urlCalls.slice(0, 4).map((c) => c.args[0]), [
    'https://example.com/a%20b',
    new URL('https://example.com/?q="x"&y=\'z\'').href,
    'mailto:a@example.com;b@example.com',
    new URL('https://example.com/$(touch x)`touch y`').href,
  ]);
  for (const f of ['x', 'y', path.join(s.work, 'x')]) assert.ok(!fs.existsSync(path.join(s.work, f)), f);
  // Options: the working directory and usage logging (only the mask).
  assert.deepStrictEqual(out.withOptions, { ok: null });
  assert.strictEqual(urlCalls[4].cwd, s.work);
  assert.strictEqual(out.maskPlain, 0x500);
  assert.strictEqual(out.maskLogged, 0x04000500);
  assert.deepStrictEqual(out.nonObjectOptions, { ok: null });
  // Control characters and invalid URLs are refused, the handler not run.
  for (const r of out.refused) assert.ok(r.error.startsWith(T.kOpenExternalErrorPrefix), r.error);
  assert.ok(!calls.some((c) => c.args.some((a) => a.includes('not a url') || a.endsWith('/x'))));
  assert.match(out.badArgument, /^TypeError/);

  // Paths: a folder (its own cwd), a file (its folder as cwd), a missing one.
  assert.deepStrictEqual(out.paths, ['', '', T.kOpenPathError]);
  const folder = path.join(s.work, 'folder');
  const pathCalls = calls.filter((c) => c.args[0] === folder || c.args[0] === path.join(folder, 'doc.txt'));
  assert.deepStrictEqual(pathCalls.map((c) => c.cwd), [folder, folder]);
  assert.match(out.pathArgument, /^TypeError/);

  // Reveal over the bus: one escaped file URI, so no ',' splits the array.
  const reveal = calls.find((c) => c.tool === 'dbus-send');
  assert.ok(reveal, out.record);
  assert.ok(reveal.args.includes('org.freedesktop.FileManager1.ShowItems'));
  assert.ok(reveal.args.includes(`array:string:file://${folder}/a%2Cb%20c.txt`), reveal.args.join(' '));

  // Trash: both items moved with their records; the second of one name gets
  // another name; a missing item rejects.
  assert.deepStrictEqual(out.trash.slice(0, 3), [{ ok: null }, { ok: null }, { ok: null }]);
  assert.deepStrictEqual(out.trash[3], { error: T.kTrashNoItemError });
  assert.deepStrictEqual(out.trashLeft, [false, false]);
  const trash = path.join(s.data, 'Trash');
  assert.deepStrictEqual(fs.readdirSync(path.join(trash, 'files')).sort(), ['dir', 'item 1.2.txt', 'item 1.txt']);
  assert.deepStrictEqual(fs.readdirSync(path.join(trash, 'info')).sort(),
    ['dir.trashinfo', 'item 1.2.txt.trashinfo', 'item 1.txt.trashinfo']);
  assert.strictEqual(fs.readFileSync(path.join(trash, 'files', 'item 1.2.txt'), 'utf8'), 'second');
  assert.strictEqual(fs.readFileSync(path.join(trash, 'files', 'dir', 'inner'), 'utf8'), 'i');
  const info = fs.readFileSync(path.join(trash, 'info', 'item 1.2.txt.trashinfo'), 'utf8');
  assert.match(info, new RegExp(`^\\[Trash Info\\]\\nPath=${s.work.replace(/[.]/g, '\\.')}/item%201\\.txt\\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\n$`));

  assert.strictEqual(out.beeps, 2);
  assert.strictEqual(out.displayBells, 0, 'no display: only counted');
});

test('failing or missing handler: the prefix; reveal without a bus opens the folder', async () => {
  const failing = setUp({ bus: false, exit: 4 });
  const out = reportOf(await run([fixture('shell_app'), texts, 'failures', failing.work], { env: failing.env }));
  assert.ok(out.failed.error.startsWith(T.kOpenExternalErrorPrefix), out.failed.error);
  assert.ok(out.failed.error.length > T.kOpenExternalErrorPrefix.length);
  const calls = records(out.record);
  assert.deepStrictEqual(calls.map((c) => c.tool), ['xdg-open', 'xdg-open']);
  assert.deepStrictEqual(calls[1].args, [path.join(failing.work, 'reveal') + '/']);

  const none = setUp({ tools: [] });
  none.env.PATH = none.bin;
  const r = await run([fixture('shell_app'), texts, 'failures', none.work], { env: none.env, timeoutMs: 15000 });
  const line = r.stdout.split('\n').find((l) => l.startsWith('{'));
  const report = JSON.parse(line);
  assert.ok(report.failed.error.startsWith(T.kOpenExternalErrorPrefix), report.failed.error);
});

test('a utility process opens URLs and trashes with the same module', async () => {
  const s = setUp();
  const out = reportOf(await run([fixture('shell_app'), texts, 'utility', s.work], { env: s.env }));
  assert.deepStrictEqual([out.opened, out.trashed, out.left], [{ ok: null }, { ok: null }, false]);
  assert.deepStrictEqual(records(out.record).map((c) => c.args), [['https://example.com/from%20child']]);
  assert.ok(fs.existsSync(path.join(s.data, 'Trash', 'info', 'child item.txt.trashinfo')));
});

test('shortcut links: the eight keys round trip; operations, class ids and refusals', async () => {
  const s = setUp();
  const out = reportOf(await run([fixture('shell_app'), texts, 'links', s.work], { env: s.env }));
  const at = (name) => path.join(s.work, name);
  const K = [T.kShortcutTargetKey, T.kShortcutWorkingDirectoryKey, T.kShortcutArgumentsKey,
    T.kShortcutDescriptionKey, T.kShortcutIconKey, T.kShortcutIconIndexKey,
    T.kShortcutAppUserModelIdKey, T.kShortcutToastActivatorClsidKey];
  assert.strictEqual(out.written, true);
  assert.deepStrictEqual(out.allKeys, K);
  assert.deepStrictEqual(Object.values(out.all), [at('target.txt'), s.work, '--flag "two words" é',
    'Ünïcode description', at('icon.ico'), -2, 'Co.App.中', '{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}']);
  assert.strictEqual(out.bareClsid, out.all[T.kShortcutToastActivatorClsidKey]);
  assert.strictEqual(out.badClsidWritten, true);
  assert.strictEqual(out.bad[T.kShortcutToastActivatorClsidKey], T.kNullClsidText);
  assert.strictEqual(out.bad[T.kShortcutAppUserModelIdKey], '');
  assert.deepStrictEqual([out.iconOnly[T.kShortcutIconKey], out.iconOnly[T.kShortcutIconIndexKey]], ['', 0]);
  assert.deepStrictEqual(out.sameBytes, [true, true]);

  assert.deepStrictEqual([...out.missing, out.missingLeft], [false, false, false]);
  assert.strictEqual(out.updated, true);
  assert.deepStrictEqual(out.afterUpdate, { ...out.all, [T.kShortcutDescriptionKey]: 'changed' },
    'an index without its icon changes nothing');
  assert.strictEqual(out.replaced, true);
  assert.deepStrictEqual(Object.values(out.afterReplace),
    [at('target.txt'), '', '', '', '', 0, '', T.kNullClsidText]);

  for (const key of ['unknownOperation', 'noOptions', 'notObject', 'badPath'])
    assert.match(String(out[key]), /^TypeError: /, key);
  assert.strictEqual(out.xLeft, false);
  assert.deepStrictEqual(out.unreadable, Array(4).fill(`Error: ${T.kShortcutReadError}`));
});

test('a preload with Node.js has the shell module: links, the handler, the beep', async () => {
  const s = setUp();
  const out = reportOf(await run([fixture('shell_app'), texts, 'preload', s.work], { env: s.env }));
  assert.deepStrictEqual(out.functions, [T.kBeepFunction, T.kOpenExternalFunction, T.kOpenPathFunction,
    T.kReadShortcutLinkFunction, T.kShowItemInFolderFunction, T.kTrashItemFunction,
    T.kWriteShortcutLinkFunction].sort());
  assert.strictEqual(out.written, true);
  assert.strictEqual(out.read[T.kShortcutTargetKey], s.work);
  assert.strictEqual(out.read[T.kShortcutAppUserModelIdKey], 'Co.Preload');
  assert.ok(fs.existsSync(path.join(s.work, 'from preload.lnk')));
  assert.strictEqual(out.unreadable, T.kShortcutReadError);
  assert.strictEqual(out.opened, 'opened');
  assert.deepStrictEqual(records(out.record).map((c) => c.args), [['https://example.com/from%20preload']]);
});
