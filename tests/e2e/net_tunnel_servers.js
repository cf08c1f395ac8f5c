'use strict';
// A proxy on 127.0.0.1 that tunnels CONNECT only once it gets Basic
// credentials (RFC 7617), or Digest ones (RFC 7616, MD5, qop auth, the
// authority as the digest's URI): until then it answers 407 with a
// challenge and a body of its own, which must never pass for the origin's
// answer. Records each CONNECT (authority, whether it carried credentials,
// whether they were right), never the credentials themselves.
const crypto = require('node:crypto');
const net = require('node:net');
const http = require('node:http');
const { authorized, digestParams } = require('./net_auth_servers');

// Resolves { url, port, attempts: [{ authority, authorization, ok }], close() }.
async function startTunnelAuthProxy({ scheme = 'basic', user = 'proxyuser', password = 'proxypass',
  realm = 'Tunnel Realm' } = {}) {
  const attempts = [];
  const sockets = new Set();
  const nonce = crypto.randomBytes(8).toString('hex');
  const challenge = scheme === 'basic' ? `Basic realm="${realm}"`
    : `Digest realm="${realm}", qop="auth", nonce="${nonce}", algorithm=MD5`;
  const server = http.createServer((req, res) => { res.writeHead(405); res.end(); });
  server.on('connection', (s) => { sockets.add(s); s.on('close', () => sockets.delete(s)); });
  server.on('connect', (req, socket, head) => {
    const value = req.headers['proxy-authorization'];
    const ok = authorized(value, { scheme, user, password, realm, nonce, method: 'CONNECT' }) &&
      (scheme === 'basic' || digestParams(value).uri === req.url);
    attempts.push({ authority: req.url, authorization: Boolean(value), ok });
    if (!ok) {
      const body = 'the proxy says no';
      socket.end(`HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: ${challenge}\r\n` +
        `Content-Type: text/plain\r\nContent-Length: ${body.length}\r\n\r\n${body}`);
      return;
    }
    const colon = req.url.lastIndexOf(':');
    const upstream = net.connect(Number(req.url.slice(colon + 1)), '127.0.0.1', () => {
      socket.write('HTTP/1.1 200 Connection Established\r\n\r\n');
      if (head.length) upstream.write(head);
      upstream.pipe(socket);
      socket.pipe(upstream);
    });
    sockets.add(upstream);
    upstream.on('close', () => sockets.delete(upstream));
    upstream.on('error', () => socket.destroy());
    socket.on('error', () => upstream.destroy());
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    port, url: `http://127.0.0.1:${port}`, attempts,
    close: () => new Promise((resolve) => { for (const s of sockets) s.destroy(); server.close(() => resolve()); }),
  };
}

module.exports = { startTunnelAuthProxy };
