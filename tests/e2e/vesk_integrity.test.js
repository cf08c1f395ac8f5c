'use strict';
// Archives as users meet them beyond the plain case: the integrity fuse on an
// archive reached through links or a relative path, an archive that does not
// open, and application folders with links that the archive tool must pack.
const test = require('node:test');
const assert = require('node:assert');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, runFile, scratchFolders, tool, tools } = require('./harness');
const T = require('./fixed_texts');

const { vesk, fuses } = tools;
// One temporary folder for the whole file, removed at exit.
const scratch = scratchFolders();
// A folder for a copy of the executable with its fuses set. The cases run
// one after another, so each new copy removes the one before: some forty
// copies of the executable would otherwise wait for the end of the file.
let lastDist;
function distFolder() {
  if (lastDist) fs.rmSync(lastDist, { recursive: true, force: true });
  lastDist = scratch();
  return lastDist;
}

const ran = 'probe ran: a note';


function pack(archive, source = fixture('vesk_probe'), options = []) {
  fs.mkdirSync(path.dirname(archive), { recursive: true });
  tool(vesk, ['pack', source, archive, ...options]);
  return archive;
}

function start(file, args, cwd) {
  return runFile(file, args, { cwd, env: { XDG_CONFIG_HOME: scratch(), TMPDIR: scratch() } });
}

// The same number of bytes, so that only the header's text changes.
function tamper(archive) {
  const bytes = fs.readFileSync(archive);
  const at = bytes.indexOf('"note.txt"');
  assert.ok(at >= 0);
  Buffer.from('"Note.txt"').copy(bytes, at);
  fs.writeFileSync(archive, bytes);
}

// Each form places the archive's real file (packed from `source`, the probe
// without one) and names it: `given` is the path the integrity table is
// written with (from `cwd`), `args` what the runtime is started with (none:
// the resources folder).
const forms = {
  'in place': (dist, outside, source) => {
    const file = pack(path.join(dist, 'resources', 'app.vesk'), source);
    return { file, given: file, args: [] };
  },
  'resources/app.vesk a link to a file outside': (dist, outside, source) => {
    const file = pack(path.join(outside, 'app.vesk'), source);
    const link = path.join(dist, 'resources', 'app.vesk');
    fs.mkdirSync(path.dirname(link));
    fs.symlinkSync(file, link);
    return { file, given: link, args: [] };
  },
  'resources a link to a folder outside': (dist, outside) => {
    const file = pack(path.join(outside, 'shipped', 'app.vesk'));
    fs.symlinkSync(path.dirname(file), path.join(dist, 'resources'));
    return { file, given: path.join(dist, 'resources', 'app.vesk'), args: [] };
  },
  'a relative path with .. on the command line': (dist) => {
    const file = pack(path.join(dist, 'apps', 'app.vesk'));
    const cwd = path.join(dist, 'work');
    fs.mkdirSync(cwd);
    const given = path.join('..', 'apps', 'app.vesk');
    return { file, given, args: [given], cwd };
  },
  'a link from outside to a folder below, on the command line': (dist, outside) => {
    const file = pack(path.join(dist, 'apps', 'app.vesk'));
    const link = path.join(outside, 'apps');
    fs.symlinkSync(path.dirname(file), link);
    const given = path.join(link, 'app.vesk');
    return { file, given, args: [given] };
  },
};

test('with the integrity fuse on, every way of naming a shipped archive is checked', async (t) => {
  for (const [name, place] of Object.entries(forms)) {
    for (const tampered of [false, true]) {
      await t.test(`${name}, ${tampered ? 'tampered: the process ends' : 'untampered: it runs'}`, async () => {
        const dist = distFolder();
        const copy = path.join(dist, 'brivanel');
        fs.copyFileSync(exe, copy);
        fs.chmodSync(copy, 0o755);
        tool(fuses, [copy, 'archive-integrity-check=on']);
        const { file, given, args, cwd } = place(dist, scratch());
        tool(vesk, ['integrity', copy, copy, given], { cwd });
        if (tampered) tamper(file);
        const r = await start(copy, args, cwd);
        if (tampered) {
          assert.notStrictEqual(r.code, 0);
          assert.ok(r.stderr.includes(T.kIntegrityFailure + T.kHashMismatch), r.stderr);
          assert.ok(!r.stdout.includes(ran), r.stdout);
        } else {
          assert.strictEqual(r.code, 0, r.stderr);
          assert.ok(r.stdout.includes(ran), r.stdout);
        }
      });
    }
  }
});

// Entry bytes changed behind an intact header, read by each road a reader
// takes, with the archive in place and reached through a link from the
// resources folder to a file outside: the process ends on the first checked
// read, whatever name the reader used (the main script's own resolved path,
// for one).
test('with the integrity fuse on, a changed entry ends the process on every road', async (t) => {
  const texts = path.join(path.dirname(exe), 'fixed_texts.json');
  const roads = ['main', 'require', 'fs', 'stream', 'page'];
  const read = (road) => `read ${road}: MARK:${road}`;
  for (const name of ['in place', 'resources/app.vesk a link to a file outside']) {
    for (const road of [null, ...roads]) {
      await t.test(`${name}, ${road === null ? 'untouched: every road reads' : `${road} changed`}`, async () => {
        const dist = distFolder();
        const copy = path.join(dist, 'brivanel');
        fs.copyFileSync(exe, copy);
        fs.chmodSync(copy, 0o755);
        tool(fuses, [copy, 'archive-integrity-check=on']);
        const { file, given } = forms[name](dist, scratch(), fixture('vesk_roads_app'));
        tool(vesk, ['integrity', copy, copy, given]);
        if (road !== null) {
          const bytes = fs.readFileSync(file);
          const at = bytes.indexOf(`MARK:${road}`);
          assert.ok(at > 0 && bytes.indexOf(`MARK:${road}`, at + 1) < 0);
          bytes.write('FAKE', at);
          fs.writeFileSync(file, bytes);
        }
        const r = await start(copy, [texts, road === null ? 'all' : road]);
        if (road === null) {
          assert.strictEqual(r.code, 0, r.stderr);
          assert.deepStrictEqual(r.stdout.trim().split('\n'), roads.map(read));
        } else {
          assert.notStrictEqual(r.code, 0, r.stdout);
          assert.ok(r.stderr.includes(T.kIntegrityFailure), r.stderr);
          assert.ok(!r.stdout.includes(`read ${road}:`), r.stdout);
        }
      });
    }
  }
});

// An archive framed around the given header text, as the tool writes one.
function framed(text) {
  const body = Buffer.from(text);
  const padded = Math.ceil(body.length / 4) * 4;
  const bytes = Buffer.alloc(16 + padded);
  bytes.writeUInt32LE(4, 0);
  bytes.writeUInt32LE(8 + padded, 4);
  bytes.writeUInt32LE(4 + padded, 8);
  bytes.writeInt32LE(body.length, 12);
  body.copy(bytes, 16);
  return bytes;
}

test('an archive that does not open says which and why', async () => {
  const dir = scratch();
  const good = fs.readFileSync(pack(path.join(dir, 'good.vesk')));
  const damages = [
    ['header size larger than the file', T.kArchiveHeaderTooLargeReason, (() => {
      const bytes = Buffer.from(good);
      bytes.writeUInt32LE(bytes.length, 4);
      return bytes;
    })()],
    ['header not JSON', T.kArchiveHeaderNotJsonReason, framed('not json')],
    ['garbage where the header size is', T.kArchiveBadSizeReason, Buffer.from('garbage, no archive')],
    ['header text longer than its framing', T.kArchiveBadHeaderReason,
      (() => {
        const bytes = framed('{}');
        bytes.writeInt32LE(1000, 12);
        return bytes;
      })()],
    ['shorter than the header size', T.kArchiveTooShortReason, Buffer.from('abc')],
    ['missing', T.kArchiveMissingReason, null],
  ];
  for (const [name, reason, bytes] of damages) {
    const archive = path.join(dir, `${name.replaceAll(' ', '-')}.vesk`);
    if (bytes) fs.writeFileSync(archive, bytes);
    const r = await start(exe, [archive]);
    assert.strictEqual(r.code, 1, `${name}: ${r.stderr}`);
    assert.ok(r.stderr.includes(`${archive}: ${reason}`), `${name}: ${r.stderr}`);
  }

  // The same in the resources folder.
  const dist = distFolder();
  const copy = path.join(dist, 'brivanel');
  fs.copyFileSync(exe, copy);
  fs.chmodSync(copy, 0o755);
  const archive = path.join(dist, 'resources', 'app.vesk');
  fs.mkdirSync(path.dirname(archive));
  fs.writeFileSync(archive, framed('[]'));
  const r = await start(copy, []);
  assert.strictEqual(r.code, 1, r.stderr);
  assert.ok(r.stderr.includes(`${archive}: ${T.kArchiveHeaderNotJsonReason}`), r.stderr);
});

test('packing links', async (t) => {
  // An application folder as node-gyp leaves one: a link to the system's
  // python, a link to a shared folder, a dangling link, and a link inside.
  const outside = scratch();
  fs.writeFileSync(path.join(outside, 'python3'), 'outside file\n');
  fs.mkdirSync(path.join(outside, 'folder'));
  fs.writeFileSync(path.join(outside, 'folder', 'inner.txt'), 'inner\n');
  const source = path.join(scratch(), 'app');
  fs.cpSync(fixture('vesk_probe'), source, { recursive: true });
  const bins = path.join(source, 'build', 'node_gyp_bins');
  fs.mkdirSync(bins, { recursive: true });
  fs.symlinkSync(path.join(outside, 'python3'), path.join(bins, 'python3'));
  fs.symlinkSync(path.join(outside, 'folder'), path.join(source, 'shared'));
  fs.symlinkSync(path.join(source, 'gone'), path.join(source, 'dangling'));
  fs.symlinkSync('note.txt', path.join(source, 'note-link.txt'));
  // A named pipe left in the folder has no data to store.
  execFileSync('mkfifo', [path.join(source, 'fifo')]);

  const warned = (stderr, link, warning) =>
    stderr.split('\n').some((line) => line.includes(`${link}': ${warning}`));
  const listing = (archive) => tool(vesk, ['list', archive]).stdout.trim().split('\n');

  await t.test('links that lead out or nowhere are left out with a warning', async () => {
    const archive = path.join(scratch(), 'app.vesk');
    const { stderr } = tool(vesk, ['pack', source, archive]);
    assert.ok(warned(stderr, path.join('node_gyp_bins', 'python3'), T.kLinkLeadsOutWarning), stderr);
    assert.ok(warned(stderr, 'shared', T.kLinkLeadsOutWarning), stderr);
    assert.ok(warned(stderr, 'dangling', T.kLinkDanglingWarning), stderr);
    assert.ok(warned(stderr, 'fifo', T.kSpecialFileWarning), stderr);
    assert.deepStrictEqual(listing(archive), ['build/', 'build/node_gyp_bins/', 'main.js',
      'note-link.txt -> note.txt', 'note.txt', 'package.json']);
    const r = await start(exe, [archive]);
    assert.strictEqual(r.code, 0, r.stderr);
    assert.ok(r.stdout.includes(ran), r.stdout);
  });

  await t.test(`with ${T.kDereferenceOption} the targets are stored`, async () => {
    const archive = path.join(scratch(), 'app.vesk');
    const { stderr } = tool(vesk, ['pack', source, archive, T.kDereferenceOption]);
    assert.ok(!stderr.includes(T.kLinkLeadsOutWarning), stderr);
    assert.ok(warned(stderr, 'dangling', T.kLinkDanglingWarning), stderr);
    assert.deepStrictEqual(listing(archive), ['build/', 'build/node_gyp_bins/',
      'build/node_gyp_bins/python3', 'main.js', 'note-link.txt -> note.txt', 'note.txt',
      'package.json', 'shared/', 'shared/inner.txt']);
    const out = path.join(scratch(), 'python3');
    tool(vesk, ['extract', archive, 'build/node_gyp_bins/python3', out]);
    assert.strictEqual(fs.readFileSync(out, 'utf8'), 'outside file\n');
    const r = await start(exe, [archive]);
    assert.strictEqual(r.code, 0, r.stderr);
    assert.ok(r.stdout.includes(ran), r.stdout);
  });
});
