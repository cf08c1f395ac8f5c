'use strict';
// A proxy spoken to over TLS, beside the plain one of net_servers.js: it
// forwards absolute-form requests and tunnels CONNECT, counting both, on a
// certificate of the run's CA ({ key, cert } as makeCertificates gives).
const http = require('node:http');
const https = require('node:https');
const net = require('node:net');

async function startTlsProxy(tlsOptions) {
  const forwarded = [];
  const tunnels = [];
  const sockets = new Set();
  const server = https.createServer(tlsOptions, (req, res) => {
    forwarded.push(req.url);
    const target = new URL(req.url);
    const upstream = http.request({ host: target.hostname, port: target.port, path: target.pathname + target.search,
      method: req.method, headers: req.headers }, (answer) => {
      res.writeHead(answer.statusCode, answer.headers);
      answer.pipe(res);
    });
    upstream.on('error', () => { res.writeHead(502); res.end(); });
    req.pipe(upstream);
  });
  server.on('secureConnection', (s) => { sockets.add(s); s.on('close', () => sockets.delete(s)); });
  server.on('tlsClientError', () => {});
  server.on('connect', (req, socket, head) => {
    tunnels.push(req.url);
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
    port, url: `https://127.0.0.1:${port}`, forwarded, tunnels,
    close: () => new Promise((resolve) => { for (const s of sockets) s.destroy(); server.close(() => resolve()); }),
  };
}

module.exports = { startTlsProxy };
