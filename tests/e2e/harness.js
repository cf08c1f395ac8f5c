'use strict';
// Shared helpers for end-to-end tests: run the real executable on a fixture
// application and collect what it prints and how it exits.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const exe = process.env.BRIVANEL_EXE || path.join(__dirname, '..', '..', 'build', 'brivanel');
const fixtures = path.join(__dirname, 'fixtures');

function fixture(name) {
  return path.join(fixtures, name);
}

// Runs brivanel with `args`; resolves { code, signal, stdout, stderr }.
// A run that outlives `timeoutMs` is killed and reported as such.
function run(args, { env = {}, cwd, timeoutMs = 30000, input } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(exe, args, {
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
    if (input !== undefined) child.stdin.end(input);
    else child.stdin.end();
  });
}

// A fresh temporary folder, removed when the process exits.
function tempDir(prefix = 'brivanel-e2e-') {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

module.exports = { exe, fixture, run, tempDir };
