'use strict';
// A damaged or hostile user-data folder: every state file the runtime
// reads there, replaced by each kind of damage (no access, a FIFO, a link
// to /dev/zero, a file past the size limit, malformed content, a folder),
// never blocks start-up, is never written over and costs nothing but one
// line on stderr; a malformed one is moved aside before defaults replace
// it. Then what the runtime makes is private whatever the umask, and a
// user-data path that is no folder ends start-up with one line and exit 1.
const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, runFile, tempDir } = require('./harness');
const T = require('./fixed_texts');

const app = fixture('state_files_app');

// Root reads a file of mode 000 all the same: the runs go as nobody then,
// through setpriv (no setuid helper, no password). Without either, the
// rows that need another user are skipped.
const NOBODY = 65534;
const isRoot = process.getuid() === 0;
const setpriv = ['/usr/bin/setpriv', '/bin/setpriv'].find((p) => fs.existsSync(p));
const asOther = isRoot && setpriv &&
  spawnSync(setpriv, [`--reuid=${NOBODY}`, `--regid=${NOBODY}`, '--clear-groups', 'true']).status === 0;
const noAccessSkip = isRoot && !asOther ? 'runs as root and no other user can be taken on' : false;

function chownTree(dir) {
  if (!asOther) return;
  spawnSync('chown', ['-hR', `${NOBODY}:${NOBODY}`, dir]);
}

// One run of the fixture with its folders in `dir`; `umask` as an octal
// text. Resolves { code, signal, stdout, stderr, report }.
async function start(dir, { args = [], umask, exeArgs = [] } = {}) {
  chownTree(dir);
  let file = exe;
  let argv = [...exeArgs, app, ...args];
  if (umask !== undefined) {
    argv = ['-c', `umask ${umask}; exec "$@"`, 'sh', file, ...argv];
    file = '/bin/sh';
  }
  if (asOther) {
    argv = [`--reuid=${NOBODY}`, `--regid=${NOBODY}`, '--clear-groups', '--', file, ...argv];
    file = setpriv;
  }
  const r = await runFile(file, argv, {
    cwd: dir,
    timeoutMs: 20000,
    env: { HOME: dir, TMPDIR: dir, XDG_CONFIG_HOME: path.join(dir, 'config'),
      XDG_DATA_HOME: path.join(dir, 'data'), XDG_CACHE_HOME: path.join(dir, 'cache') },
  });
  const line = r.stdout.split('\n').find((l) => l.startsWith('{'));
  r.report = line ? JSON.parse(line) : undefined;
  return r;
}

const userDataOf = (dir) => path.join(dir, 'config', 'state-files-app');

// A folder that has been through one clean run, so that every state file
// exists; each case damages a copy of it.
let baseline;
async function cleanRun() {
  if (baseline) return baseline;
  const dir = tempDir();
  const first = await start(dir);
  assert.strictEqual(first.code, 0, first.stderr);
  assert.strictEqual(first.report.error, undefined, first.report.error);
  // What a second run on an undamaged copy reports (the word is there
  // already, say) is what every damaged run must report.
  const again = tempDir();
  fs.cpSync(dir, again, { recursive: true });
  const r = await start(again);
  assert.strictEqual(r.code, 0, r.stderr);
  assert.strictEqual(r.stderr, '');
  baseline = { dir, report: r.report };
  return baseline;
}

// The files, relative to the user-data folder. `aside`: what a malformed
// one is renamed to (none: any content is valid, or it is refused without
// being replaced). `line`: an unreadable one is said on stderr.
const files = [
  { name: 'Preferences', json: true },
  { name: 'Partitions/kept/Preferences', json: true },
  { name: 'local-state', json: true },
  { name: 'Registry.json', json: true },
  { name: 'JumpLists.json', json: true },
  // Its words unread, the word is new again (and kept in memory).
  { name: 'Custom Dictionary.txt', unreadableReport: { word: true } },
  { name: 'Network/Cookies', aside: T.kDamagedSuffix },
  // A key that cannot be read is refused to the caller (encryptString
  // throws), never replaced by a new one.
  { name: 'Safe Storage Key', quiet: true, refused: 'sealed' },
];

const KEPT = '{"kept": "the user\'s"';
const damages = [
  { name: 'mode 000', skip: noAccessSkip,
    make: (p) => { fs.writeFileSync(p, KEPT); fs.chmodSync(p, 0o000); } },
  { name: 'FIFO', make: (p) => spawnSync('mkfifo', [p]) },
  { name: 'link to /dev/zero', make: (p) => fs.symlinkSync('/dev/zero', p) },
  { name: 'over 64 MiB', make: (p) => {
    fs.writeFileSync(p, KEPT);
    fs.truncateSync(p, T.kMaxStateFileBytes + 1);
  } },
  { name: 'malformed', malformed: true, make: (p) => fs.writeFileSync(p, KEPT) },
  { name: 'folder', make: (p) => { fs.mkdirSync(p); fs.writeFileSync(path.join(p, 'inside'), KEPT); } },
];

// What can be compared of a path without reading through it.
function look(p) {
  const st = fs.lstatSync(p, { throwIfNoEntry: false });
  if (!st) return null;
  const out = { type: st.isSymbolicLink() ? 'link' : st.isFIFO() ? 'fifo' : st.isDirectory() ? 'dir' : 'file',
    mode: st.mode & 0o7777, size: st.size };
  if (out.type === 'link') out.target = fs.readlinkSync(p);
  if (out.type === 'dir') out.entries = fs.readdirSync(p);
  if (out.type === 'file' && st.size < 1024) out.content = fs.readFileSync(p, 'utf8');
  return out;
}

test('each damaged state file: start-up goes on, the file stays, one line says so', async (t) => {
  const clean = await cleanRun();
  const cases = [];
  for (const file of files) {
    for (const damage of damages) {
      if (damage.malformed && !file.json && !file.aside) continue;
      cases.push({ file, damage });
    }
  }
  // A few runs at a time: enough to be quick, few enough that a slow
  // machine does not take a loaded run for a blocked one.
  let running = 0;
  const waiting = [];
  const slot = async (fn) => {
    while (running >= 6) await new Promise((resolve) => waiting.push(resolve));
    running += 1;
    try {
      return await fn();
    } finally {
      running -= 1;
      waiting.shift()?.();
    }
  };
  await Promise.all(cases.map(({ file, damage }) => t.test(`${file.name} × ${damage.name}`,
    { skip: damage.skip }, () => slot(async () => {
      const dir = tempDir();
      fs.cpSync(clean.dir, dir, { recursive: true });
      const userData = userDataOf(dir);
      const p = path.join(userData, file.name);
      fs.rmSync(p, { force: true });
      damage.make(p);
      chownTree(dir);
      const before = look(p);
      const r = await start(dir);
      assert.strictEqual(r.signal, null, `blocked or killed:\n${r.stderr}`);
      assert.strictEqual(r.code, 0, r.stderr);
      assert.ok(r.report, r.stdout + r.stderr);
      // The application saw no difference: what it changed lives in
      // memory (the words, the cookie), except what a missing key refuses.
      const { userData: _u, ...seen } = r.report;
      const { userData: _c, ...expected } = clean.report;
      if (file.refused) {
        assert.match(String(seen[file.refused]), /Error/);
        delete seen[file.refused];
        delete expected[file.refused];
      }
      if (!damage.malformed) Object.assign(expected, file.unreadableReport);
      assert.deepStrictEqual(seen, expected);

      const mentions = r.stderr.split('\n').filter((l) => l.includes(p));
      if (damage.malformed) {
        const aside = p + (file.aside ?? T.kMalformedStateFileSuffix);
        assert.strictEqual(fs.readFileSync(aside, 'utf8'), KEPT);
        const now = fs.lstatSync(p);
        assert.ok(now.isFile());
        assert.strictEqual(now.mode & 0o777, 0o600);
        if (file.json) {
          JSON.parse(fs.readFileSync(p, 'utf8'));
          assert.deepStrictEqual(mentions, [`${T.kStateFileMalformedNote}${aside}`]);
        }
        return;
      }
      // Unreadable: left exactly as it was, nothing set aside beside it.
      assert.deepStrictEqual(look(p), before);
      for (const suffix of [T.kMalformedStateFileSuffix, T.kDamagedSuffix]) {
        assert.strictEqual(fs.existsSync(p + suffix), false, `${p}${suffix} made`);
      }
      if (file.quiet) return;
      assert.strictEqual(mentions.length, 1, r.stderr);
      assert.ok(mentions[0].startsWith(`${T.kStateFileUnreadableNote}${p} (`), mentions[0]);
    }))));
});

test('what the runtime makes in the user-data folder is private under umask 000', async () => {
  const dir = tempDir();
  const r = await start(dir, { umask: '000' });
  assert.strictEqual(r.code, 0, r.stderr);
  assert.strictEqual(r.report.error, undefined, r.report.error);
  const wrong = [];
  const walk = (folder) => {
    for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
      const p = path.join(folder, entry.name);
      const mode = fs.lstatSync(p).mode & 0o777;
      if (entry.isDirectory()) {
        if (mode !== 0o700) wrong.push(`${p} ${mode.toString(8)}`);
        walk(p);
      } else if (entry.isFile() && mode !== 0o600) {
        wrong.push(`${p} ${mode.toString(8)}`);
      }
    }
  };
  const userData = userDataOf(dir);
  assert.strictEqual(fs.statSync(userData).mode & 0o777, 0o700);
  walk(userData);
  assert.deepStrictEqual(wrong, []);
  // The partition's folders are among them.
  assert.ok(fs.existsSync(path.join(userData, 'Partitions', 'kept', 'Preferences')));
});

test('a user-data path that is no folder: one line naming it, exit 1', async () => {
  const cases = [
    { name: 'the default folder is a file', blocking: (dir) => userDataOf(dir), options: () => ({}) },
    { name: '--user-data-dir below a file', blocking: (dir) => path.join(dir, 'file'),
      options: (dir) => ({ exeArgs: [`--user-data-dir=${path.join(dir, 'file', 'data')}`] }) },
    { name: "app.setPath('userData') to a file", blocking: (dir) => path.join(dir, 'file'),
      options: (dir) => ({ args: [path.join(dir, 'file')] }) },
  ];
  for (const c of cases) {
    const dir = tempDir();
    fs.mkdirSync(path.join(dir, 'config'));
    const blocking = c.blocking(dir);
    fs.writeFileSync(blocking, 'a file');
    if (blocking !== path.join(dir, 'file')) fs.writeFileSync(path.join(dir, 'file'), '');
    const r = await start(dir, c.options(dir));
    assert.strictEqual(r.signal, null, `${c.name}: ${r.stderr}`);
    assert.strictEqual(r.code, 1, `${c.name}: ${r.stderr}`);
    assert.deepStrictEqual(r.stderr.split('\n').filter(Boolean), [`${T.kUserDataNotAFolderNote}${blocking}`],
      c.name);
    assert.strictEqual(fs.readFileSync(blocking, 'utf8'), 'a file', c.name);
  }
});
