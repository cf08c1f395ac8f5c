'use strict';
// Servers that ask for credentials, on 127.0.0.1, for the login tests: a
// server answering 401 with a Basic or a Digest challenge (RFC 7617, RFC
// 7616 with MD5 and qop auth) until a request carries the right ones, and
// a forwarding proxy answering 407 (Basic) the same way. Each records the
// credentials headers it got (never the password itself).
const crypto = require('node:crypto');
const http = require('node:http');

const md5 = (text) => crypto.createHash('md5').update(text).digest('hex');

// The Digest parameters of an Authorization value.
function digestParams(value) {
  const params = {};
  for (const m of value.replace(/^Digest\s+/i, '').matchAll(/(\w+)=(?:"((?:[^"\\]|\\.)*)"|([^\s,]+))/g)) {
    params[m[1].toLowerCase()] = m[2] !== undefined ? m[2].replace(/\\(.)/g, '$1') : m[3];
  }
  return params;
}

// Whether `value` (an Authorization header) carries `user` and `password`
// for the challenge `scheme` with `realm` and `nonce`, for `method`.
function authorized(value, { scheme, user, password, realm, nonce, method }) {
  if (!value) return false;
  if (scheme === 'basic') {
    return value === `Basic ${Buffer.from(`${user}:${password}`).toString('base64')}`;
  }
  if (!/^Digest /i.test(value)) return false;
  const p = digestParams(value);
  if (p.username !== user || p.realm !== realm || p.nonce !== nonce) return false;
  const ha1 = md5(`${user}:${realm}:${password}`);
  const ha2 = md5(`${method}:${p.uri}`);
  const expected = p.qop
    ? md5(`${ha1}:${nonce}:${p.nc}:${p.cnonce}:${p.qop}:${ha2}`)
    : md5(`${ha1}:${nonce}:${ha2}`);
  return p.response === expected;
}

// Resolves { url, port, attempts: [{ authorization: bool, ok }], close() }:
// every path answers 'secret <path>' once authorized, else 401.
async function startAuthServer({ scheme = 'basic', user = 'user', password = 'pass', realm = 'Test Realm' } = {}) {
  const nonce = crypto.randomBytes(8).toString('hex');
  const attempts = [];
  const server = http.createServer((req, res) => {
    req.resume();
    req.on('end', () => {
      const value = req.headers.authorization;
      const ok = authorized(value, { scheme, user, password, realm, nonce, method: req.method });
      attempts.push({ path: req.url, authorization: Boolean(value), ok });
      if (ok) {
        res.writeHead(200, { 'Content-Type': 'text/plain' });
        res.end(`secret ${req.url}`);
        return;
      }
      const challenge = scheme === 'basic'
        ? `Basic realm="${realm}"`
        : `Digest realm="${realm}", qop="auth", nonce="${nonce}", opaque="o-${nonce}", algorithm=MD5`;
      res.writeHead(401, { 'WWW-Authenticate': challenge, 'Content-Type': 'text/plain' });
      res.end('who are you');
    });
  });
  const sockets = new Set();
  server.on('connection', (s) => { sockets.add(s); s.on('close', () => sockets.delete(s)); });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    port, url: `http://127.0.0.1:${port}`, attempts,
    close: () => new Promise((resolve) => { for (const s of sockets) s.destroy(); server.close(() => resolve()); }),
  };
}

// A route for net_servers.js's startServer that wants credentials of
// `scheme` ('basic' or 'digest', as startAuthServer): authorized, it
// answers `body` as `type`; otherwise 401 with the challenge and 'who are
// you'. route.attempts records each request ({ path, authorization, ok,
// user }: the user name sent, never the password).
function authRoute({ scheme = 'basic', user = 'user', password = 'pass', realm = 'Test Realm',
  body = 'secret', type = 'text/html' } = {}) {
  const nonce = crypto.randomBytes(8).toString('hex');
  const attempts = [];
  const route = (req, res) => {
    const value = req.headers.authorization;
    const ok = authorized(value, { scheme, user, password, realm, nonce, method: req.method });
    let sent;
    if (value && /^Basic /i.test(value)) sent = Buffer.from(value.slice(6), 'base64').toString().split(':')[0];
    else if (value) sent = digestParams(value).username;
    attempts.push({ path: req.url, authorization: Boolean(value), ok, user: sent });
    if (ok) {
      res.writeHead(200, { 'Content-Type': type });
      res.end(body);
      return;
    }
    const challenge = scheme === 'basic'
      ? `Basic realm="${realm}"`
      : `Digest realm="${realm}", qop="auth", nonce="${nonce}", opaque="o-${nonce}", algorithm=MD5`;
    res.writeHead(401, { 'WWW-Authenticate': challenge, 'Content-Type': 'text/plain' });
    res.end('who are you');
  };
  route.attempts = attempts;
  return route;
}

// A proxy for plain requests that wants Basic credentials (407 until it
// gets them): { url, port, attempts, forwarded, close() }.
async function startAuthProxy({ user = 'proxyuser', password = 'proxypass', realm = 'Proxy Realm' } = {}) {
  const attempts = [];
  const forwarded = [];
  const server = http.createServer((req, res) => {
    const value = req.headers['proxy-authorization'];
    const ok = authorized(value, { scheme: 'basic', user, password });
    attempts.push({ url: req.url, authorization: Boolean(value), ok });
    if (!ok) {
      req.resume();
      res.writeHead(407, { 'Proxy-Authenticate': `Basic realm="${realm}"`, 'Content-Type': 'text/plain' });
      res.end('proxy wants you');
      return;
    }
    forwarded.push(req.url);
    const target = new URL(req.url);
    const headers = { ...req.headers };
    delete headers['proxy-authorization'];
    const upstream = http.request({ host: target.hostname, port: target.port, path: target.pathname + target.search,
      method: req.method, headers }, (answer) => {
      res.writeHead(answer.statusCode, answer.headers);
      answer.pipe(res);
    });
    upstream.on('error', () => { res.writeHead(502); res.end(); });
    req.pipe(upstream);
  });
  const sockets = new Set();
  server.on('connection', (s) => { sockets.add(s); s.on('close', () => sockets.delete(s)); });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    port, url: `http://127.0.0.1:${port}`, attempts, forwarded,
    close: () => new Promise((resolve) => { for (const s of sockets) s.destroy(); server.close(() => resolve()); }),
  };
}

module.exports = { startAuthServer, startAuthProxy, authRoute, authorized, digestParams };
