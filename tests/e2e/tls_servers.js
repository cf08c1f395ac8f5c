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

module.exports = { selfSigned };
