'use strict';
// Real servers on 127.0.0.1 for the network tests: http and https (with a
// certificate authority and leaves made by `openssl` for each run), each
// counting the connections it accepted and recording the requests it got
// (method, URL, headers, body length, the connection they came on). Routes
// are functions (req, res, body) of the test; a few common ones are here.
const { execFileSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const https = require('node:https');
const path = require('node:path');
const zlib = require('node:zlib');
const { tempDir } = require('./harness');

// A CA and four leaves under it (good, expired, wrong name) plus a
// self-signed one, as PEM texts: { ca, good, expired, wrongName,
// selfSigned } with {key, cert} each (ca: cert only).
function makeCertificates() {
  const dir = tempDir('brivanel-certs-');
  const file = (name) => path.join(dir, name);
  const openssl = (args) => execFileSync('openssl', args, { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
  openssl(['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'ca.key', '-out', 'ca.pem',
    '-days', '2', '-subj', '/CN=Brivanel Test CA',
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign']);
  fs.writeFileSync(file('serial'), '01\n');
  fs.writeFileSync(file('index.txt'), '');
  const leaf = (name, { names, start, end, selfSigned }) => {
    const ext = file(`${name}.ext`);
    fs.writeFileSync(ext, `basicConstraints=CA:FALSE\nsubjectAltName=${names}\nextendedKeyUsage=serverAuth\n`);
    openssl(['req', '-newkey', 'rsa:2048', '-nodes', '-keyout', `${name}.key`, '-out', `${name}.csr`,
      '-subj', `/CN=${name}`]);
    if (selfSigned) {
      openssl(['x509', '-req', '-in', `${name}.csr`, '-signkey', `${name}.key`, '-out', `${name}.pem`,
        '-days', '2', '-extfile', ext]);
    } else {
      // `ca` takes explicit validity dates, so an expired leaf can be made.
      fs.writeFileSync(file(`${name}.cnf`), `[ca]\ndefault_ca=d\n[d]\ndatabase=index.txt\nserial=serial\n` +
        `new_certs_dir=.\ndefault_md=sha256\npolicy=p\nunique_subject=no\n[p]\ncommonName=supplied\n`);
      openssl(['ca', '-batch', '-config', `${name}.cnf`, '-cert', 'ca.pem', '-keyfile', 'ca.key',
        '-in', `${name}.csr`, '-out', `${name}.pem`, '-startdate', start, '-enddate', end,
        '-extfile', ext, '-notext']);
    }
    return { key: fs.readFileSync(file(`${name}.key`), 'utf8'), cert: fs.readFileSync(file(`${name}.pem`), 'utf8') };
  };
  const stamp = (d) => d.toISOString().replace(/[-:T]/g, '').slice(2, 14) + 'Z';
  const now = Date.now();
  const day = 24 * 3600 * 1000;
  const valid = { start: stamp(new Date(now - day)), end: stamp(new Date(now + day)) };
  return {
    ca: fs.readFileSync(file('ca.pem'), 'utf8'),
    good: leaf('good', { names: 'DNS:localhost,DNS:good.test,IP:127.0.0.1', ...valid }),
    expired: leaf('expired', {
      names: 'DNS:localhost,IP:127.0.0.1', start: stamp(new Date(now - 3 * day)), end: stamp(new Date(now - 2 * day)),
    }),
    wrongName: leaf('wrongname', { names: 'DNS:elsewhere.test', ...valid }),
    selfSigned: leaf('selfsigned', { names: 'DNS:localhost,IP:127.0.0.1', selfSigned: true }),
  };
}

// Starts a server; resolves { url, port, connections(), requests, close(),
// routes } where routes maps a path to (req, res, body) => void.
async function startServer({ tls, tlsOptions = {}, routes = {} } = {}) {
  const requests = [];
  let connections = 0;
  const sockets = new Set();
  const handler = (req, res) => {
    const chunks = [];
    let length = 0;
    const hash = crypto.createHash('sha256');
    req.on('data', (c) => {
      length += c.length;
      hash.update(c);
      if (length <= 64 * 1024) chunks.push(c);
    });
    req.on('end', () => {
      const pathname = req.url.split('?')[0];
      const record = {
        method: req.method, url: req.url, headers: req.headers, rawHeaders: req.rawHeaders,
        bodyLength: length, bodySha256: hash.digest('hex'), connection: req.socket.connectionId,
        chunked: /chunked/i.test(req.headers['transfer-encoding'] || ''),
        tlsVersion: req.socket.getProtocol ? req.socket.getProtocol() : null,
      };
      requests.push(record);
      const route = server.routes[pathname];
      if (!route) {
        res.writeHead(404, { 'Content-Type': 'text/plain' });
        res.end('not found');
        return;
      }
      route(req, res, Buffer.concat(chunks), record);
    });
  };
  const server = tls ? https.createServer(tlsOptions, handler) : http.createServer(handler);
  server.routes = routes;
  server.keepAliveTimeout = 60000;
  server.on(tls ? 'secureConnection' : 'connection', (socket) => {
    socket.connectionId = ++connections;
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  if (tls) server.on('tlsClientError', () => {});
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    port,
    url: `${tls ? 'https' : 'http'}://127.0.0.1:${port}`,
    routes: server.routes,
    requests,
    connections: () => connections,
    // Closes every idle socket the server holds, as a server's timeout would.
    dropIdle: () => { for (const s of sockets) if (!s._httpMessage) s.destroy(); },
    close: () => new Promise((resolve) => {
      for (const s of sockets) s.destroy();
      server.close(() => resolve());
    }),
  };
}

// A proxy on 127.0.0.1 that forwards absolute-form requests and tunnels
// CONNECT, counting both: { url, port, forwarded: [url], tunnels:
// [authority], close() }. With `tlsOptions` ({ key, cert }, as
// makeCertificates gives) it is spoken to over TLS.
async function startProxy(tlsOptions) {
  const forwarded = [];
  const tunnels = [];
  const sockets = new Set();
  const forward = (req, res) => {
    forwarded.push(req.url);
    const target = new URL(req.url);
    const upstream = http.request({ host: target.hostname, port: target.port, path: target.pathname + target.search,
      method: req.method, headers: req.headers }, (answer) => {
      res.writeHead(answer.statusCode, answer.headers);
      answer.pipe(res);
    });
    upstream.on('error', () => { res.writeHead(502); res.end(); });
    req.pipe(upstream);
  };
  const server = tlsOptions ? https.createServer(tlsOptions, forward) : http.createServer(forward);
  server.on(tlsOptions ? 'secureConnection' : 'connection',
    (s) => { sockets.add(s); s.on('close', () => sockets.delete(s)); });
  if (tlsOptions) server.on('tlsClientError', () => {});
  server.on('connect', (req, socket, head) => {
    tunnels.push(req.url);
    // Every harness server listens on 127.0.0.1, whatever name the
    // runtime's host rules gave it.
    const colon = req.url.lastIndexOf(':');
    const upstream = net.connect(Number(req.url.slice(colon + 1)), '127.0.0.1', () => {
      socket.write('HTTP/1.1 200 Connection Established\r\n\r\n');
      if (head.length) upstream.write(head);
      upstream.pipe(socket);
      socket.pipe(upstream);
    });
    sockets.add(upstream);
    upstream.on('error', () => socket.destroy());
    socket.on('error', () => upstream.destroy());
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    port, url: `${tlsOptions ? 'https' : 'http'}://127.0.0.1:${port}`, forwarded, tunnels,
    close: () => new Promise((resolve) => { for (const s of sockets) s.destroy(); server.close(() => resolve()); }),
  };
}

// Route makers.
const text = (body, headers = {}) => (req, res) => {
  res.writeHead(200, { 'Content-Type': 'text/plain', ...headers });
  res.end(body);
};
const html = (body, headers = {}) => text(body, { 'Content-Type': 'text/html', ...headers });
const redirect = (status, location) => (req, res) => {
  res.writeHead(status, { Location: location, 'Content-Length': 0 });
  res.end();
};
const encoded = (coding, body) => (req, res) => {
  const data = coding === 'gzip' ? zlib.gzipSync(body)
    : coding === 'deflate' ? zlib.deflateSync(body)
      : coding === 'br' ? zlib.brotliCompressSync(body)
        : Buffer.from('this is not compressed at all, not by any coding');
  res.writeHead(200, { 'Content-Type': 'text/plain', 'Content-Encoding': coding === 'corrupt' ? 'gzip' : coding });
  res.end(data);
};
// The request as the server saw it, as JSON.
const echo = () => (req, res, body, record) => {
  res.writeHead(200, { 'Content-Type': 'application/json' });
  res.end(JSON.stringify({ method: record.method, headers: record.rawHeaders, bodyLength: record.bodyLength,
    bodySha256: record.bodySha256, chunked: record.chunked }));
};

module.exports = { makeCertificates, startServer, startProxy, text, html, redirect, encoded, echo };
