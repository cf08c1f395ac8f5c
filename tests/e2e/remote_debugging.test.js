'use strict';
// The debugging protocol from outside the process: the port switch (the
// HTTP lists, a socket per page, the browser endpoint), its Host and Origin
// check from a hostile page's side, the pipe switch, and the main process's
// own inspector through Node.js's options.
const test = require('node:test');
const assert = require('node:assert');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const WebSocket = require('ws');
const { exe, fixture, tempDir, tool, tools } = require('./harness');
const T = require('./fixed_texts');

const app = fixture('remote_debugging_app');
const counterUrl = pathToFileURL(path.join(app, 'counter.js')).href;
// counter.js: the line (from 0) after the one that sets `doubled`.
const breakpointLine = 5;
const portSwitch = (value) => `--${T.kRemoteDebuggingPortSwitch}=${value}`;
const pipeSwitch = `--${T.kRemoteDebuggingPipeSwitch}`;

// Starts the fixture; resolves once it reported ready, with the child, its
// user-data folder and a promise of its end.
function launch(args, { file = exe, mode = 'pages', stdio = ['ignore', 'pipe', 'pipe'] } = {}) {
  const userData = tempDir();
  const child = spawn(file, [`--${T.kUserDataDirSwitch}=${userData}`, ...args, app, mode], { stdio });
  let stdout = '';
  let stderr = '';
  child.stdout.setEncoding('utf8').on('data', (d) => { stdout += d; });
  child.stderr.setEncoding('utf8').on('data', (d) => { stderr += d; });
  const killer = setTimeout(() => child.kill('SIGKILL'), 60000);
  const ended = new Promise((resolve) => child.on('close', (code, signal) => {
    clearTimeout(killer);
    resolve({ code, signal, stdout, stderr });
  }));
  const ready = new Promise((resolve, reject) => {
    const check = () => {
      if (stdout.includes('"ready":true')) resolve({ child, userData, ended, stderr: () => stderr });
    };
    child.stdout.on('data', check);
    ended.then((r) => reject(new Error(`ended before ready: ${r.code} ${r.signal}\n${r.stderr}`)));
  });
  return ready;
}

// The port and browser path from the active-port file, once it is there.
async function activePort(userData) {
  const file = path.join(userData, T.kActivePortFileName);
  for (let i = 0; i < 200 && !fs.existsSync(file); i++) await new Promise((r) => setTimeout(r, 50));
  const [port, browserPath] = fs.readFileSync(file, 'utf8').split('\n');
  return { port: Number(port), browserPath };
}

// One HTTP GET; resolves { status, headers, body }.
function get(port, pathname, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get({ host: '127.0.0.1', port, path: pathname, headers, agent: false }, (response) => {
      let body = '';
      response.setEncoding('utf8').on('data', (c) => { body += c; });
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body }));
    }).on('error', reject);
  });
}

// A protocol client on a socket (or anything with send and on('message')).
class Client {
  constructor(send) {
    this.sendText = send;
    this.nextId = 1;
    this.pending = new Map();
    this.events = [];
    this.waiters = [];
  }
  static socket(url, options) {
    return new Promise((resolve, reject) => {
      const ws = new WebSocket(url, options);
      const client = new Client((text) => ws.send(text));
      client.ws = ws;
      ws.on('message', (data) => client.receive(data.toString()));
      ws.once('open', () => resolve(client));
      ws.once('error', reject);
      ws.once('unexpected-response', (request, response) =>
        reject(Object.assign(new Error('refused'), { status: response.statusCode })));
    });
  }
  receive(text) {
    const message = JSON.parse(text);
    if (message.id !== undefined && this.pending.has(message.id)) {
      this.pending.get(message.id)(message);
      this.pending.delete(message.id);
      return;
    }
    this.events.push(message);
    this.waiters = this.waiters.filter((w) => !w(message));
  }
  // The whole reply: {id, result} or {id, error}.
  call(method, params = {}, extra = {}) {
    const id = this.nextId++;
    this.sendText(JSON.stringify({ id, method, params, ...extra }));
    return new Promise((resolve) => this.pending.set(id, resolve));
  }
  async result(method, params, extra) {
    const reply = await this.call(method, params, extra);
    assert.ok(reply.result, `${method}: ${JSON.stringify(reply)}`);
    return reply.result;
  }
  // The first event (seen or to come) for which `match` holds.
  event(match) {
    const seen = this.events.find(match);
    if (seen) return Promise.resolve(seen);
    return new Promise((resolve) => this.waiters.push((m) => (match(m) ? (resolve(m), true) : false)));
  }
  close() { this.ws?.close(); }
}

async function pages(port) {
  // The pages are listed once their loads finished (the fixture waited).
  const list = JSON.parse((await get(port, T.kJsonListPath)).body);
  return list.filter((t) => t.type === 'page');
}

test('the port switch: a free port for 0, 65535 and -1, the asked one otherwise', async () => {
  const free = await new Promise((resolve) => {
    const server = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
  for (const value of ['0', '65535', '-1', String(free)]) {
    const run = await launch([portSwitch(value)], { mode: 'idle' });
    const { port, browserPath } = await activePort(run.userData);
    if (value === String(free)) assert.strictEqual(port, free);
    else assert.ok(port > 0 && port < 65536 && port !== 65535, `${value}: ${port}`);
    assert.ok(browserPath.startsWith(T.kBrowserSocketPrefix), browserPath);
    const version = JSON.parse((await get(port, T.kJsonVersionPath)).body);
    assert.strictEqual(version.webSocketDebuggerUrl, `ws://127.0.0.1:${port}${browserPath}`);
    assert.strictEqual(version['Protocol-Version'], T.kProtocolVersion);
    assert.ok(version.Browser.startsWith(`${T.kProductName}/${T.kRuntimeVersion}`), version.Browser);
    run.child.kill('SIGTERM');
    const r = await run.ended;
    assert.strictEqual(r.code, 0, r.stderr);
    // Gone with the server.
    assert.ok(!fs.existsSync(path.join(run.userData, T.kActivePortFileName)), value);
  }
  // A port taken already: said, no file, and the application runs on.
  const taken = net.createServer();
  await new Promise((resolve) => taken.listen(0, '127.0.0.1', resolve));
  const run = await launch([portSwitch(taken.address().port)], { mode: 'idle' });
  run.child.kill('SIGTERM');
  const r = await run.ended;
  taken.close();
  assert.strictEqual(r.code, 0, r.stderr);
  assert.ok(r.stderr.includes(`${T.kNodeProgramName}: ${T.kListenFailedLog}`), r.stderr);
  assert.ok(!fs.existsSync(path.join(run.userData, T.kActivePortFileName)));
});

test('Host and Origin: only loopback names and the built-in front end reach the server', async () => {
  const run = await launch([portSwitch(0)]);
  const { port, browserPath } = await activePort(run.userData);
  const frontEnd = `${T.kDevToolsScheme}://${T.kDevToolsHost}`;
  const cases = [
    // Host header, Origin header (undefined: none), allowed.
    [`127.0.0.1:${port}`, undefined, true],
    [`localhost:${port}`, undefined, true],
    ['localhost', undefined, true],
    [`[::1]:${port}`, undefined, true],
    [`127.0.0.1:${port}`, frontEnd, true],
    // A rebound name, names that only start like loopback ones, odd ports.
    ['evil.example', undefined, false],
    [`evil.example:${port}`, undefined, false],
    [`127.0.0.1.evil.example:${port}`, undefined, false],
    [`localhost.evil.example`, undefined, false],
    ['[::1].evil.example', undefined, false],
    ['127.0.0.1:99999', undefined, false],
    ['127.0.0.1:', undefined, false],
    // A page's own script: the loopback Host but a web Origin.
    [`127.0.0.1:${port}`, 'http://evil.example', false],
    [`127.0.0.1:${port}`, `http://127.0.0.1:${port}`, false],
    [`127.0.0.1:${port}`, 'null', false],
  ];
  const [page] = await pages(port);
  for (const [host, origin, allowed] of cases) {
    const headers = { Host: host, ...(origin ? { Origin: origin } : {}) };
    const name = `${host} ${origin}`;
    for (const pathname of [T.kJsonListPath, T.kJsonVersionPath, '/', '/no-such-path']) {
      const r = await get(port, pathname, headers);
      if (allowed) assert.notStrictEqual(r.status, 403, `${name} ${pathname}`);
      else assert.deepStrictEqual([r.status, r.body], [403, T.kForbiddenBody], `${name} ${pathname}`);
    }
    for (const socketPath of [browserPath, `${T.kPageSocketPrefix}${page.id}`]) {
      const opened = await Client.socket(`ws://127.0.0.1:${port}${socketPath}`, { headers: { Host: host }, origin })
        .then((c) => { c.close(); return 101; }, (e) => e.status);
      assert.strictEqual(opened, allowed ? 101 : 403, `${name} ${socketPath}`);
    }
  }
  run.child.kill('SIGTERM');
  await run.ended;
});

test('the HTTP lists: two pages with their titles and URLs, the alias, the discovery page', async () => {
  const run = await launch([portSwitch(0)]);
  const { port } = await activePort(run.userData);
  const list = await pages(port);
  assert.deepStrictEqual(
    list.map((p) => [p.title, p.url]).sort(),
    [['First page', pathToFileURL(path.join(app, 'first.html')).href],
      ['Second page', pathToFileURL(path.join(app, 'second.html')).href]]);
  for (const p of list) {
    assert.match(p.id, /^[0-9A-Fa-f]{16,}$/);
    assert.strictEqual(p.webSocketDebuggerUrl, `ws://127.0.0.1:${port}${T.kPageSocketPrefix}${p.id}`);
  }
  assert.deepStrictEqual(JSON.parse((await get(port, T.kJsonPath)).body), JSON.parse((await get(port, T.kJsonListPath)).body));
  const discovery = await get(port, '/');
  assert.deepStrictEqual([discovery.status, discovery.body], [200, T.kDiscoveryPageHtml]);
  assert.match(discovery.headers['content-type'], /^text\/html/);
  assert.strictEqual((await get(port, '/json/nothing')).status, 404);
  // A page socket for an id that names no page: no upgrade.
  const unknown = await Client.socket(`ws://127.0.0.1:${port}${T.kPageSocketPrefix}0123456789abcdef`)
    .then(() => 101, (e) => e.status);
  assert.strictEqual(unknown, 404);
  run.child.kill('SIGTERM');
  await run.ended;
});

test('a page socket: evaluate, and a breakpoint by URL and line that pauses, reads a local and resumes', async () => {
  const run = await launch([portSwitch(0)]);
  const { port } = await activePort(run.userData);
  const first = (await pages(port)).find((p) => p.title === 'First page');
  const client = await Client.socket(first.webSocketDebuggerUrl);
  const value = async (expression) => (await client.result('Runtime.evaluate', { expression, returnByValue: true })).result.value;
  assert.strictEqual(await value('1+1'), 2);
  assert.strictEqual(await value('document.title'), 'First page');

  await client.result('Runtime.enable');
  await client.result('Debugger.enable');
  const { breakpointId } = await client.result('Debugger.setBreakpointByUrl',
    { url: counterUrl, lineNumber: breakpointLine });
  const paused = await client.event((m) => m.method === 'Debugger.paused');
  assert.deepStrictEqual(paused.params.hitBreakpoints, [breakpointId]);
  const frame = paused.params.callFrames[0];
  assert.strictEqual(frame.location.lineNumber, breakpointLine);
  const script = client.events.find((m) => m.method === 'Debugger.scriptParsed' &&
    m.params.scriptId === frame.location.scriptId);
  assert.strictEqual(script.params.url, counterUrl);
  // The function's local and the script's variable, as they stand there.
  const [count, doubled] = (await client.result('Debugger.evaluateOnCallFrame',
    { callFrameId: frame.callFrameId, expression: '[count, doubled]', returnByValue: true })).result.value;
  assert.strictEqual(doubled, count * 2);
  // The next step's line comes once the page runs on.
  const seenBefore = client.events.length;
  await client.result('Debugger.removeBreakpoint', { breakpointId });
  await client.result('Debugger.resume');
  const line = await client.event((m) => m.method === 'Runtime.consoleAPICalled' &&
    m.params.args[0].value === `step ${count + 1} doubled ${count * 2}`);
  assert.ok(client.events.indexOf(line) >= seenBefore);
  // A method no domain has: the protocol's error, the connection goes on.
  const unknown = await client.call('Nothing.here');
  assert.strictEqual(unknown.error.code, T.kDevToolsMethodNotFoundCode);
  assert.strictEqual(await value('2*3'), 6);
  client.close();
  run.child.kill('SIGTERM');
  const r = await run.ended;
  assert.strictEqual(r.code, 0, r.stderr);
});

test('the browser endpoint: version, targets, errors, a flat session, and the close method', async () => {
  const run = await launch([portSwitch(0)]);
  const { port, browserPath } = await activePort(run.userData);
  const client = await Client.socket(`ws://127.0.0.1:${port}${browserPath}`);
  const version = await client.result('Browser.getVersion');
  assert.strictEqual(version.protocolVersion, T.kProtocolVersion);
  assert.ok(version.product.startsWith(`${T.kProductName}/`), version.product);
  const { targetInfos } = await client.result('Target.getTargets');
  assert.deepStrictEqual(targetInfos.map((t) => t.title).sort(), ['First page', 'Second page']);

  // What a client may send wrongly, each answered and none fatal.
  const errors = [
    [{ id: 50, method: 'Nothing.here' }, T.kDevToolsMethodNotFoundCode,
      `'Nothing.here${T.kDevToolsMethodNotFoundSuffix}`],
    [{ id: 51 }, T.kDevToolsInvalidRequestCode, T.kDevToolsInvalidRequestText],
    [{ id: 52, method: 'Runtime.evaluate', sessionId: 'nope', params: { expression: '1' } },
      T.kDevToolsServerErrorCode, T.kDevToolsNoSessionText],
    [{ id: 53, method: 'Target.attachToTarget', params: { targetId: 'nope', flatten: true } },
      T.kDevToolsInvalidParamsCode, T.kNoSuchTargetError],
    [{ id: 54, method: 'Target.attachToTarget', params: { targetId: targetInfos[0].targetId } },
      T.kDevToolsInvalidParamsCode, T.kOnlyFlatSessionsError],
  ];
  for (const [command, code, message] of errors) {
    const reply = new Promise((resolve) => client.pending.set(command.id, resolve));
    client.sendText(JSON.stringify(command));
    assert.deepStrictEqual((await reply).error, { code, message }, JSON.stringify(command));
  }
  for (const [text, code, message] of [['not json', T.kDevToolsParseErrorCode, T.kDevToolsParseErrorText],
    ['[1]', T.kDevToolsParseErrorCode, T.kDevToolsParseErrorText],
    ['{"id":"1","method":"Browser.getVersion"}', T.kDevToolsInvalidRequestCode, T.kDevToolsInvalidRequestText]]) {
    client.sendText(text);
    const error = await client.event((m) => m.error && m.error.message === message);
    assert.deepStrictEqual(error, { error: { code, message } }, text);
    client.events.splice(client.events.indexOf(error), 1);
  }

  const second = targetInfos.find((t) => t.title === 'Second page');
  const { sessionId } = await client.result('Target.attachToTarget', { targetId: second.targetId, flatten: true });
  const attached = await client.event((m) => m.method === 'Target.attachedToTarget');
  assert.strictEqual(attached.params.sessionId, sessionId);
  const evaluated = await client.call('Runtime.evaluate', { expression: 'document.title', returnByValue: true }, { sessionId });
  assert.deepStrictEqual([evaluated.sessionId, evaluated.result.result.value], [sessionId, 'Second page']);
  await client.result('Target.detachFromTarget', { sessionId });
  assert.strictEqual((await client.call('Runtime.evaluate', { expression: '1' }, { sessionId })).error.message,
    T.kDevToolsNoSessionText);

  // Quits; no answer comes.
  const closeId = client.nextId;
  client.sendText(JSON.stringify({ id: closeId, method: T.kBrowserCloseMethod }));
  const r = await run.ended;
  assert.strictEqual(r.code, 0, r.stderr);
  assert.ok(!client.events.some((m) => m.id === closeId));
});

// A client on the pipe: descriptors 3 (commands) and 4 (answers), NUL-ended.
function pipeClient(child) {
  const client = new Client((text) => child.stdio[3].write(`${text}\0`));
  let pending = '';
  child.stdio[4].setEncoding('utf8').on('data', (chunk) => {
    pending += chunk;
    let end;
    while ((end = pending.indexOf('\0')) >= 0) {
      client.receive(pending.slice(0, end));
      pending = pending.slice(end + 1);
    }
  });
  return client;
}

test('the pipe switch: the same protocol on descriptors 3 and 4; its end quits; with the port switch no port', async () => {
  for (const args of [[pipeSwitch], [pipeSwitch, portSwitch(0)]]) {
    const run = await launch(args, { stdio: ['ignore', 'pipe', 'pipe', 'pipe', 'pipe'] });
    const client = pipeClient(run.child);
    const { targetInfos } = await client.result('Target.getTargets');
    const first = targetInfos.find((t) => t.title === 'First page');
    const { sessionId } = await client.result('Target.attachToTarget', { targetId: first.targetId, flatten: true });
    const reply = await client.call('Runtime.evaluate', { expression: '1+1' }, { sessionId });
    assert.strictEqual(reply.result.result.value, 2);
    assert.ok(!fs.existsSync(path.join(run.userData, T.kActivePortFileName)), args.join(' '));
    run.child.stdio[3].end();
    const r = await run.ended;
    assert.strictEqual(r.code, 0, r.stderr);
  }
  // The switch without the descriptors: said once, and the application
  // runs on (none of its own descriptors is taken for the pipe).
  const run = await launch([pipeSwitch], { mode: 'idle' });
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.strictEqual(run.child.exitCode, null);
  run.child.kill('SIGTERM');
  const r = await run.ended;
  assert.strictEqual(r.code, 0, r.stderr);
  assert.strictEqual(r.stderr.split(T.kPipeMissingLog).length, 2, r.stderr);
});

test('the main process under Node.js\'s inspector: --inspect=0 evaluates process.type; none with the fuse off', async () => {
  const announced = /ws:\/\/127\.0\.0\.1:\d+\/[0-9a-f-]{36}/;
  const run = await launch(['--inspect=0'], { mode: 'idle' });
  const url = announced.exec(run.stderr())[0];
  const client = await Client.socket(url);
  const reply = await client.result('Runtime.evaluate', { expression: 'process.type', returnByValue: true });
  assert.strictEqual(reply.result.value, 'browser');
  client.close();
  run.child.kill('SIGTERM');
  assert.strictEqual((await run.ended).code, 0);

  const copy = path.join(tempDir(), 'brivanel');
  fs.copyFileSync(exe, copy);
  fs.chmodSync(copy, 0o755);
  tool(tools.fuses, [copy, `${T.kFuseNames[3]}=off`]);
  const off = await launch(['--inspect=0'], { file: copy, mode: 'quit' });
  const r = await off.ended;
  assert.strictEqual(r.code, 0, r.stderr);
  assert.doesNotMatch(r.stderr, announced);
});
