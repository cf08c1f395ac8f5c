'use strict';
// Shared helpers for end-to-end tests: run the real executable on a fixture
// application and collect what it prints and how it exits.
const assert = require('node:assert');
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const exe = process.env.BRIVANEL_EXE || path.join(__dirname, '..', '..', 'build', 'brivanel');
const fixtures = path.join(__dirname, 'fixtures');

// The X display the tests were started on, if any. Every run starts
// without it, however it is spawned, so the runtime picks its headless
// window back end and a developer's desktop (or xvfb-run) changes no test;
// the X11 tests hand it back on purpose.
const x11Display = process.env.DISPLAY;
delete process.env.DISPLAY;

function fixture(name) {
  return path.join(fixtures, name);
}

// Runs `file` with `args`; resolves { code, signal, stdout, stderr }.
// A run that outlives `timeoutMs` is killed and reported as such.
function runFile(file, args, { env = {}, cwd, timeoutMs = 30000, input } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(file, args, {
      cwd,
      env: { ...process.env, ...env },
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    let stdout = '';
    let stderr = '';
    child.stdout.setEncoding('utf8').on('data', (d) => { stdout += d; });
    child.stderr.setEncoding('utf8').on('data', (d) => { stderr += d; });
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    child.on('error', reject);
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stdout, stderr });
    });
    // A child that exits without reading its input must not fail the test.
    child.stdin.on('error', () => {});
    child.stdin.end(input);
  });
}

// The environment variable that sends a suite's pages down the fallback
// road: every run then starts its renderers from the bundle instead of the
// start-up snapshot (ctest runs the page suites once per road).
const noPageSnapshotEnvVar = 'BRIVANEL_E2E_NO_PAGE_SNAPSHOT';
let noPageSnapshotSwitch;
function pageRoadArgs(args) {
  if (!process.env[noPageSnapshotEnvVar]) return args;
  noPageSnapshotSwitch ??= JSON.parse(
    fs.readFileSync(path.join(path.dirname(exe), 'fixed_texts.json'), 'utf8')).kNoPageSnapshotSwitch;
  return [`--${noPageSnapshotSwitch}`, ...args];
}

// Runs brivanel with `args`, as runFile does.
function run(args, options) {
  return runFile(exe, pageRoadArgs(args), options);
}

// The one JSON report line a fixture application prints, read from a run
// that must have exited with 0 and whose report holds no error.
function reportOf(r) {
  assert.strictEqual(r.code, 0, `exit ${r.code} signal ${r.signal}\n${r.stdout}\n${r.stderr}`);
  const line = r.stdout.split('\n').find((l) => l.startsWith('{'));
  assert.ok(line, r.stdout + r.stderr);
  const report = JSON.parse(line);
  assert.strictEqual(report.error, undefined, report.error);
  return report;
}

// A fresh temporary folder, removed when the process exits.
function tempDir(prefix = 'brivanel-e2e-') {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// A function that makes a fresh folder, each time another, under one
// temporary folder removed at exit.
function scratchFolders(prefix) {
  const root = tempDir(prefix);
  let counter = 0;
  return () => fs.mkdtempSync(path.join(root, `d${counter++}-`));
}

// The build's tools beside the executable.
const tools = {
  vesk: path.join(path.dirname(exe), 'tools', 'brivanel-vesk'),
  fuses: path.join(path.dirname(exe), 'tools', 'brivanel-fuses'),
  // The stand-in window manager (tests/x11/xwm_main.cc).
  xwm: path.join(path.dirname(exe), 'tests', 'brivanel-xwm'),
  // Another program's global shortcut (tests/x11/hotkey_grabber_main.cc).
  hotkeyGrabber: path.join(path.dirname(exe), 'tests', 'brivanel-hotkey-grabber'),
};

// Runs a tool and fails the test unless it exits 0; returns what spawnSync
// gives.
function tool(file, args, options = {}) {
  const r = spawnSync(file, args, { encoding: 'utf8', ...options });
  assert.strictEqual(r.status, 0, `${path.basename(file)} ${args.join(' ')}: ${r.stderr}`);
  return r;
}

module.exports = { exe, fixture, reportOf, run, runFile, scratchFolders, tempDir, tool, tools, x11Display };
