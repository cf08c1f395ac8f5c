'use strict';
// Main worlds from the start-up snapshot: documents deserialised from one
// blob share nothing of each other's state, and a snapshot the renderer
// cannot trust is refused with one log line while its pages still load,
// from the bundle.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, run, tempDir, tool } = require('./harness');
const T = require('./fixed_texts');
const { consoleLines } = require('./preload_scenario');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const snapshotTool = path.join(path.dirname(exe), 'tools', 'page_snapshot');

// Loads first.html, then second.html in the same page (one renderer), with
// `switches` before the application; resolves the two reports and what the
// renderers logged.
async function loadTwice(switches = []) {
  const dir = tempDir();
  for (const name of fs.readdirSync(fixture('page_snapshot')))
    fs.copyFileSync(path.join(fixture('page_snapshot'), name), path.join(dir, name));
  const steps = ['first', 'second'].map((name) => ({ load: `app://host/${name}.html`, title: 'done' }));
  const r = await run([...switches, fixture('page_scripts_app'), texts, dir, JSON.stringify(steps)],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir, [T.kEnableLoggingEnvVar]: '' }, timeoutMs: 60000 });
  assert.strictEqual(r.code, 0, r.stderr);
  const reports = consoleLines(r.stderr).filter((l) => l.text.startsWith('report '))
    .map((l) => JSON.parse(l.text.slice('report '.length)));
  assert.strictEqual(reports.length, 2, r.stderr);
  const refusals = r.stderr.split('\n').filter((l) => l.includes(T.kPageSnapshotRefused));
  return { reports, refusals, stderr: r.stderr };
}

function assertSeparateDocuments([first, second]) {
  const clean = { global: 'undefined', arrayPrototype: 'undefined', objectPrototype: 'undefined',
    documentPrototype: 'undefined', timer: first.patched.timer, console: 'undefined', process: 'undefined' };
  assert.match(first.patched.timer, /setTimeout$/);
  assert.deepStrictEqual(first.patched, clean);
  assert.deepStrictEqual(second.patched, clean, 'a patch of the first document reached the second');
  assert.strictEqual(second.pendingTimerFired, false);
  assert.ok(second.timeOrigin > first.timeOrigin, `${first.timeOrigin} then ${second.timeOrigin}`);
  assert.notStrictEqual(first.uuid, second.uuid);
  assert.notDeepStrictEqual(first.random, second.random);
}

test('two documents from one blob: own time origin, random ids and numbers, no patch of the other', async () => {
  const { reports, refusals, stderr } = await loadTwice();
  assert.deepStrictEqual(refusals, [], stderr);
  assertSeparateDocuments(reports);
});

test('with the fallback switch, documents start from the bundle alike', async () => {
  const { reports, refusals } = await loadTwice([`--${T.kNoPageSnapshotSwitch}`]);
  assert.deepStrictEqual(refusals, []);
  assertSeparateDocuments(reports);
});

test('a snapshot the renderer cannot trust: one line naming the difference, pages from the bundle', async () => {
  const dir = tempDir();
  const good = path.join(dir, 'good.snapshot');
  tool(snapshotTool, [good]);
  const otherFlags = path.join(dir, 'flags.snapshot');
  tool(snapshotTool, [otherFlags, `--v8-flags=${T.kRendererV8Flags} --no-lazy-feedback-allocation`]);
  const bytes = fs.readFileSync(good);
  const headerEnd = bytes.indexOf('\n\n') + 2;
  const header = bytes.subarray(0, headerEnd).toString('latin1');
  const write = (name, data) => {
    const file = path.join(dir, name);
    fs.writeFileSync(file, data);
    return file;
  };
  const otherVersion = Buffer.from(header.replace(/^v8 (.*)$/m, (line, v) => `v8 ${v}.1`), 'latin1');
  const blobZeroed = Buffer.concat([bytes.subarray(0, headerEnd), Buffer.alloc(bytes.length - headerEnd)]);
  const cases = [
    ['good', good, null],
    ['other V8 flags', otherFlags, T.kSnapshotOtherFlags],
    ['another V8 version', write('version.snapshot', Buffer.concat([otherVersion, bytes.subarray(headerEnd)])),
      T.kSnapshotOtherVersion],
    ['truncated', write('truncated.snapshot', bytes.subarray(0, headerEnd + 4096)), T.kSnapshotTruncated],
    ['zeros', write('zeros.snapshot', Buffer.alloc(bytes.length)), T.kSnapshotNotOurs],
    ['a blob of zeros behind a good header', write('blob.snapshot', blobZeroed), T.kSnapshotUnreadable],
  ];
  await Promise.all(cases.map(async ([name, file, reason]) => {
    const { reports, refusals, stderr } = await loadTwice([`--${T.kPageSnapshotFileSwitch}=${file}`]);
    assert.strictEqual(reports.length, 2, name);
    if (reason === null) {
      assert.deepStrictEqual(refusals, [], `${name}: ${stderr}`);
      return;
    }
    // One line from each renderer.
    assert.ok(refusals.length >= 1, `${name}: ${stderr}`);
    const pids = refusals.map((line) => line.match(/^\[(\d+):/)?.[1]);
    assert.strictEqual(new Set(pids).size, refusals.length, `${name}: ${refusals.join('\n')}`);
    for (const line of refusals) {
      const rest = line.slice(line.indexOf(T.kPageSnapshotRefused) + T.kPageSnapshotRefused.length);
      assert.ok(rest.startsWith(reason), `${name}: ${line}`);
    }
  }));
});
