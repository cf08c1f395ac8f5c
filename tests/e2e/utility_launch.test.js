'use strict';
// Utility processes at launch: a child that cannot start is logged with
// its cause and ends once with the errno negated; V8 options among the
// exec arguments take effect in the child.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { fixture, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const app = fixture('utility_launch');
const MiB = 1024 * 1024;

async function scenario(args, options) {
  const r = await run([`--${T.kEnableLoggingSwitch}`, app, ...args], options);
  const lines = r.stdout.split('\n').filter((l) => l.startsWith('{')).map((l) => JSON.parse(l));
  return { ...r, lines };
}

test('a working folder that cannot be entered: logged with its cause, one exit, no spawn', async () => {
  const dir = tempDir();
  const file = path.join(dir, 'a-file');
  fs.writeFileSync(file, 'x');
  const cases = [
    { folder: path.join(dir, 'missing'), errno: 'ENOENT', text: 'No such file or directory' },
    { folder: file, errno: 'ENOTDIR', text: 'Not a directory' },
  ];
  for (const { folder, errno, text } of cases) {
    const r = await scenario(['cwd', folder]);
    assert.strictEqual(r.code, 0, r.stderr);
    assert.deepStrictEqual(r.lines[0],
      { events: ['exit'], codes: [-os.constants.errno[errno]], pid: null }, errno);
    const logged = r.stderr.split('\n').filter((l) => l.includes(T.kLaunchErrorPrefix));
    assert.strictEqual(logged.length, 1, r.stderr);
    assert.ok(logged[0].includes('ERROR'), logged[0]);
    assert.ok(logged[0].endsWith(`${T.kLaunchFolderError}${folder}${T.kLaunchErrorSeparator}${text}`),
      logged[0]);
  }
});

test('V8 options in execArgv size the child\'s heap; Node.js options pass by', async () => {
  const lists = [
    [],
    ['--max-old-space-size=64'],
    // Node.js's help is not V8's: the child neither prints it nor ends.
    ['--no-deprecation', '--help', '--max-old-space-size', '64'],
  ];
  const r = await scenario(['heap', ...lists.map((l) => JSON.stringify(l))]);
  assert.strictEqual(r.code, 0, r.stderr);
  const [plain, sized, mixed] = r.lines[0].results;
  assert.deepStrictEqual([plain.code, sized.code, mixed.code], [0, 0, 0]);
  assert.deepStrictEqual([plain.execArgv, sized.execArgv, mixed.execArgv], lists);
  assert.ok(plain.limit > 256 * MiB, `default limit ${plain.limit}`);
  // The old space's 64 MiB and the young generation beside it.
  for (const { limit } of [sized, mixed]) {
    assert.ok(limit > 64 * MiB && limit <= 128 * MiB, `limit ${limit}`);
  }
  assert.ok(!/--max-old-space-size \(/.test(r.stdout), 'V8 printed its help');
});
