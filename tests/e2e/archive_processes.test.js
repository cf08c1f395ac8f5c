'use strict';
// Processes started from an application packed into an archive, as from
// its folder: a `type: module` main with top-level await, a forked child
// that requires another file of the archive and exchanges messages, utility
// children that are ES modules (by extension and by package type), and the
// executable run as Node on a script inside the archive.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, run, runFile, tempDir, tool, tools } = require('./harness');
const T = require('./fixed_texts');

const app = fixture('archive_processes');

function pack() {
  const folder = tempDir();
  const archive = path.join(folder, 'app.vesk');
  tool(tools.vesk, ['pack', app, archive]);
  return { folder, archive };
}

function report(r) {
  const line = r.stdout.split('\n').find((l) => l.startsWith('REPORT '));
  assert.ok(line, `no report (exit ${r.code}, signal ${r.signal}):\n${r.stdout}\n${r.stderr}`);
  assert.strictEqual(r.code, 0, r.stderr);
  return JSON.parse(line.slice('REPORT '.length));
}

test('an archive\'s ES-module main forks archive scripts and starts ES-module utility children', async () => {
  const { archive } = pack();
  const options = { env: { XDG_CONFIG_HOME: tempDir() }, timeoutMs: 30000 };
  const [fromArchive, fromFolder] = await Promise.all([
    run([archive], options).then(report), run([app], options).then(report),
  ]);
  assert.deepStrictEqual(fromArchive, fromFolder);

  assert.strictEqual(fromArchive.awaited, 42);
  assert.strictEqual(fromArchive.url, 'main.js');
  assert.deepStrictEqual(fromArchive.fork, {
    seen: [
      {
        hello: true, argv1: 'children/forked.cjs', args: ['7'], env: 'yes',
        data: 'data inside the application',
      },
      { got: { reply: 'from the parent' } },
    ],
    code: 7,
  });
  // Run as modules (no require), with the message posted before the
  // module listened delivered once it does.
  const utility = (file) => ({
    message: { file, argv1: file, args: ['arg'], requireType: 'undefined', got: 'early' },
    code: 6,
  });
  assert.deepStrictEqual(fromArchive.mjs, utility('children/utility.mjs'));
  assert.deepStrictEqual(fromArchive.typeModule, utility('children/utility_type_module.js'));
});

test('run as Node on a script inside an archive, named relative to the working folder', async () => {
  const { folder } = pack();
  const script = path.join('app.vesk', 'children', 'direct.cjs');
  const [ours, node] = await Promise.all([
    runFile(exe, [script, 'a'], { env: { [T.kRunAsNodeEnvVar]: '1' }, cwd: folder }),
    runFile(process.execPath, [path.join(app, 'children', 'direct.cjs'), 'a']),
  ]);
  assert.strictEqual(ours.stderr, '');
  assert.deepStrictEqual({ code: ours.code, stdout: ours.stdout }, { code: node.code, stdout: node.stdout });
  assert.deepStrictEqual(JSON.parse(ours.stdout), {
    worker: 'data inside the application', data: 'data inside the application',
    argv1: 'children/direct.cjs', args: ['a'], isMain: true,
    twice: 8,
  });
  assert.strictEqual(ours.code, 5);
});
