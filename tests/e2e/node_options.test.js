'use strict';
// The main process and utility processes as Node.js, side by side with
// Debian's node on the same inputs: heap limits, process.execArgv and what
// fork children inherit, the warning hint, Node.js options the command
// line does not pass on, and --inspect-brk.
const test = require('node:test');
const assert = require('node:assert');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const WebSocket = require('ws');
const { exe, fixture, run, runFile, tempDir, tool, tools } = require('./harness');
const T = require('./fixed_texts');

const app = fixture('node_options_app');
const inApp = (name) => path.join(app, name);
// The tests run under Debian's node.
const node = process.execPath;

// A copy of the executable with the named fuses set as given.
function executableWith(fuses) {
  const copy = path.join(tempDir(), 'brivanel');
  fs.copyFileSync(exe, copy);
  fs.chmodSync(copy, 0o755);
  tool(tools.fuses, [copy, ...Object.entries(fuses).map(([name, on]) => `${name}=${on ? 'on' : 'off'}`)]);
  return copy;
}
const fuse2 = T.kFuseNames[2];
const fuse3 = T.kFuseNames[3];

const lastJson = (r) => {
  assert.strictEqual(r.code, 0, `exit ${r.code}\n${r.stderr}`);
  const line = r.stdout.split('\n').filter((l) => l.startsWith('{')).pop();
  assert.ok(line, r.stdout + r.stderr);
  return JSON.parse(line);
};

// The same probe under the runtime (main process, utility process, fork
// child) and under node (main process, fork child).
async function probeBoth({ options = [], env = {} }) {
  const ours = lastJson(await run([...options, app, 'probe'], { env }));
  const theirs = lastJson(await runFile(node, [...options, inApp('node_main.js'), 'probe'], { env }));
  return { ours, theirs };
}

test('the heap limit is node\'s, by default and with heap options in the options variable', async () => {
  const cases = [
    { name: 'default' },
    { name: 'old space', env: { [T.kNodeOptionsVariable]: '--max-old-space-size=512' } },
    { name: 'both generations',
      env: { [T.kNodeOptionsVariable]: '--max-semi-space-size=8 --max-old-space-size=300' } },
  ];
  const limits = [];
  for (const { name, env } of cases) {
    const { ours, theirs } = await probeBoth({ env });
    assert.strictEqual(ours.main.limit, theirs.main.limit, `${name}: main process`);
    assert.strictEqual(ours.utility.limit, theirs.main.limit, `${name}: utility process`);
    assert.strictEqual(ours.forked.limit, theirs.forked.limit, `${name}: fork child`);
    limits.push(ours.main.limit);
  }
  // The options changed the limit: the cases measured different things.
  assert.strictEqual(new Set(limits).size, cases.length, limits.join(' '));
});

test('process.execArgv holds the Node.js options that reached Node.js, and fork children inherit them', async () => {
  const cases = [
    [],
    ['--enable-source-maps'],
    ['--no-deprecation', '--dns-result-order=ipv4first'],
    // An inspector option that starts no inspector.
    ['--inspect-port=0'],
    // Node.js counts no "--" among its options.
    ['--no-deprecation', '--'],
  ];
  for (const options of cases) {
    const { ours, theirs } = await probeBoth({ options });
    const name = options.join(' ') || 'none';
    assert.deepStrictEqual(ours.main, theirs.main, `${name}: main process`);
    assert.deepStrictEqual(ours.forked, theirs.forked, `${name}: fork child`);
    // A utility process has the exec arguments it was given (none).
    assert.deepStrictEqual(ours.utility.execArgv, [], name);
    // The application still sees its command line as given.
    assert.deepStrictEqual(ours.argv.slice(1), [...options, app, 'probe'], name);
  }
});

// The warning lines of each process in a run's standard error: the
// process id made a placeholder, in order, by process.
function warningLines(stderr) {
  const byProcess = new Map();
  let current = null;
  for (const line of stderr.split('\n')) {
    const id = /^\(node:(\d+)\) /.exec(line);
    if (id) {
      current = id[1];
      if (!byProcess.has(current)) byProcess.set(current, []);
      byProcess.get(current).push(line.slice(id[0].length));
    } else if (current !== null && /^(\(|    at )/.test(line)) {
      byProcess.get(current).push(line);
    }
  }
  return [...byProcess.values()];
}

const optionsHint = (option) =>
  `${T.kWarningHintUse}${T.kNodeOptionsVariable}=${option} ${T.kNodeProgramName} ...${T.kWarningHintEnd}`;
const propertyHint = (property) =>
  `${T.kWarningHintSet}${property}${T.kWarningHintSetValue}${T.kWarningHintEnd}`;

test('the warning hint names what works: node\'s lines otherwise, in the main and a utility process', async () => {
  const variableOff = executableWith({ [fuse2]: false });
  const cases = [
    { name: 'warning first', order: 'warning', file: exe,
      hint: optionsHint(T.kTraceWarningsOption), nodeOption: T.kTraceWarningsOption },
    { name: 'deprecation first', order: 'deprecation', file: exe,
      hint: optionsHint(T.kTraceDeprecationOption), nodeOption: T.kTraceDeprecationOption },
    { name: 'variable off', order: 'warning', file: variableOff,
      hint: propertyHint(T.kTraceWarningsProperty), nodeOption: T.kTraceWarningsOption },
    { name: 'variable off, deprecation first', order: 'deprecation', file: variableOff,
      hint: propertyHint(T.kTraceDeprecationProperty), nodeOption: T.kTraceDeprecationOption },
  ];
  for (const { name, order, file, hint, nodeOption } of cases) {
    const ours = await runFile(file, [app, 'warn', order]);
    assert.strictEqual(ours.code, 0, ours.stderr);
    const theirs = await runFile(node, [inApp('node_main.js'), 'warn', order]);
    const [expected] = warningLines(theirs.stderr);
    const nodeHint = `(Use \`node ${nodeOption} ...\` to show where the warning was created)`;
    assert.strictEqual(expected[1], nodeHint, theirs.stderr);
    expected[1] = hint;
    const processes = warningLines(ours.stderr);
    assert.strictEqual(processes.length, 2, `${name}: ${ours.stderr}`);
    for (const lines of processes) assert.deepStrictEqual(lines, expected, name);
  }
  // Doing what the hint says shows where each warning was created, as the
  // option does in node.
  const traced = await run([app, 'warn', 'warning'],
    { env: { [T.kNodeOptionsVariable]: T.kTraceWarningsOption } });
  const nodeTraced = await runFile(node, [T.kTraceWarningsOption, inApp('node_main.js'), 'warn', 'warning']);
  const stackOf = (lines) => lines.filter((l) => l.startsWith('    at ')).length > 0;
  const [nodeLines] = warningLines(nodeTraced.stderr);
  assert.ok(stackOf(nodeLines), nodeTraced.stderr);
  for (const lines of warningLines(traced.stderr)) {
    assert.ok(stackOf(lines), traced.stderr);
    assert.ok(!lines.some((l) => l.startsWith('(')), traced.stderr);
  }
});

const droppedNote = (option, reason) =>
  `${T.kNodeProgramName}: ${T.kDroppedOptionPrefix}${option}${T.kDroppedOptionMiddle}${reason}`;
const passesOnlyFew = `${T.kDroppedOptionReason}${T.kDroppedOptionVariableHint}${T.kNodeOptionsVariable}`;

test('a Node.js option the command line does not pass on is named once on standard error, with the reason', async () => {
  const variableOff = executableWith({ [fuse2]: false });
  const inspectorOff = executableWith({ [fuse3]: false });
  const dataDir = tempDir();
  const cases = [
    { name: 'options the variable takes', file: exe,
      // Each once, whatever the spelling; the runtime's own switches, other
      // switches and the application's arguments are no Node.js options.
      args: [T.kTraceWarningsOption, '--trace_warnings', '--max-old-space-size=100',
        `--${T.kUserDataDirSwitch}=${dataDir}`, '--not-a-node-option', app, 'probe', '-x'],
      notes: [droppedNote(T.kTraceWarningsOption, passesOnlyFew),
        droppedNote('--max-old-space-size', passesOnlyFew)] },
    { name: 'variable off', file: variableOff, args: [T.kTraceWarningsOption, app, 'probe'],
      notes: [droppedNote(T.kTraceWarningsOption, T.kDroppedOptionReason)] },
    // Without the fuse no inspector waits: the run goes on.
    { name: 'inspector off', file: inspectorOff, args: ['--inspect-brk=0', app, 'probe'],
      notes: [droppedNote('--inspect-brk', T.kDroppedInspectorReason)] },
    { name: 'only options that reach Node.js', file: exe,
      args: ['--enable-source-maps', '--inspect-port=0', app, 'probe'], notes: [] },
  ];
  for (const { name, file, args, notes } of cases) {
    const r = await runFile(file, args);
    lastJson(r);
    const got = r.stderr.split('\n').filter((l) => l.includes(T.kDroppedOptionPrefix));
    assert.deepStrictEqual(got, notes, `${name}: ${r.stderr}`);
  }
});

// Starts `file` with `args`, attaches to the inspector it announces, and
// resolves with the target's title and URL and where it paused first;
// then `after` ('kill', or 'resume' to let it run on detached).
function pausedAt(file, args, after) {
  return new Promise((resolve, reject) => {
    const child = spawn(file, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let stderr = '';
    let stdout = '';
    let attached = false;
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`no pause: ${stderr}`));
    }, 20000);
    child.stdout.setEncoding('utf8').on('data', (d) => { stdout += d; });
    const exited = new Promise((done) => child.on('close', (code) => done({ code, stdout, stderr })));
    child.stderr.setEncoding('utf8').on('data', (d) => {
      stderr += d;
      const announced = /ws:\/\/([\d.]+:\d+)\/\S+/.exec(stderr);
      if (!announced || attached) return;
      attached = true;
      http.get(`http://${announced[1]}/json/list`, (response) => {
        let body = '';
        response.setEncoding('utf8').on('data', (c) => { body += c; });
        response.on('end', () => {
          const [target] = JSON.parse(body);
          const ws = new WebSocket(announced[0]);
          const scripts = new Map();
          let id = 0;
          const send = (method) => ws.send(JSON.stringify({ id: ++id, method, params: {} }));
          ws.on('open', () => {
            send('Debugger.enable');
            send('Runtime.runIfWaitingForDebugger');
          });
          ws.on('error', reject);
          ws.on('message', (data) => {
            const message = JSON.parse(data);
            if (message.method === 'Debugger.scriptParsed') {
              scripts.set(message.params.scriptId, message.params.url);
            }
            if (message.method !== 'Debugger.paused') return;
            clearTimeout(timer);
            const { location } = message.params.callFrames[0];
            const paused = {
              title: target.title, url: target.url, reason: message.params.reason,
              at: [scripts.get(location.scriptId), location.lineNumber, location.columnNumber],
            };
            if (after === 'kill') {
              child.kill('SIGKILL');
              ws.terminate();
              resolve({ paused });
              return;
            }
            send('Debugger.resume');
            ws.close();
            resolve({ paused, exited });
          });
        });
      }).on('error', reject);
    });
  });
}

test('--inspect-brk pauses on the main script\'s first line, in a target named after it, as in node', async () => {
  const url = (file) => `file://${file}`;
  const cases = [
    // (No fork: a fork child inherits --inspect-brk and waits, as in node.)
    { name: 'CommonJS main script', args: ['--inspect-brk=0', app, 'argv'], script: inApp('main.js') },
    { name: 'ES-module main script', args: ['--inspect-brk=0', inApp('esm')], script: inApp('esm/main.mjs') },
    { name: 'utility process', args: [app, 'inspect-utility'], script: inApp('paused.js') },
  ];
  for (const { name, args, script } of cases) {
    const { paused: expected } = await pausedAt(node, ['--inspect-brk=0', script], 'kill');
    assert.deepStrictEqual([expected.title, expected.url, expected.at[0]], [script, url(script), url(script)]);
    const { paused, exited } = await pausedAt(exe, args, 'resume');
    assert.deepStrictEqual(paused, expected, name);
    const r = await exited;
    assert.strictEqual(r.code, 0, `${name}: ${r.stderr}`);
    if (args.includes('argv')) {
      // Run on, it saw its command line as given.
      const report = lastJson(r);
      assert.deepStrictEqual(report.argv.slice(1), args, name);
      assert.deepStrictEqual(report.execArgv, ['--inspect-brk=0'], name);
    }
  }
});
