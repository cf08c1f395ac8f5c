'use strict';
// TLS test servers beyond net_servers.js: fresh self-signed certificates
// (one per case, so that an accepted one never carries over to the next)
// and, for client certificates, a server that asks for one and answers
// with the subject of the one it got.
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const https = require('node:https');
const path = require('node:path');
const { tempDir } = require('./harness');

// { key, cert } of a self-signed EC certificate for localhost and
// 127.0.0.1 with the common name `name`.
let dir;
let made = 0;
function selfSigned(name, { ca = false } = {}) {
  dir ??= tempDir('brivanel-tls-');
  const n = ++made;
  const ext = ca ? 'basicConstraints=critical,CA:TRUE'
    : 'subjectAltName=DNS:localhost,IP:127.0.0.1';
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256',
    '-nodes', '-keyout', `k${n}.pem`, '-out', `c${n}.pem`, '-days', '2', '-subj', `/CN=${name}`, '-addext', ext],
  { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
  return {
    key: fs.readFileSync(path.join(dir, `k${n}.pem`), 'utf8'),
    cert: fs.readFileSync(path.join(dir, `c${n}.pem`), 'utf8'),
  };
}

// An https server (with `tlsOptions`' certificate) that asks every client
// for a certificate, takes any, and answers a page naming the subject of
// the one it got ("none" without): { url, close() }.
async function startClientCertServer(tlsOptions) {
  const sockets = new Set();
  const server = https.createServer({ ...tlsOptions, requestCert: true, rejectUnauthorized: false }, (req, res) => {
    const peer = req.socket.getPeerCertificate();
    const name = peer && peer.subject ? peer.subject.CN : 'none';
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end(`<title>client</title><p>${name}</p>`);
  });
  server.on('secureConnection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  server.on('tlsClientError', () => {});
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `https://127.0.0.1:${server.address().port}`,
    close: () => new Promise((resolve) => {
      for (const s of sockets) s.destroy();
      server.close(() => resolve());
    }),
  };
}

module.exports = { selfSigned, startClientCertServer };
