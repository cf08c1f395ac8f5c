'use strict';
// WebSocket servers on 127.0.0.1 for the page tests, on the `ws` package:
// plain or TLS, serving a page at "/" (so that a page can be of the
// server's origin) and WebSockets at every other path. Each message is
// echoed with its kind, except the text "close", which closes with 4001
// "server bye"; the first subprotocol offered is chosen. "/401" answers
// the handshake with 401; "/setcookie" sets two cookies (one HttpOnly) on
// its 101; "/hold-close" opens, sends a close frame with 4002 "later" at
// once and keeps the connection until a GET of "/release". What it saw: { handshakes: [{ url, origin, userAgent,
// protocols, headers }], closes: [{ code, reason }] }.
const http = require('node:http');
const https = require('node:https');
const crypto = require('node:crypto');
const { WebSocketServer } = require('ws');

async function startWsServer({ tls = null, page = '<title>ws</title>' } = {}) {
  const handshakes = [];
  const closes = [];
  const held = new Set();
  const onRequest = (req, res) => {
    if (req.url === '/release') {
      for (const socket of held) socket.end();
      held.clear();
      return res.end('released');
    }
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end(page);
  };
  const server = tls ? https.createServer(tls, onRequest) : http.createServer(onRequest);
  const sockets = new Set();
  server.on('connection', (s) => { sockets.add(s); s.on('close', () => sockets.delete(s)); });
  server.on('secureConnection', (s) => { sockets.add(s); s.on('close', () => sockets.delete(s)); });
  const wss = new WebSocketServer({
    noServer: true,
    maxPayload: 8 * 1024 * 1024,
    handleProtocols: (protocols) => protocols.values().next().value ?? false,
  });
  wss.on('headers', (headers, req) => {
    if (req.url === '/setcookie') headers.push('Set-Cookie: fromws=101; Path=/', 'Set-Cookie: wshidden=1; Path=/; HttpOnly');
  });
  server.on('upgrade', (req, socket, head) => {
    handshakes.push({
      url: req.url, origin: req.headers.origin, userAgent: req.headers['user-agent'],
      protocols: req.headers['sec-websocket-protocol'], headers: req.headers,
    });
    if (req.url === '/hold-close') {
      const accept = crypto.createHash('sha1')
        .update(req.headers['sec-websocket-key'] + '258EAFA5-E914-47DA-95CA-C5AB0DC85B11').digest('base64');
      const reason = Buffer.from('later');
      socket.write(`HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
        `Sec-WebSocket-Accept: ${accept}\r\n\r\n`);
      socket.write(Buffer.concat([Buffer.from([0x88, 2 + reason.length, 4002 >> 8, 4002 & 255]), reason]));
      socket.on('data', () => {});
      held.add(socket);
      return;
    }
    if (req.url === '/401') {
      socket.end('HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm="ws"\r\nContent-Length: 0\r\n\r\n');
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => {
      ws.on('message', (data, binary) => {
        if (!binary && data.toString() === 'close') return ws.close(4001, 'server bye');
        ws.send(data, { binary });
      });
      ws.on('close', (code, reason) => closes.push({ code, reason: reason.toString() }));
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  const scheme = tls ? 'https' : 'http';
  return {
    port, url: `${scheme}://127.0.0.1:${port}`, wsUrl: `${tls ? 'wss' : 'ws'}://127.0.0.1:${port}`,
    handshakes, closes,
    close: () => new Promise((resolve) => {
      for (const client of wss.clients) client.terminate();
      for (const s of sockets) s.destroy();
      server.close(() => resolve());
    }),
  };
}

module.exports = { startWsServer };
