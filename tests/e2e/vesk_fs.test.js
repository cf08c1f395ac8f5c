'use strict';
// fs around archives, as an application packed into one sees it: `..` that
// leaves the archive, the archive files as ordinary files (renamed over,
// written, deleted), folders named like archives, FileHandles and
// descriptors on entries, BigInt stats and inode numbers; and, with the
// integrity fuse on, streams that check each block before handing it on.
const test = require('node:test');
const assert = require('node:assert');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, run, runFile, scratchFolders, tool, tools } = require('./harness');
const T = require('./fixed_texts');

const scratch = scratchFolders();
const { vesk, fuses } = tools;
const BLOCK = 4096;


// big.bin: ten blocks and a bit, with a marker in block 7 that a test can
// damage.
const MARK = 'MARK-IN-BLOCK-7';
const big = (() => {
  const bytes = Buffer.alloc(10 * BLOCK + 123);
  for (let i = 0; i < bytes.length; i++) bytes[i] = 97 + ((i * 7) % 26);
  bytes.write(MARK, 7 * BLOCK + 100);
  return bytes;
})();

const source = (() => {
  const dir = path.join(scratch(), 'app');
  fs.cpSync(fixture('vesk_fs_app'), dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'empty.txt'), '');
  fs.writeFileSync(path.join(dir, 'big.bin'), big);
  fs.symlinkSync('data.txt', path.join(dir, 'linked.txt'));
  return dir;
})();

function pack(from, archive) {
  fs.mkdirSync(path.dirname(archive), { recursive: true });
  tool(vesk, ['pack', from, archive, '--block-size', String(BLOCK)]);
  return archive;
}

// A small archive holding v.txt with `text`.
function packText(archive, text) {
  const dir = scratch();
  fs.writeFileSync(path.join(dir, 'v.txt'), text);
  return pack(dir, archive);
}

function report(r) {
  const line = r.stdout.split('\n').find((l) => l.startsWith('REPORT '));
  assert.ok(line, `no report (exit ${r.code}, signal ${r.signal}):\n${r.stdout}\n${r.stderr}`);
  return JSON.parse(line.slice('REPORT '.length));
}

async function runFromArchive() {
  const dir = scratch();
  const archive = pack(source, path.join(dir, 'res', 'app.vesk'));
  fs.writeFileSync(path.join(dir, 'res', 'config.json'), '{"from":"outside"}');
  const paths = {
    dir,
    other: packText(path.join(dir, 'other.vesk'), 'one'),
    next: packText(path.join(dir, 'next.vesk'), 'two'),
    third: packText(path.join(dir, 'third.vesk'), 'three'),
    update: pack(fixture('vesk_fs_app'), path.join(dir, 'update.vesk')),
  };
  const r = await run([archive], {
    env: { VESK_FS_PATHS: JSON.stringify(paths), XDG_CONFIG_HOME: path.join(dir, 'config') },
  });
  return { dir, archive, r: report(r) };
}

test('fs around archives', async (t) => {
  const { dir, archive, r } = await runFromArchive();

  await t.test('`..` that leaves the archive reaches the folder around it', () => {
    const config = '{"from":"outside"}';
    assert.deepStrictEqual(r.dotdot, {
      readFileSync: { value: config }, readFile: { value: config }, promises: { value: config },
      existsSync: true, twoUp: { value: config }, stillInside: { value: 'data text\n' },
      write: { value: 'written' },
    });
  });

  await t.test('the archive files are ordinary files', () => {
    const a = r.archiveFile;
    assert.deepStrictEqual(a.before, { value: 'one' });
    for (const call of ['accessWritable', 'renameOver', 'writeFileSync', 'unlinkSync', 'rmSync']) {
      assert.deepStrictEqual(a[call], { ok: true }, call);
    }
    assert.deepStrictEqual(a.afterRename, { value: 'one' });
    assert.deepStrictEqual(a.raw, { value: 'no archive now' });
    assert.deepStrictEqual(a.left, ['update.vesk']);
    assert.strictEqual(a.insideStillReadOnly.code, 'EROFS');
    assert.ok(a.insideStillReadOnly.message.includes(T.kReadOnlyError));
    // The running archive was swapped; the process read on from the old one.
    assert.deepStrictEqual(a.renameRunning, { value: 'from the archive that started' });
    assert.ok(!fs.existsSync(path.join(dir, 'update.vesk')));
    assert.ok(fs.statSync(archive).isFile());
  });

  await t.test('a folder named like an archive is written into', () => {
    assert.deepStrictEqual(r.folder, {
      seenMissing: false, readMissing: 'ENOENT', mkdirSync: { ok: true }, writeFileSync: { ok: true },
      readFileSync: { value: 'in a folder' }, readdirSync: { value: ['a.txt'] },
      writeIntoMissing: 'ENOENT',
    });
    assert.strictEqual(fs.readFileSync(path.join(dir, 'made.vesk', 'a.txt'), 'utf8'), 'in a folder');
  });

  await t.test('FileHandles and descriptors on entries', () => {
    const d = r.descriptors;
    assert.deepStrictEqual(d.fileHandle, { bytesRead: 4, bytes: 'text', size: 10, bigSize: 'bigint',
      ino: r.stats.ino.data, text: 'data text\n' });
    assert.strictEqual(d.forWriting.code, 'EROFS');
    assert.deepStrictEqual(d.fstat, { size: '10', ino: r.stats.ino.data });
    assert.strictEqual(d.fstatCallback, 10);
  });

  await t.test('BigInt stats and inode numbers', () => {
    const s = r.stats;
    assert.deepStrictEqual(s.bigint, { size: 'bigint', value: '10', isFile: true, mtimeNs: 'bigint',
      mtimeMs: String(BigInt(Math.floor(s.plain.mtimeMs))) });
    assert.strictEqual(s.plain.size, 'number');
    assert.strictEqual(s.lstatBigint, 'bigint');
    assert.deepStrictEqual(s.promisesBigint, ['bigint', true]);
    // The same entry however reached (a link, another spelling); every
    // other entry has a number of its own.
    assert.strictEqual(s.ino.linked, s.ino.data);
    assert.strictEqual(s.ino.dataAgain, s.ino.data);
    const { linked, dataAgain, ...distinct } = s.ino;
    assert.strictEqual(new Set(Object.values(distinct)).size, Object.keys(distinct).length,
      JSON.stringify(s.ino));
    assert.ok(!Object.values(distinct).includes('0'));
  });
});

// An executable of its own with the integrity fuse on, its archive listed.
function checkedDistribution() {
  const dir = scratch();
  const copy = path.join(dir, 'brivanel');
  fs.copyFileSync(exe, copy);
  fs.chmodSync(copy, 0o755);
  tool(fuses, [copy, 'archive-integrity-check=on']);
  const archive = pack(source, path.join(dir, 'resources', 'app.vesk'));
  tool(vesk, ['integrity', copy, copy, archive]);
  return { dir, copy, archive };
}

function runStream(dist) {
  return runFile(dist.copy, [], {
    env: { VESK_FS_STREAM: '1', XDG_CONFIG_HOME: path.join(dist.dir, 'config') },
  });
}

test('with the integrity fuse on, streams check each block before handing it on', async (t) => {
  await t.test('a sound entry streams whole', async () => {
    const r = report(await runStream(checkedDistribution()));
    assert.deepStrictEqual(r, { bytes: big.length, sha256: crypto.createHash('sha256').update(big).digest('hex') });
  });

  await t.test('a damaged block ends the process before its bytes arrive', async () => {
    const dist = checkedDistribution();
    const bytes = fs.readFileSync(dist.archive);
    const at = bytes.indexOf(MARK);
    assert.ok(at >= 0);
    bytes[at] ^= 1;
    fs.writeFileSync(dist.archive, bytes);
    const r = await runStream(dist);
    assert.notStrictEqual(r.code, 0);
    assert.ok(r.stderr.includes(T.kIntegrityFailure + T.kBlockMismatch), r.stderr);
    assert.ok(!r.stdout.includes('REPORT'));
    const ends = r.stdout.split('\n').filter((l) => l.startsWith('CHUNK ')).map((l) => Number(l.slice(6)));
    assert.ok(ends.length > 0 && Math.max(...ends) <= 7 * BLOCK, `chunks up to ${Math.max(...ends)}`);
  });
});
