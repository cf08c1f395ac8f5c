'use strict';
// Child process kinds: they serve their channel (descriptor 3) until it
// closes, report crashes with their crash keys, and log as they are told.
const test = require('node:test');
const assert = require('node:assert');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { exe, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const channel = `--${T.kChannelSwitch}=${T.kChildChannelFd}`;
const typeSwitch = (type) => `--${T.kProcessTypeSwitch}=${type}`;

// Starts a child with a channel; resolves its exit once it ends.
function startChild(args, env = {}) {
  const stdio = ['ignore', 'pipe', 'pipe'];
  stdio[T.kChildChannelFd] = 'pipe';
  const child = spawn(exe, args, { stdio, env: { ...process.env, XDG_CONFIG_HOME: tempDir(), ...env } });
  let stderr = '';
  child.stderr.setEncoding('utf8').on('data', (d) => { stderr += d; });
  const exited = new Promise((resolve) => {
    child.on('close', (code, signal) => resolve({ code, signal, stderr }));
  });
  return { child, exited, channel: child.stdio[T.kChildChannelFd] };
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Resolves once `pid` catches `signal`: a signal sent before the crash
// handler is installed would kill the child with no report, however loaded
// the machine.
async function handlerInstalled(pid, signal) {
  const bit = 1n << BigInt(os.constants.signals[signal] - 1);
  for (let waited = 0; waited < 30000; waited += 20) {
    const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
    const caught = BigInt(`0x${/^SigCgt:\s*([0-9a-f]+)$/m.exec(status)[1]}`);
    if (caught & bit) return;
    await sleep(20);
  }
  throw new Error(`process ${pid} never caught ${signal}`);
}

test('GPU, renderer and utility processes run until their channel closes', async () => {
  for (const type of [T.kGpuProcess, T.kRendererProcess, T.kUtilityProcess]) {
    const { child, exited, channel: end } = startChild([typeSwitch(type), channel]);
    await sleep(200);
    assert.strictEqual(child.exitCode, null, `${type} ended with its channel open`);
    end.write('ignored bytes');
    end.end();
    const r = await exited;
    assert.strictEqual(r.code, 0, `${type}: ${r.stderr}`);
  }
});

test('a crashing child writes a report with its crash keys into the user-data folder', async () => {
  const userData = path.join(tempDir(), 'user data');
  const { child, exited } = startChild([typeSwitch(T.kGpuProcess), channel,
    `--${T.kUserDataDirSwitch}=${userData}`], { [T.kEnableStackDumpingEnvVar]: '1' });
  const pid = child.pid;
  await handlerInstalled(pid, 'SIGSEGV');
  child.kill('SIGSEGV');
  const r = await exited;
  assert.strictEqual(r.signal, 'SIGSEGV', r.stderr);
  // The report comes first, then the stack dump the variable asked for.
  assert.ok(r.stderr.includes(`${T.kStackDumpSignalText}${os.constants.signals.SIGSEGV}`), r.stderr);
  const report = fs.readFileSync(path.join(userData, T.kCrashDumpsFolderName, `${pid}.crash`), 'utf8');
  const lines = report.split('\n');
  for (const line of [`${T.kProcessTypeCrashKey}=${T.kGpuProcess}`,
    `${T.kPlatformCrashKey}=${T.kPlatformCrashKeyValue}`,
    `${T.kProductAnnotationKey}=${T.kProductName}`,
    `${T.kVersionAnnotationKey}=${T.kRuntimeVersion}`, `signal=${os.constants.signals.SIGSEGV}`]) {
    assert.ok(lines.includes(line), `${line} missing from:\n${report}`);
  }
});

test('the crash-dump variable moves the reports', async () => {
  const dumps = path.join(tempDir(), 'dumps');
  const { child, exited } = startChild([typeSwitch(T.kRendererProcess), channel],
    { [T.kCrashDumpDirEnvVar]: dumps });
  const pid = child.pid;
  await handlerInstalled(pid, 'SIGABRT');
  child.kill('SIGABRT');
  await exited;
  assert.ok(fs.existsSync(path.join(dumps, `${pid}.crash`)));
});

test('logging goes where the switches and variables say', async () => {
  const infoLine = `${T.kSchemeListLogPrefix}${T.kSchemeListLabels[0]}=`;
  const enable = `--${T.kEnableLoggingSwitch}`;
  const cases = [
    { args: [], env: {}, logged: false },
    { args: [enable], env: {}, logged: true },
    { args: [], env: { [T.kEnableLoggingEnvVar]: '' }, logged: true },
    { args: [enable, `--${T.kLogLevelSwitch}=2`], env: {}, logged: false },
    { args: [enable, `--${T.kLogLevelSwitch}=9`], env: {}, logged: true },
  ];
  for (const c of cases) {
    // The browser process logs its start-up before it looks at its arguments.
    const r = await run(c.args, { env: { XDG_CONFIG_HOME: tempDir(), [T.kRunAsNodeEnvVar]: '', ...c.env } });
    assert.strictEqual(r.stderr.includes(infoLine), c.logged, `${JSON.stringify(c)}:\n${r.stderr}`);
  }

  // A child asked for a file appends to the one it is given.
  const logFile = path.join(tempDir(), 'child.log');
  fs.writeFileSync(logFile, 'earlier\n');
  const { exited, channel: end } = startChild([typeSwitch(T.kGpuProcess), channel,
    `${enable}=${T.kLogToFileValue}`, `--${T.kLogFileSwitch}=${logFile}`]);
  end.end();
  const r = await exited;
  assert.strictEqual(r.code, 0, r.stderr);
  const text = fs.readFileSync(logFile, 'utf8');
  assert.ok(text.startsWith('earlier\n'), text);
  assert.ok(text.includes(infoLine), text);
  assert.ok(!r.stderr.includes(infoLine), r.stderr);
});

test('the crash handler serves until its channel closes, with or without a client', async () => {
  for (const record of [[], [`--${T.kCrashClientHandleSwitch}=not-a-descriptor`]]) {
    const { child, exited, channel: end } = startChild([typeSwitch(T.kCrashHandlerProcess), channel, ...record]);
    await sleep(100);
    assert.strictEqual(child.exitCode, null);
    end.end();
    assert.strictEqual((await exited).code, 0);
  }
  const alone = await run([typeSwitch(T.kCrashHandlerProcess)]);
  assert.strictEqual(alone.code, 0, alone.stderr);
});
