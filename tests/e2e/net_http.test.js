'use strict';
// HTTP/1.1 through the network service as a page's fetch sees it, against
// real servers on 127.0.0.1: redirects, content codings, large and short
// bodies both ways, malformed responses, kept-alive sockets and the pool's
// limit, cross-origin reads, and a restart of the service mid-load.
const test = require('node:test');
const assert = require('node:assert');
const crypto = require('node:crypto');
const net = require('node:net');
const { runScenario } = require('./page_ipc_scenario');
const T = require('./fixed_texts');
const { startServer, html, text, redirect, encoded, echo } = require('./net_servers');

// Page-side helpers, defined once per scenario: `get(path, init)` answers
// {status, body} or {error} (the rejection's message).
const helpers = `
  const run = async (code) => {
    const [exception, , value] = await hooks[T.kPageExecuteHook](page, code);
    if (exception) throw new Error(String(value));
    return value;
  };
  await run(\`window.get = (url, init) => fetch(url, init).then(async (r) =>
    ({ status: r.status, body: await r.text() }), (e) => ({ error: e.message }));
    window.fnv = (a) => { let h = 0x811c9dc5; for (let i = 0; i < a.length; i++) h = Math.imul(h ^ a[i], 16777619) >>> 0; return h; };
    window.bytes = (n) => { const a = new Uint8Array(n); for (let i = 0; i < n; i++) a[i] = (i * 7 + (i >> 8)) & 255; return a; };\`);
`;
const fnv = (a) => { let h = 0x811c9dc5; for (let i = 0; i < a.length; i++) h = Math.imul(h ^ a[i], 16777619) >>> 0; return h; };
const sha = (buffer) => crypto.createHash('sha256').update(buffer).digest('hex');
const bytes = (n) => { const a = Buffer.alloc(n); for (let i = 0; i < n; i++) a[i] = (i * 7 + (i >> 8)) & 255; return a; };

async function withPage(server, body, options) {
  return runScenario('', `
    await hooks[T.kPageLoadHook](page, ${JSON.stringify(server.url + '/')});
    ${helpers}
    ${body}`, options);
}

test('redirects: relative, method rewrites, bodies kept, the hop limit', async () => {
  const routes = {
    '/': html('<title>r</title>'),
    '/echo': echo(),
    '/rel/a': redirect(302, '../echo?from=rel'),
    '/r301': redirect(301, '/echo'),
    '/r302': redirect(302, '/echo'),
    '/r303': redirect(303, '/echo'),
    '/r307': redirect(307, '/echo'),
    '/r308': redirect(308, '/echo'),
  };
  // /hop/n redirects to /hop/n-1; /hop/0 answers.
  for (let i = 0; i <= 21; i++) routes[`/hop/${i}`] = i === 0 ? text('landed') : redirect(302, `/hop/${i - 1}`);
  const server = await startServer({ routes });
  const cases = [
    // [path, method, body, expected method at /echo, expected body length]
    ['/rel/a', 'GET', null, 'GET', 0],
    ['/r301', 'POST', 'abc', 'GET', 0],
    ['/r302', 'POST', 'abc', 'GET', 0],
    ['/r303', 'PUT', 'abc', 'GET', 0],
    ['/r307', 'POST', 'abcdef', 'POST', 6],
    ['/r308', 'PUT', 'abcdef', 'PUT', 6],
  ];
  try {
    const { result } = await withPage(server, `
      const out = [];
      for (const [path, method, body] of ${JSON.stringify(cases)}) {
        out.push(await run(\`get('\${path}', { method: '\${method}', body: \${JSON.stringify(body)} })\`));
      }
      out.push(await run("get('/hop/20')"), await run("get('/hop/21')"));
      return out;
    `);
    cases.forEach(([path, , , method, length], i) => {
      assert.strictEqual(result[i].status, 200, path);
      const seen = JSON.parse(result[i].body);
      assert.deepStrictEqual([seen.method, seen.bodyLength], [method, length], path);
    });
    assert.ok(server.requests.some((r) => r.url === '/echo?from=rel'));
    assert.deepStrictEqual(result[cases.length], { status: 200, body: 'landed' });
    assert.match(result[cases.length + 1].error, /ERR_TOO_MANY_REDIRECTS/);
  } finally {
    await server.close();
  }
});

test('content codings, bodies both ways, and malformed responses', async () => {
  const big = bytes(10 * 1024 * 1024);
  const words = 'the same words again and again '.repeat(200);
  const server = await startServer({ routes: {
    '/': html('<title>b</title>'),
    '/gzip': encoded('gzip', words),
    '/deflate': encoded('deflate', words),
    '/br': encoded('br', words),
    '/corrupt': encoded('corrupt', words),
    '/echo': echo(),
    // Ten MiB written as the socket takes them.
    '/big': (req, res) => {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': big.length });
      let at = 0;
      const more = () => {
        while (at < big.length) {
          const chunk = big.subarray(at, at + 256 * 1024);
          at += chunk.length;
          if (!res.write(chunk)) return res.once('drain', more);
        }
        res.end();
      };
      more();
    },
  } });
  // Answers written byte for byte, each to the first request on its socket.
  const raw = {
    '/short': 'HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789',
    '/badchunk': 'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n',
    '/cutchunk': 'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n5\r\nab',
    '/bighead': `HTTP/1.1 200 OK\r\nX-Big: ${'x'.repeat(300 * 1024)}\r\nContent-Length: 0\r\n\r\n`,
    '/empty': '',
    '/garbage': 'this is not http\r\n\r\n',
  };
  const rawServer = net.createServer((socket) => {
    let head = '';
    socket.on('data', (d) => {
      head += d;
      if (!head.includes('\r\n\r\n')) return;
      const path = head.split(' ')[1];
      const answer = raw[path].replace('\r\n\r\n', raw[path] ? '\r\nAccess-Control-Allow-Origin: *\r\n\r\n' : '');
      socket.end(answer);
    });
    socket.on('error', () => {});
  });
  await new Promise((resolve) => rawServer.listen(0, '127.0.0.1', resolve));
  const rawUrl = `http://127.0.0.1:${rawServer.address().port}`;
  try {
    const { result } = await withPage(server, `
      const out = {};
      for (const coding of ['gzip', 'deflate', 'br', 'corrupt']) out[coding] = await run(\`get('/\${coding}')\`);
      out.big = await run(\`fetch('/big').then((r) => r.arrayBuffer()).then((b) => ({ length: b.byteLength,
        sum: fnv(new Uint8Array(b)) }))\`);
      out.post = await run("get('/echo', { method: 'POST', body: bytes(5 * 1024 * 1024) })");
      for (const path of ${JSON.stringify(Object.keys(raw))}) out[path] = await run(\`get('${rawUrl}\${path}')\`);
      return out;
    `);
    for (const coding of ['gzip', 'deflate', 'br']) assert.deepStrictEqual(result[coding], { status: 200, body: words }, coding);
    assert.match(result.corrupt.error, /ERR_CONTENT_DECODING_FAILED/);
    assert.deepStrictEqual(result.big, { length: big.length, sum: fnv(big) });
    const posted = JSON.parse(result.post.body);
    assert.deepStrictEqual([posted.bodyLength, posted.bodySha256], [5 * 1024 * 1024, sha(bytes(5 * 1024 * 1024))]);
    const expected = {
      '/short': 'ERR_CONTENT_LENGTH_MISMATCH',
      '/badchunk': 'ERR_INVALID_CHUNKED_ENCODING',
      '/cutchunk': 'ERR_INCOMPLETE_CHUNKED_ENCODING',
      '/bighead': 'ERR_RESPONSE_HEADERS_TOO_BIG',
      '/empty': 'ERR_EMPTY_RESPONSE',
      '/garbage': 'ERR_INVALID_RESPONSE',
    };
    for (const [path, name] of Object.entries(expected)) {
      assert.ok(result[path].error && result[path].error.includes(name), `${path}: ${JSON.stringify(result[path])}`);
    }
    // What the service offers and asks for on every request.
    for (const r of server.requests) assert.strictEqual(r.headers['accept-encoding'], 'gzip, deflate, br');
  } finally {
    await server.close();
    rawServer.close();
  }
});

test('kept-alive sockets: one for 20 fetches, at most 6 at once, a closed idle one replaced', async () => {
  const held = [];
  let seen = 0;
  const server = await startServer({ routes: {
    '/': html('<title>k</title>'),
    '/n': text('n'),
    // Answered once six are waiting (or after a while), so they overlap.
    '/slow': (req, res) => {
      held.push(res);
      seen += 1;
      const flush = () => { for (const r of held.splice(0)) r.end('s'); };
      if (held.length >= 6 || seen === 10) flush(); else setTimeout(flush, 1500);
    },
  } });
  try {
    const { result } = await withPage(server, `
      const counts = {};
      await run("(async () => { for (let i = 0; i < 20; i++) await get('/n'); })()");
      counts.sequential = ${'${CONNECTIONS}'};
      await run("Promise.all(Array.from({ length: 10 }, () => get('/slow')))");
      counts.parallel = ${'${CONNECTIONS}'};
      return counts;
    `.replace(/\$\{CONNECTIONS\}/g, 'await hooks[T.kNetConnectionCountHook]()'));
    assert.ok(result.sequential >= 1 && result.sequential <= 2, JSON.stringify(result));
    const sequentialIds = new Set(server.requests.filter((r) => r.url === '/n').map((r) => r.connection));
    assert.strictEqual(sequentialIds.size, 1, 'the 20 fetches went on one socket');
    const parallelIds = new Set(server.requests.filter((r) => r.url === '/slow').map((r) => r.connection));
    assert.ok(parallelIds.size <= 6, `${parallelIds.size} sockets for one server at once`);
    assert.ok(result.parallel <= 6, JSON.stringify(result));
  } finally {
    await server.close();
  }
});

test('an idle socket the server closed, and closed connections, give way to a new one', async () => {
  const server = await startServer({ routes: {
    '/': html('<title>i</title>'),
    '/n': text('n'),
    // The server lets go of the socket once the answer went, as an idle
    // timeout would.
    '/drop': (req, res) => {
      res.on('finish', () => setTimeout(() => req.socket.destroy(), 20));
      res.end('d');
    },
  } });
  try {
    const { result } = await withPage(server, `
      const out = [await run("get('/drop')")];
      await run('new Promise((r) => setTimeout(r, 300))');
      out.push(await run("get('/n')"));
      await hooks[T.kNetCloseConnectionsHook]();
      out.push(await run("get('/n')"));
      return out;
    `);
    assert.deepStrictEqual(result.map((r) => r.body), ['d', 'n', 'n']);
    const ids = server.requests.filter((r) => r.url !== '/').map((r) => r.connection);
    assert.strictEqual(new Set(ids).size, 3, JSON.stringify(ids));
  } finally {
    await server.close();
  }
});

test('uploads of every body element, a chunked one included; a slow reader holds the server back', async () => {
  const fs = require('node:fs');
  const path = require('node:path');
  const { tempDir } = require('./harness');
  const dir = tempDir();
  const file = path.join(dir, 'part.bin');
  const filePart = bytes(300 * 1024);
  fs.writeFileSync(file, filePart);
  const first = Buffer.from('first part;');
  const piped = bytes(200 * 1024).reverse();
  const chunks = [Buffer.from('one,'), bytes(100 * 1024), Buffer.from(',three')];
  const total = 64 * 1024 * 1024;
  let written = 0;
  const server = await startServer({ routes: {
    '/echo': echo(),
    // As much as the socket takes, up to 64 MiB.
    '/huge': (req, res) => {
      res.writeHead(200, { 'Content-Length': total });
      const block = Buffer.alloc(256 * 1024, 120);
      const more = () => {
        while (written < total) {
          written += block.length;
          if (!res.write(block)) return res.once('drain', more);
        }
        res.end();
      };
      res.on('close', () => res.removeAllListeners('drain'));
      more();
    },
    '/written': (req, res) => res.end(String(written)),
  } });
  try {
    const { result } = await runScenario('', `
      const request = (path, options) => hooks[T.kProtocolRequestFunction](${JSON.stringify(server.url)} + path, options);
      const text = (r) => Buffer.from(r[T.kResultBodyKey]).toString();
      const mixed = await request('/echo', { method: 'POST', body: [
        { [T.kRequestBytesElement]: Buffer.from(${JSON.stringify(first.toString('base64'))}, 'base64') },
        { [T.kRequestFileElement]: ${JSON.stringify(file)} },
        { [T.kRequestPipeElement]: Buffer.from(${JSON.stringify(piped.toString('base64'))}, 'base64') }] });
      const chunked = await request('/echo', { method: 'POST', body: [{ [T.kRequestChunksElement]:
        ${JSON.stringify(chunks.map((c) => c.toString('base64')))}.map((c) => Buffer.from(c, 'base64')) }] });
      const slow = await request('/huge', { [T.kRequestPacedKey]: true });
      const got = await slow[T.kRequestReadMember](1000);
      // Until the server cannot write any more.
      let last = -1;
      let now = Number(text(await request('/written')));
      const until = Date.now() + 20000;
      while (now !== last && Date.now() < until) {
        await new Promise((r) => setTimeout(r, 300));
        last = now;
        now = Number(text(await request('/written')));
      }
      slow[T.kRequestAbortMember]();
      return { mixed: text(mixed), chunked: text(chunked), got: got.length, written: now };
    `);
    const mixed = JSON.parse(result.mixed);
    const whole = Buffer.concat([first, filePart, piped]);
    assert.deepStrictEqual([mixed.bodyLength, mixed.bodySha256, mixed.chunked], [whole.length, sha(whole), false]);
    const chunked = JSON.parse(result.chunked);
    const joined = Buffer.concat(chunks);
    assert.deepStrictEqual([chunked.bodyLength, chunked.bodySha256, chunked.chunked], [joined.length, sha(joined), true]);
    assert.ok(result.got > 0 && result.got <= 1000, JSON.stringify(result));
    // Socket buffers and two 64 KiB steps, not the body.
    assert.ok(result.written < 24 * 1024 * 1024, `the server wrote ${result.written} bytes to a reader that took 1000`);
  } finally {
    await server.close();
  }
});

test('the cache: fresh answers not fetched again, no-store ones fetched, validators sent and 304 merged', async () => {
  const zlib = require('node:zlib');
  const server = await startServer({ routes: {
    '/': html('<title>c</title>'),
    '/fresh': text('fresh', { 'Cache-Control': 'max-age=600' }),
    '/nostore': text('nostore', { 'Cache-Control': 'no-store' }),
    '/etag': (req, res) => {
      if (req.headers['if-none-match'] === '"v1"') {
        res.writeHead(304, { ETag: '"v1"', 'Cache-Control': 'no-cache' });
        return res.end();
      }
      text('tagged', { ETag: '"v1"', 'Cache-Control': 'no-cache' })(req, res);
    },
    '/gz': (req, res) => {
      res.writeHead(200, { 'Content-Encoding': 'gzip', 'Cache-Control': 'max-age=600', 'Content-Type': 'text/plain' });
      res.end(zlib.gzipSync('decoded once'));
    },
  } });
  try {
    const { result } = await withPage(server, `
      const out = [];
      for (const path of ['/fresh', '/nostore', '/etag', '/gz']) {
        out.push([await run(\`get('\${path}')\`), await run(\`get('\${path}')\`)]);
      }
      return out;
    `);
    const bodies = ['fresh', 'nostore', 'tagged', 'decoded once'];
    result.forEach(([a, b], i) => {
      assert.deepStrictEqual(a, { status: 200, body: bodies[i] });
      assert.deepStrictEqual(b, { status: 200, body: bodies[i] });
    });
    const count = (path) => server.requests.filter((r) => r.url === path).length;
    assert.deepStrictEqual(['/fresh', '/nostore', '/etag', '/gz'].map(count), [1, 2, 2, 1]);
    assert.strictEqual(server.requests.filter((r) => r.url === '/etag')[1].headers['if-none-match'], '"v1"');
  } finally {
    await server.close();
  }
});
