'use strict';
// A page's WebSocket against the harness's ws servers: messages of both
// kinds and a large one, closing from either side, the subprotocol and the
// origin the server saw, TLS on the harness's CA, and the handshakes that
// fail (error, then close 1006).
const test = require('node:test');
const assert = require('node:assert');
const { runScenario } = require('./page_ipc_scenario');
const { makeCertificates } = require('./net_servers');
const { startWsServer } = require('./ws_servers');

const certs = makeCertificates();

// Runs in the page: the events and values each case ends with.
const pageScript = (ws, wss) => `(async () => {
  const next = (socket, type) => new Promise((resolve) => socket.addEventListener(type, resolve, { once: true }));
  const ended = (socket) => new Promise((resolve) => {
    const seen = [];
    socket.onerror = () => seen.push('error');
    socket.onclose = (e) => { seen.push('close'); resolve([seen, e.code, e.reason, e.wasClean]); };
  });
  const out = {};
  const socket = new WebSocket(${JSON.stringify(ws + '/echo')}, ['chat', 'other']);
  await next(socket, 'open');
  out.protocol = socket.protocol;
  socket.send('hello');
  out.text = (await next(socket, 'message')).data;
  socket.binaryType = 'arraybuffer';
  socket.send(new Uint8Array([1, 2, 255]));
  const buffer = (await next(socket, 'message')).data;
  out.arraybuffer = [buffer instanceof ArrayBuffer, [...new Uint8Array(buffer)]];
  socket.binaryType = 'blob';
  socket.send(new Uint8Array([7, 0, 8]).buffer);
  const blob = (await next(socket, 'message')).data;
  out.blob = [blob instanceof Blob, [...new Uint8Array(await blob.arrayBuffer())]];
  const big = 'abcdefgh'.repeat(128 * 1024);
  socket.send(big);
  const echoed = (await next(socket, 'message')).data;
  out.big = [echoed.length, echoed === big];
  const end = ended(socket);
  socket.close(4000, 'page bye');
  out.pageClose = await end;

  const second = new WebSocket(${JSON.stringify(ws + '/second')});
  await next(second, 'open');
  out.noProtocol = second.protocol;
  const serverEnd = ended(second);
  second.send('close');
  out.serverClose = await serverEnd;

  const secure = new WebSocket(${JSON.stringify(wss + '/secure')});
  await next(secure, 'open');
  secure.send('over tls');
  out.secure = (await next(secure, 'message')).data;
  secure.close();

  out.refused = await ended(new WebSocket('ws://127.0.0.1:1/'));
  out.unauthorized = await ended(new WebSocket(${JSON.stringify(ws + '/401')}));
  return out;
})()`;

test('a page WebSocket: messages, closes, subprotocol, origin, TLS and failed handshakes', async () => {
  const plain = await startWsServer();
  const secure = await startWsServer({ tls: certs.good });
  try {
    const { result } = await runScenario('', `
      hooks[T.kNetAddTrustedRootHook](${JSON.stringify(certs.ca)});
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(plain.url + '/')});
      const [, , value] = await hooks[T.kPageExecuteHook](page, ${JSON.stringify(pageScript(plain.wsUrl, secure.wsUrl))});
      const [, , agent] = await hooks[T.kPageExecuteHook](page, 'navigator.userAgent');
      return { value, agent };
    `);
    const { value, agent } = result;
    assert.strictEqual(value.protocol, 'chat');
    assert.strictEqual(value.text, 'hello');
    assert.deepStrictEqual(value.arraybuffer, [true, [1, 2, 255]]);
    assert.deepStrictEqual(value.blob, [true, [7, 0, 8]]);
    assert.deepStrictEqual(value.big, [1024 * 1024, true]);
    assert.deepStrictEqual(value.pageClose, [['close'], 4000, 'page bye', true]);
    assert.strictEqual(value.noProtocol, '');
    assert.deepStrictEqual(value.serverClose, [['close'], 4001, 'server bye', true]);
    assert.strictEqual(value.secure, 'over tls');
    assert.deepStrictEqual(value.refused, [['error', 'close'], 1006, '', false]);
    assert.deepStrictEqual(value.unauthorized, [['error', 'close'], 1006, '', false]);
    // The server heard the page's close and saw the browser's Origin and
    // User-Agent: the page's own.
    assert.deepStrictEqual(plain.closes[0], { code: 4000, reason: 'page bye' });
    const [first] = plain.handshakes;
    assert.strictEqual(first.origin, plain.url);
    // (Header parsers drop a value's trailing blanks.)
    assert.strictEqual(first.userAgent, agent.trim());
    assert.strictEqual(first.protocols, 'chat, other');
    assert.strictEqual(secure.handshakes[0].origin, plain.url);
  } finally {
    await plain.close();
    await secure.close();
  }
});
