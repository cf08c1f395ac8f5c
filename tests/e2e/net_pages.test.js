'use strict';
// Pages over the network service: http and https documents with their
// script, style sheet, image, fetch and XMLHttpRequest, against real
// servers on 127.0.0.1; certificate failures, a closed port and a name
// nothing resolves as did-fail-load codes and texts.
const test = require('node:test');
const assert = require('node:assert');
const net = require('node:net');
const { runScenario } = require('./page_ipc_scenario');
const T = require('./fixed_texts');
const { makeCertificates, startServer, html, text } = require('./net_servers');

const certs = makeCertificates();

const pageRoutes = () => ({
  '/': html('<title>net</title><link rel=stylesheet href="/s.css"><script src="/a.js"></script>' +
    '<img src="/i.png"><p>page</p>'),
  '/a.js': text('window.fromScript = 42;', { 'Content-Type': 'text/javascript' }),
  '/s.css': text('p { color: red }', { 'Content-Type': 'text/css' }),
  '/i.png': text('\x89PNG', { 'Content-Type': 'image/png' }),
  '/data': text('payload'),
});

// What the page says of its sub-resources, once loaded.
const probe = `Promise.all([window.fromScript,
  fetch('/data').then((r) => r.text()),
  new Promise((resolve) => { const x = new XMLHttpRequest(); x.open('GET', '/data');
    x.onload = () => resolve(x.responseText); x.onerror = () => resolve('xhr failed'); x.send(); })])`;

test('http and https pages load their script, style, image, fetch and XHR', async () => {
  const plain = await startServer({ routes: pageRoutes() });
  const secure = await startServer({ tls: true, tlsOptions: certs.good, routes: pageRoutes() });
  try {
    const { result } = await runScenario('', `
      hooks[T.kNetAddTrustedRootHook](${JSON.stringify(certs.ca)});
      const out = [];
      for (const url of ${JSON.stringify([plain.url + '/', secure.url + '/'])}) {
        const events = await hooks[T.kPageLoadHook](page, url);
        const [, , value] = await hooks[T.kPageExecuteHook](page, ${JSON.stringify(probe)});
        out.push({ finished: events.some((e) => e[0] === T.kPageLoadFinishedEvent), value });
      }
      return out;
    `);
    for (const [i, server] of [plain, secure].entries()) {
      assert.deepStrictEqual(result[i], { finished: true, value: [42, 'payload', 'payload'] }, server.url);
      const paths = server.requests.map((r) => r.url).sort();
      assert.deepStrictEqual(paths, ['/', '/a.js', '/data', '/data', '/i.png', '/s.css'], server.url);
      // Every request on kept-alive sockets: never one per request.
      assert.ok(server.connections() < server.requests.length, `${server.connections()} connections`);
      const [first] = server.requests;
      const names = first.rawHeaders.filter((_, j) => j % 2 === 0);
      assert.deepStrictEqual(names.slice(0, 2), ['Host', 'Connection']);
      assert.strictEqual(first.headers['accept-encoding'], 'gzip, deflate, br');
      assert.ok(first.headers['user-agent'].length > 0);
    }
  } finally {
    await plain.close();
    await secure.close();
  }
});

test('load failures: certificates, a closed port, a name nothing resolves', async () => {
  const servers = {};
  for (const name of ['expired', 'wrongName', 'selfSigned']) {
    servers[name] = await startServer({ tls: true, tlsOptions: certs[name], routes: pageRoutes() });
  }
  // A good certificate of a root nobody trusts.
  servers.untrusted = await startServer({ tls: true, tlsOptions: certs.good, routes: pageRoutes() });
  const closed = await new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
  const cases = [
    // [url, code, text]
    [servers.selfSigned.url + '/', -202, 'ERR_CERT_AUTHORITY_INVALID'],
    [servers.untrusted.url + '/', -202, 'ERR_CERT_AUTHORITY_INVALID'],
    [servers.wrongName.url + '/', -200, 'ERR_CERT_COMMON_NAME_INVALID'],
    [servers.expired.url + '/', -201, 'ERR_CERT_DATE_INVALID'],
    [`http://127.0.0.1:${closed}/`, -102, 'ERR_CONNECTION_REFUSED'],
    ['http://nothing-here.invalid/', -105, 'ERR_NAME_NOT_RESOLVED'],
  ];
  try {
    // The test root is trusted only after the untrusted case ran.
    const { result } = await runScenario('', `
      const out = [];
      for (const [url] of ${JSON.stringify(cases)}) {
        if (out.length === 2) hooks[T.kNetAddTrustedRootHook](${JSON.stringify(certs.ca)});
        const events = await hooks[T.kPageLoadHook](page, url);
        out.push(events.find((e) => e[0] === T.kPageLoadFailedEvent) || events.map((e) => e[0]));
      }
      return out;
    `);
    cases.forEach(([url, code, name], i) => {
      assert.deepStrictEqual(result[i].slice(0, 4), [T.kPageLoadFailedEvent, code, name, url], url);
    });
    // The TLS failures never reached the servers' request handlers.
    for (const server of Object.values(servers)) assert.strictEqual(server.requests.length, 0);
  } finally {
    for (const server of Object.values(servers)) await server.close();
  }
});

test("the application's certificate verifier: its answers, and what is never taken as yes", async () => {
  const good = await startServer({ tls: true, tlsOptions: certs.good, routes: pageRoutes() });
  const selfSigned = await startServer({ tls: true, tlsOptions: certs.selfSigned, routes: pageRoutes() });
  const cases = [
    // [server, the verifier's answer (null: none, its pipe dropped), code]
    ['good', 0, 0],
    ['good', -202, -202],
    ['selfSigned', 0, 0],
    ['good', 5, -2],
    ['selfSigned', 5, -202],
    ['selfSigned', -99999, -202],
    ['good', null, -2],
    ['selfSigned', null, -202],
  ];
  const urls = { good: good.url + '/', selfSigned: selfSigned.url + '/' };
  try {
    const { result } = await runScenario('', `
      hooks[T.kNetAddTrustedRootHook](${JSON.stringify(certs.ca)});
      const out = [];
      for (const [server, answer] of ${JSON.stringify(cases)}) {
        hooks[T.kNetSetCertVerifierHook]('', answer);
        const events = await hooks[T.kPageLoadHook](page, ${JSON.stringify(urls)}[server]);
        const failed = events.find((e) => e[0] === T.kPageLoadFailedEvent);
        out.push(failed ? failed[1] : 0);
      }
      return out;
    `);
    assert.deepStrictEqual(result, cases.map(([, , code]) => code));
  } finally {
    await good.close();
    await selfSigned.close();
  }
});
