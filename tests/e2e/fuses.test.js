'use strict';
// The fuses: the fuse tool finds and changes them in a produced
// executable, and changing one fuse's byte changes that fuse's behaviour
// and no other. Fuses whose behaviour comes with later parts of the runtime
// join the observations below as they arrive.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, runFile, tempDir, tool, tools } = require('./harness');
const T = require('./fixed_texts');


function exec(file, args, env = {}) {
  return runFile(file, args, { env });
}

function copyOfExecutable() {
  const copy = path.join(tempDir(), 'brivanel');
  fs.copyFileSync(exe, copy);
  fs.chmodSync(copy, 0o755);
  return copy;
}

// Fuse index -> on, as the tool prints them.
async function readFuses(file) {
  const r = await exec(tools.fuses, [file]);
  assert.strictEqual(r.code, 0, r.stderr);
  const lines = r.stdout.trim().split('\n').map((line) => line.split(' '));
  assert.deepStrictEqual(lines.map(([index, name]) => [Number(index), name]),
    T.kFuseNames.map((name, index) => [index, name]));
  return lines.map(([, , state]) => state === 'on');
}

// A tiny application that says it ran, as a folder and packed.
const probe = (() => {
  const dir = path.join(tempDir(), 'probe');
  fs.mkdirSync(dir);
  fs.writeFileSync(path.join(dir, 'package.json'), '{"name":"probe","main":"main.js"}');
  fs.writeFileSync(path.join(dir, 'main.js'), "console.log('probe ran'); process.exit(0);");
  const archive = path.join(tempDir(), 'probe.vesk');
  tool(tools.vesk, ['pack', dir, archive]);
  return { dir, archive };
})();

// What this build lets one see of each fuse from outside. `file` lies in a
// folder of its own, where its resources folder is set up here.
async function observe(file) {
  const env = { XDG_CONFIG_HOME: tempDir() };
  const asNode = await exec(file, ['-p', "'as-node'"], { ...env, [T.kRunAsNodeEnvVar]: '1' });
  const logged = await exec(file, [`--${T.kEnableLoggingSwitch}`], { ...env, [T.kRunAsNodeEnvVar]: '' });
  const serviceWorkerLabel = T.kSchemeListLabels[3];
  const schemes = logged.stderr.split('\n')
    .map((line) => line.split(`${T.kSchemeListLogPrefix}${serviceWorkerLabel}=`)[1])
    .find((list) => list !== undefined);
  // An archive in the resources folder is checked against an integrity
  // table, which no build has until one is written into it; an application
  // folder is passed over when only the archive may hold the application.
  const resources = path.join(path.dirname(file), 'resources');
  fs.rmSync(resources, { recursive: true, force: true });
  fs.mkdirSync(resources);
  fs.copyFileSync(probe.archive, path.join(resources, 'app.vesk'));
  const archived = await exec(file, [], env);
  fs.rmSync(resources, { recursive: true });
  fs.cpSync(probe.dir, path.join(resources, 'app'), { recursive: true });
  const foldered = await exec(file, [], env);
  fs.rmSync(resources, { recursive: true });
  return {
    0: asNode.code === 0 && asNode.stdout === 'as-node\n',
    4: archived.stderr.includes(T.kIntegrityFailure + T.kTableMissing),
    5: !foldered.stdout.includes('probe ran'),
    6: logged.stderr.includes(`${T.kSnapshotLogPrefix}${T.kAltSnapshotFileName}`),
    7: (schemes ?? '').split(',').includes(T.kFileScheme),
  };
}

// Writes raw bytes into the block, as a damaged or hand-edited file would.
function setFuseByte(file, index, byte) {
  const bytes = fs.readFileSync(file);
  const at = bytes.indexOf(Buffer.from(T.kFuseMarker, 'latin1'));
  assert.ok(at >= 0);
  bytes[at + T.kFuseMarker.length + 2 + index] = byte;
  fs.writeFileSync(file, bytes);
}

test('the fuse tool prints and sets fuses by name or index', async () => {
  const copy = copyOfExecutable();
  const before = await readFuses(copy);
  const r = await exec(tools.fuses, [copy, `${T.kFuseNames[1]}=${before[1] ? 'off' : 'on'}`, `2=${before[2] ? 0 : 1}`]);
  assert.strictEqual(r.code, 0, r.stderr);
  const after = await readFuses(copy);
  assert.deepStrictEqual(after, before.map((on, i) => (i === 1 || i === 2 ? !on : on)));

  for (const bad of [['no-such-fuse=on'], [`${T.kFuseCount}=on`], [`${T.kFuseNames[0]}=maybe`], ['noequals']]) {
    assert.notStrictEqual((await exec(tools.fuses, [copy, ...bad])).code, 0, bad.join(' '));
  }
  assert.deepStrictEqual(await readFuses(copy), after);

  const plain = path.join(tempDir(), 'plain');
  fs.writeFileSync(plain, 'no fuses in here');
  assert.strictEqual((await exec(tools.fuses, [plain])).code, 1);
  assert.strictEqual((await exec(tools.fuses, [path.join(tempDir(), 'missing')])).code, 1);
});

test('flipping one fuse changes that fuse alone', async () => {
  const baseline = await observe(copyOfExecutable());
  const built = await readFuses(exe);
  for (const index of Object.keys(baseline).map(Number)) {
    assert.strictEqual(baseline[index], built[index], `fuse ${index} as built`);
    const copy = copyOfExecutable();
    const r = await exec(tools.fuses, [copy, `${index}=${built[index] ? 'off' : 'on'}`]);
    assert.strictEqual(r.code, 0, r.stderr);
    const expected = { ...baseline, [index]: !baseline[index] };
    assert.deepStrictEqual(await observe(copy), expected, `fuse ${index}`);
  }
});

test('a fuse is on only for the byte "1"', async () => {
  const cases = [['1', true], ['0', false], ['A', false], [0x01, false], [0x00, false]];
  for (const [byte, on] of cases) {
    // A fresh copy each time: one that has run may still be busy.
    const copy = copyOfExecutable();
    setFuseByte(copy, 0, typeof byte === 'string' ? byte.charCodeAt(0) : byte);
    assert.strictEqual((await observe(copy))[0], on, `byte ${JSON.stringify(byte)}`);
  }
});
