'use strict';
// Applications packed into archives with the archive tool: they run from
// the resources folder and from the command line, read their own files
// through require and fs, cannot write into the archive, and, with the
// integrity fuse on, a changed archive ends the process.
const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, run, runFile, scratchFolders, tool, tools } = require('./harness');
const T = require('./fixed_texts');

// One temporary folder for the whole file, removed at exit.
const scratch = scratchFolders();
const { vesk, fuses } = tools;


// The fixture folder as the test packs it: with a link, and with native
// modules built here (none when no compiler is at hand).
const source = (() => {
  const dir = path.join(scratch(), 'app');
  fs.cpSync(fixture('vesk_app'), dir, { recursive: true });
  fs.symlinkSync('answer.js', path.join(dir, 'lib', 'linked.js'));
  const addon = path.join(dir, 'native', 'addon.c');
  for (const out of [path.join(dir, 'native', 'packed.node'), path.join(dir, 'assets', 'unpacked.node')]) {
    spawnSync('cc', ['-shared', '-fPIC', '-I/usr/include/node', addon, '-o', out]);
  }
  fs.rmSync(addon);
  return dir;
})();
const haveAddons = fs.existsSync(path.join(source, 'native', 'packed.node'));

function pack(archive) {
  fs.mkdirSync(path.dirname(archive), { recursive: true });
  tool(vesk, ['pack', source, archive, '--block-size', '4096', '--unpack', 'assets/*']);
  return archive;
}

// Copies made from archives go to a folder of the test's own: runs that end
// on an integrity failure cannot delete theirs.
// Only the texts the fixture reads: one environment string has a size
// limit (128 KiB), which all the texts together pass.
const env = {
  VESK_FIXTURE_TEXTS: JSON.stringify({ kModuleName: T.kModuleName, kNamesExportName: T.kNamesExportName }),
  TMPDIR: scratch(),
};

function report(r) {
  const line = r.stdout.split('\n').find((l) => l.startsWith('REPORT '));
  assert.ok(line, `no report (exit ${r.code}, signal ${r.signal}):\n${r.stdout}\n${r.stderr}`);
  return JSON.parse(line.slice('REPORT '.length));
}

// An executable of its own beside a resources folder, so that fuses and the
// integrity table can change without touching the build.
function distribution({ integrity = false, onlyArchive = false } = {}) {
  const dir = scratch();
  const copy = path.join(dir, 'brivanel');
  fs.copyFileSync(exe, copy);
  fs.chmodSync(copy, 0o755);
  tool(fuses, [copy, `archive-integrity-check=${integrity ? 'on' : 'off'}`,
    `only-load-app-from-archive=${onlyArchive ? 'on' : 'off'}`]);
  const archive = path.join(dir, 'resources', 'app.vesk');
  return { dir, copy, archive };
}

function runDist(dist) {
  return runFile(dist.copy, [], { env: { ...env, XDG_CONFIG_HOME: path.join(dist.dir, 'config') } });
}

function patchFile(file, find, replace) {
  const bytes = fs.readFileSync(file);
  const at = bytes.indexOf(find);
  assert.ok(at >= 0, `${find} not in ${file}`);
  Buffer.from(replace).copy(bytes, at);
  fs.writeFileSync(file, bytes);
}

test('an application packed with the tool runs from the command line', async () => {
  const archive = pack(path.join(scratch(), 'fixture.vesk'));
  const r = report(await run([archive], { env: { ...env, XDG_CONFIG_HOME: scratch() } }));
  assert.strictEqual(r.filename, path.join(archive, 'main.js'));

  // require: modules, JSON, a package's main, a link, native modules.
  assert.strictEqual(r.answer, 42);
  assert.strictEqual(r.linked, 42);
  assert.deepStrictEqual(r.data, { colours: ['red', 'green'], count: 2 });
  assert.strictEqual(r.dep, 'dep 42');
  if (haveAddons) {
    assert.deepStrictEqual(r.packedAddon, { value: 7 });
    assert.deepStrictEqual(r.unpackedAddon, { value: 7 });
  }

  // fs reads.
  assert.strictEqual(r.readFileSync, '0123456789abcdef\n');
  assert.strictEqual(r.readFileSyncBytes, 17);
  assert.deepStrictEqual(r.readFile, { value: '0123456789abcdef\n' });
  assert.deepStrictEqual(JSON.parse(r.promisesReadFile.value), r.data);
  assert.deepStrictEqual(r.unpackedText, { value: 'unpacked text\n' });
  assert.strictEqual(r.dirIsDirectory, true);
  assert.strictEqual(r.rootIsDirectory, true);
  assert.strictEqual(r.fileSize, 17);
  assert.strictEqual(r.linkIsLink, true);
  assert.strictEqual(r.linkStatIsFile, true);
  assert.strictEqual(r.statCallback, 17);
  assert.deepStrictEqual(r.exists, [true, false]);
  const expectedRoot = ['assets', 'data.json', 'digits.txt', 'lib', 'main.js', 'native', 'node_modules',
    'package.json'];
  assert.deepStrictEqual(r.readdirSync, expectedRoot);
  assert.deepStrictEqual(r.readdirTypes, [['answer.js', true, false], ['linked.js', false, true]]);
  assert.strictEqual(r.realpath, path.join(archive, 'lib', 'answer.js'));
  assert.deepStrictEqual(r.stream, { value: '2345' });
  assert.deepStrictEqual(r.streamMissing, { code: 'ENOENT' });

  // Missing entries fail as missing files do; writes say the archive is
  // read-only.
  assert.deepStrictEqual(r.missing,
    { readFileSync: 'ENOENT', statSync: 'ENOENT', readdirSync: 'ENOENT', require: 'MODULE_NOT_FOUND' });
  for (const [call, result] of Object.entries(r.writes)) {
    assert.strictEqual(result.code, 'EROFS', call);
    assert.ok(result.message.includes(T.kReadOnlyError), `${call}: ${result.message}`);
  }
});

test('the archive module', async () => {
  const archive = pack(path.join(scratch(), 'module.vesk'));
  const tmp = scratch();
  const { module: m } = report(await run([archive], {
    env: { ...env, XDG_CONFIG_HOME: scratch(), TMPDIR: tmp },
  }));
  const N = m.names;
  assert.strictEqual(m.noArgument, T.kNotAPathError);
  assert.strictEqual(m.undefinedArgument, T.kNotAPathError);
  assert.strictEqual(m.nullArgument, T.kOpenFailedError);
  assert.strictEqual(m.withoutNew.message, T.kConstructWithNewError);
  assert.strictEqual(m.withoutNew.name, 'TypeError');
  assert.strictEqual(m.sharedDescriptor, true);
  assert.strictEqual(m.directoryInfo, false);
  assert.deepStrictEqual([m.fileKind, m.directoryKind, m.linkKind],
    [N.kindFile, N.kindDirectory, N.kindLink]);
  assert.strictEqual(m.fileInfo[N.sizeKey], 17);
  assert.strictEqual(m.fileInfo[N.unpackedKey], false);
  assert.ok(m.fileInfo[N.offsetKey] > 0);
  // No integrity is reported when the fuse is off.
  assert.ok(!(N.integrityKey in m.fileInfo));
  assert.strictEqual(m.unpackedInfo[N.unpackedKey], true);
  assert.strictEqual(m.unpackedInfo[N.offsetKey], 0);
  assert.ok(!(N.integrityKey in m.unpackedInfo));
  assert.deepStrictEqual(m.rootListing, [...m.rootListing].sort());
  assert.deepStrictEqual(m.splitSelf,
    { [N.isArchiveKey]: true, [N.archivePathKey]: archive, [N.innerPathKey]: '' });
  assert.deepStrictEqual(m.splitOutside, { [N.isArchiveKey]: false });
  assert.strictEqual(m.splitNumber, false);
  assert.strictEqual(m.wrongReceiver, 'TypeError');
  // One copy per entry, with the entry's bytes, gone once the process is.
  assert.strictEqual(m.copies[0], m.copies[1]);
  assert.strictEqual(path.dirname(m.copies[0]), tmp);
  assert.strictEqual(m.copiedText, '0123456789abcdef\n');
  assert.deepStrictEqual(fs.readdirSync(tmp), []);
});

test('an application packed with the tool runs from the resources folder', async () => {
  const dist = distribution();
  pack(dist.archive);
  const r = report(await runDist(dist));
  assert.strictEqual(r.filename, path.join(dist.archive, 'main.js'));
  assert.strictEqual(r.dep, 'dep 42');
  assert.deepStrictEqual(r.unpackedText, { value: 'unpacked text\n' });
});

test('with the integrity fuse on', async (t) => {
  const fatal = T.kIntegrityFailure;

  await t.test('a listed archive runs and its entries carry integrity', async () => {
    const dist = distribution({ integrity: true });
    pack(dist.archive);
    tool(vesk, ['integrity', dist.copy, dist.copy, dist.archive]);
    const r = report(await runDist(dist));
    assert.strictEqual(r.dep, 'dep 42');
    assert.ok(r.module.names.integrityKey in r.module.fileInfo);
    assert.ok(!(r.module.names.integrityKey in r.module.unpackedInfo));
  });

  await t.test('a changed header byte ends the process', async () => {
    const dist = distribution({ integrity: true });
    pack(dist.archive);
    tool(vesk, ['integrity', dist.copy, dist.copy, dist.archive]);
    patchFile(dist.archive, '"digits.txt"', '"Digits.txt"');
    const r = await runDist(dist);
    assert.notStrictEqual(r.code, 0);
    assert.ok(r.stderr.includes(fatal + T.kHashMismatch), r.stderr);
    assert.ok(!r.stdout.includes('REPORT'));
  });

  await t.test('an entry read through fs with a wrong hash ends the process', async () => {
    const dist = distribution({ integrity: true });
    pack(dist.archive);
    tool(vesk, ['integrity', dist.copy, dist.copy, dist.archive]);
    // main.js reads digits.txt with fs only after it has started.
    patchFile(dist.archive, '0123456789abcdef', '0123456789abcdeF');
    const r = await runDist(dist);
    assert.notStrictEqual(r.code, 0);
    assert.ok(r.stderr.includes(fatal + T.kHashMismatch), r.stderr);
    assert.ok(!r.stdout.includes('REPORT'));
  });

  await t.test('an archive that is not listed ends the process', async () => {
    const dist = distribution({ integrity: true });
    pack(dist.archive);
    const other = pack(path.join(dist.dir, 'resources', 'other.vesk'));
    tool(vesk, ['integrity', dist.copy, dist.copy, other]);
    const r = await runDist(dist);
    assert.notStrictEqual(r.code, 0);
    assert.ok(r.stderr.includes(fatal + T.kNotListed), r.stderr);
  });

  await t.test('with the fuse off nothing is checked', async () => {
    const dist = distribution({ integrity: false });
    pack(dist.archive);
    patchFile(dist.archive, '0123456789abcdef', '0123456789abcdeF');
    const r = report(await runDist(dist));
    assert.strictEqual(r.readFileSync, '0123456789abcdeF\n');
    assert.ok(!(r.module.names.integrityKey in r.module.fileInfo));
  });
});

test('with the archive-only fuse on, only an archive is an application', async () => {
  const folder = distribution({ onlyArchive: true });
  fs.cpSync(source, path.join(folder.dir, 'resources', 'app'), { recursive: true, verbatimSymlinks: true });
  let r = await runDist(folder);
  assert.notStrictEqual(r.code, 0);
  assert.ok(!r.stdout.includes('REPORT'));

  // A folder that carries the archive's name is no archive.
  fs.renameSync(path.join(folder.dir, 'resources', 'app'), folder.archive);
  r = await runDist(folder);
  assert.notStrictEqual(r.code, 0);
  assert.ok(r.stderr.includes(folder.archive), r.stderr);
  assert.ok(!r.stdout.includes('REPORT'));

  const archive = distribution({ onlyArchive: true });
  pack(archive.archive);
  assert.strictEqual(report(await runDist(archive)).dep, 'dep 42');
});

test("the packer keeps to the readers' header depth, one limit for both", async () => {
  // A folder level costs two levels of the header (the entry and its
  // files), the root two, a file with its integrity blocks three.
  const deepest = Math.floor((T.kMaxVeskHeaderNesting - 5) / 2);
  const make = (levels) => {
    const root = path.join(scratch(), `deep-${levels}`);
    const dirs = Array(levels).fill('d');
    fs.mkdirSync(path.join(root, ...dirs), { recursive: true });
    fs.writeFileSync(path.join(root, ...dirs, 'main.js'),
      "console.log('deep main'); require('brivanel').app.quit();\n");
    fs.writeFileSync(path.join(root, 'package.json'),
      JSON.stringify({ name: 'deep-app', main: [...dirs, 'main.js'].join('/') }));
    return { root, archive: path.join(scratch(), `deep-${levels}.vesk`), entry: [...dirs, 'main.js'].join('/') };
  };

  // At the limit: packed, and the runtime reads it and runs its main script.
  const fits = make(deepest);
  tool(vesk, ['pack', fits.root, fits.archive]);
  const r = await run([fits.archive]);
  assert.strictEqual(r.code, 0, r.stderr);
  assert.match(r.stdout, /deep main/);

  // One level more: refused before anything is written, naming the limit
  // and the deepest entry.
  const deep = make(deepest + 1);
  const refused = spawnSync(vesk, ['pack', deep.root, deep.archive], { encoding: 'utf8' });
  assert.strictEqual(refused.status, 1, refused.stderr);
  assert.ok(refused.stderr.includes(`${T.kHeaderTooDeepError}${T.kMaxVeskHeaderNesting}` +
    `${T.kHeaderDeepestPathText}'${deep.entry}'`), refused.stderr);
  assert.deepStrictEqual(fs.readdirSync(path.dirname(deep.archive)).filter((n) => n.startsWith('deep-' + (deepest + 1) + '.vesk')), []);
});
