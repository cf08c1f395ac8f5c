'use strict';
// Files served to pages by the archive file loader, requested through the
// request hook as a page's sub-resources with web security off: entries packed in the archive,
// unpacked ones, files outside it and the archive itself, ranges, the
// failures, and -- with the integrity fuse on -- archives of 512-byte
// blocks served in ranges and a damaged block ending the process.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, runFile, scratchFolders, tool, tools } = require('./harness');
const T = require('./fixed_texts');

const { vesk, fuses } = tools;
const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const scratch = scratchFolders();


// 10,000 bytes in which every range differs (a linear congruential
// sequence: no run of 64 bytes occurs twice).
const data = Buffer.alloc(10000);
for (let i = 0, x = 1; i < data.length; i++) {
  x = (Math.imul(x, 1103515245) + 12345) >>> 0;
  data[i] = x >>> 24;
}

// The application with its data, packed into `dir`/app.vesk.
function packApp(dir, packOptions = []) {
  const source = path.join(dir, 'src');
  fs.cpSync(fixture('file_fetch_app'), source, { recursive: true });
  fs.writeFileSync(path.join(source, 'data.bin'), data);
  fs.writeFileSync(path.join(source, 'empty.txt'), '');
  fs.mkdirSync(path.join(source, 'side'));
  fs.writeFileSync(path.join(source, 'side', 'u.txt'), 'unpacked bytes');
  const archive = path.join(dir, 'app.vesk');
  tool(vesk, ['pack', source, archive, '--unpack', 'side/*', ...packOptions]);
  return archive;
}

async function fetchAll(executable, archive, requests) {
  const r = await runFile(executable, [archive, texts, JSON.stringify(requests)], {
    env: { XDG_CONFIG_HOME: scratch(), TMPDIR: scratch() },
  });
  const answers = r.stdout.split('\n').filter((l) => l.startsWith('{')).map((l) => JSON.parse(l));
  return { ...r, answers };
}

const header = (answer, name) => {
  const line = (answer.headers || []).find(([n]) => n.toLowerCase() === name.toLowerCase());
  return line && line[1];
};
const body = (answer) => Buffer.from(answer.body, 'base64');

test('files in and out of an archive, whole and in ranges', async () => {
  const dir = scratch();
  const archive = packApp(dir);
  const outside = path.join(dir, 'outside.txt');
  fs.writeFileSync(outside, 'outside');
  const cases = [
    // [request, error, status, bytes, content range]
    [{ file: 'data.bin' }, 0, 200, data, undefined],
    [{ file: 'side/u.txt' }, 0, 200, Buffer.from('unpacked bytes'), undefined],
    [{ file: outside }, 0, 200, Buffer.from('outside'), undefined],
    [{ file: archive }, 0, 200, fs.readFileSync(archive), undefined],
    [{ file: 'data.bin', range: 'bytes=100-199' }, 0, 206, data.subarray(100, 200), 'bytes 100-199/10000'],
    [{ file: 'data.bin', range: 'bytes=5000-' }, 0, 206, data.subarray(5000), 'bytes 5000-9999/10000'],
    [{ file: 'data.bin', range: 'bytes=-20000' }, 0, 206, data, 'bytes 0-9999/10000'],
    [{ file: 'data.bin', range: 'bytes=0-1,5-6' }, -328],
    [{ file: 'empty.txt', range: 'bytes=0-' }, -328],
    [{ file: 'missing.txt' }, -6],
  ];
  const r = await fetchAll(exe, archive, cases.map(([request]) => request));
  assert.strictEqual(r.code, 0, r.stderr);
  assert.strictEqual(r.answers.length, cases.length, r.stdout + r.stderr);
  cases.forEach(([request, error, status, bytes, range], i) => {
    const answer = r.answers[i];
    const what = JSON.stringify(request);
    assert.strictEqual(answer.error, error, what);
    if (error !== 0) {
      assert.strictEqual(answer.status, undefined, what);
      return;
    }
    assert.strictEqual(answer.status, status, what);
    assert.ok(body(answer).equals(bytes), what);
    assert.strictEqual(header(answer, 'Content-Range'), range, what);
  });
  assert.strictEqual(header(r.answers[0], 'Content-Type'), 'application/octet-stream');
});

// The executable copied next to its archive with the fuse on and the
// archive's header hash in its table.
function checkedApp() {
  const dist = scratch();
  const copy = path.join(dist, 'brivanel');
  fs.copyFileSync(exe, copy);
  fs.chmodSync(copy, 0o755);
  tool(fuses, [copy, 'archive-integrity-check=on']);
  const archive = packApp(path.join(dist, 'apps'), ['--block-size', '512', T.kTestSmallBlocksOption]);
  tool(vesk, ['integrity', copy, copy, archive]);
  return { copy, archive };
}

test('with the integrity fuse on, 512-byte blocks serve ranges', async () => {
  const { copy, archive } = checkedApp();
  const ranges = [undefined, 'bytes=100-199', 'bytes=600-700', 'bytes=1100-1199', 'bytes=5000-', 'bytes=-20000'];
  const r = await fetchAll(copy, archive, ranges.map((range) => ({ file: 'data.bin', range })));
  assert.strictEqual(r.code, 0, r.stderr);
  assert.strictEqual(r.answers.length, ranges.length, r.stdout + r.stderr);
  const spans = [[0, 10000], [100, 200], [600, 701], [1100, 1200], [5000, 10000], [0, 10000]];
  r.answers.forEach((answer, i) => {
    assert.strictEqual(answer.error, 0, ranges[i]);
    assert.ok(body(answer).equals(data.subarray(...spans[i])), ranges[i]);
  });
});

test('with the integrity fuse on, a damaged block ends the process', async () => {
  const { copy, archive } = checkedApp();
  // One byte of block 5 (2560-3071) of data.bin, in the archive's data.
  const bytes = fs.readFileSync(archive);
  const at = bytes.indexOf(data.subarray(2900, 2964));
  assert.ok(at > 0 && bytes.indexOf(data.subarray(2900, 2964), at + 1) < 0);
  bytes[at] ^= 1;
  fs.writeFileSync(archive, bytes);
  // A range far from it is served; the one over it ends the process.
  const r = await fetchAll(copy, archive, [
    { file: 'data.bin', range: 'bytes=6000-6099' },
    { file: 'data.bin', range: 'bytes=3000-3009' },
    { file: 'data.bin' },
  ]);
  assert.notStrictEqual(r.code, 0, r.stdout);
  assert.ok(r.stderr.includes(T.kIntegrityFailure + T.kBlockMismatch), r.stderr);
  assert.strictEqual(r.answers.length, 1, r.stdout);
  assert.ok(body(r.answers[0]).equals(data.subarray(6000, 6100)));
});
