'use strict';
// The net module from the application's side: request options and their
// refusals, the events of a request (responses, redirects between the
// network and the application's schemes, cancelling), bodies streamed with
// back-pressure, chunked uploads, the helpers, and utility processes'
// requests.
const test = require('node:test');
const assert = require('node:assert');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const T = require('./fixed_texts');
const { makeCertificates, startServer, text, redirect, echo } = require('./net_servers');
const { startAuthServer, startAuthProxy } = require('./net_auth_servers');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

// Runs the net module fixture with `body` (of an async function of
// { brivanel, net, T, hooks, load }) and answers its result.
async function scenario(body, { switches = [], timeoutMs = 90000 } = {}) {
  const dir = tempDir();
  const file = path.join(dir, 'scenario.js');
  fs.writeFileSync(file, `'use strict';\nmodule.exports = async ({ brivanel, net, T, hooks, load }) => {\n${body}\n};\n`);
  const r = await run([...switches, fixture('net_module_app'), texts, file],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir }, timeoutMs });
  return { result: reportOf(r).result, stderr: r.stderr };
}

const sha = (buffer) => crypto.createHash('sha256').update(buffer).digest('hex');

test('options: refusals, headers, methods and bodies; the helpers; the online test', async () => {
  const server = await startServer({ routes: { '/echo': echo() } });
  const view = Buffer.from('0123456789abcdef');
  try {
    const { result } = await scenario(`
      const create = net[T.kCreateUrlLoaderFunction];
      const thrown = (f) => { try { f(); return null; } catch (e) { return [e.constructor.name, e.message]; } };
      const url = ${JSON.stringify(server.url + '/echo')};
      const echoOf = async (options) => {
        const r = await load({ url, ...options });
        return JSON.parse(r.body.toString());
      };
      const refusals = {
        none: thrown(() => create()),
        text: thrown(() => create(url)),
        noUrl: thrown(() => create({})),
        numberUrl: thrown(() => create({ url: 5 })),
        badUrl: thrown(() => create({ url: 'not a url' })),
        lfValue: thrown(() => create({ url, extraHeaders: { 'X-A': 'a\\nb' } })),
        spaceName: thrown(() => create({ url, extraHeaders: { 'X A': 'a' } })),
        crlfMethod: thrown(() => create({ url, method: 'GET / HTTP/1.1\\r\\nX-Forged: 1\\r\\n' })),
        spaceMethod: thrown(() => create({ url, method: 'GET X' })),
        emptyMethod: thrown(() => create({ url, method: '' })),
      };
      const plain = await echoOf({});
      const numberHeader = await echoOf({ extraHeaders: { 'X-A': 'kept?', 'X-B': 5 } });
      const headers = await echoOf({ method: 'PUT', extraHeaders: { 'X-A': 'one', 'x-a': 'two' } });
      const stringBody = await echoOf({ method: 'POST', body: 'dropped' });
      const whole = new Uint8Array(${JSON.stringify([...Buffer.from('xx')])}.concat(${JSON.stringify([...view])}, [121, 121]));
      const viewBody = await echoOf({ method: 'POST', body: whole.subarray(2, 2 + ${view.length}) });
      const helpers = {
        emptyName: net[T.kIsValidHeaderNameFunction](''),
        emptyValue: net[T.kIsValidHeaderValueFunction](''),
        lfValue: net[T.kIsValidHeaderValueFunction]('a\\nb'),
        goodName: net[T.kIsValidHeaderNameFunction]('X-Good'),
        nameNotText: thrown(() => net[T.kIsValidHeaderNameFunction](5)),
        path: net[T.kFileUrlToPathFunction]('file:///srv/a%20b'),
        https: thrown(() => net[T.kFileUrlToPathFunction]('https://example.test/a')),
      };
      hooks[T.kNetSetOnlineHook](false);
      const offline = [net[T.kIsOnlineFunction](), net[T.kNetOnlineProperty]];
      hooks[T.kNetSetOnlineHook](true);
      const online = [net[T.kIsOnlineFunction](), net[T.kNetOnlineProperty]];
      hooks[T.kNetSetOnlineHook](null);
      return { refusals, plain, numberHeader, headers, stringBody, viewBody, helpers, offline, online,
        sameFunction: net[T.kNetRequestFunction] === create };
    `);
    const r = result.refusals;
    assert.deepStrictEqual(r.none, ['TypeError', T.kNotADictionaryError]);
    assert.deepStrictEqual(r.text, ['TypeError', T.kNotADictionaryError]);
    for (const key of ['noUrl', 'numberUrl', 'badUrl']) assert.deepStrictEqual(r[key], ['TypeError', T.kInvalidUrlError], key);
    for (const key of ['lfValue', 'spaceName']) assert.deepStrictEqual(r[key], ['TypeError', T.kInvalidHeaderError], key);
    for (const key of ['crlfMethod', 'spaceMethod', 'emptyMethod']) {
      assert.deepStrictEqual(r[key], ['TypeError', T.kInvalidMethodError], key);
    }
    // Nothing was sent for a refused request: only the five loads below.
    assert.strictEqual(server.requests.length, 5);
    assert.strictEqual(result.plain.method, 'GET');
    const values = (e, name) => {
      const out = [];
      for (let i = 0; i < e.headers.length; i += 2) if (e.headers[i].toLowerCase() === name) out.push(e.headers[i + 1]);
      return out;
    };
    // A number among the values: the whole headers option is ignored.
    assert.deepStrictEqual(values(result.numberHeader, 'x-a'), []);
    // The later of two names that differ in case replaces the earlier.
    assert.deepStrictEqual([result.headers.method, values(result.headers, 'x-a')], ['PUT', ['two']]);
    assert.deepStrictEqual([result.stringBody.method, result.stringBody.bodyLength], ['POST', 0]);
    assert.deepStrictEqual([result.viewBody.bodyLength, result.viewBody.bodySha256], [view.length, sha(view)]);
    assert.deepStrictEqual(result.helpers, {
      emptyName: false, emptyValue: true, lfValue: false, goodName: true,
      nameNotText: result.helpers.nameNotText, path: '/srv/a b', https: ['Error', T.kNotAFileUrlError],
    });
    assert.strictEqual(result.helpers.nameNotText[0], 'TypeError');
    assert.strictEqual(T.kNotAFileUrlError.length, 34);
    assert.deepStrictEqual([result.offline, result.online], [[false, false], [true, true]]);
    assert.ok(result.sameFunction);
  } finally {
    await server.close();
  }
});

test('events: the response, redirects within the network and to an application scheme, cancelling', async () => {
  const certs = makeCertificates();
  const tlsOptions = { key: certs.good.key, cert: certs.good.cert };
  const server = await startServer({ tls: true, tlsOptions, routes: {
    '/a': redirect(302, '/b'),
    '/b': text('bee', { 'X-Two': 'v' }),
    '/to-app': redirect(302, 'app://host/page?q=1'),
    '/see-other': redirect(303, '/echo'),
    '/echo': echo(),
    '/cancel': redirect(302, '/never'),
    '/never': text('never'),
    '/after': text('after'),
  } });
  try {
    const { result } = await scenario(`
      hooks[T.kNetAddTrustedRootHook](${JSON.stringify(certs.ca)});
      const seen = [];
      brivanel.protocol.registerStringProtocol('app', (request, callback) => {
        seen.push({ url: request.url, method: request.method });
        callback({ data: 'from the app', mimeType: 'text/plain' });
      });
      const base = ${JSON.stringify(server.url)};
      const missing = await load({ url: base + '/missing' });
      const within = await load({ url: base + '/a' });
      const toApp = await load({ url: base + '/to-app' });
      const post = await load({ url: base + '/see-other', method: 'POST', body: new Uint8Array([1, 2, 3]) });
      const cancelled = await load({ url: base + '/cancel' }, {
        onEvent: (name, args, request) => { if (name === T.kRedirectEvent) request[T.kUrlLoaderCancelMethod](); },
        until: (name) => name === T.kRedirectEvent,
      });
      // A later request's end: anything the cancelled one still did would
      // have come by now.
      const after = await load({ url: base + '/after' });
      return { missing, within, toApp, post, seen, cancelled: cancelled.events, after: after.body.toString() };
    `);
    const names = (r) => r.events.map((e) => e[0]);
    // An error status streams and completes.
    assert.deepStrictEqual(names(result.missing).filter((n) => n !== T.kDataEvent),
      [T.kResponseStartedEvent, T.kCompleteEvent]);
    assert.strictEqual(Buffer.from(result.missing.body.data).toString(), 'not found');
    const [, , response] = result.missing.events[0];
    assert.deepStrictEqual(Object.keys(response), [T.kResponseStatusCodeKey, T.kStatusMessageKey,
      T.kHttpVersionKey, T.kResponseHeadersKey, T.kRawHeadersKey, T.kMimeTypeKey]);
    assert.deepStrictEqual([response[T.kResponseStatusCodeKey], response[T.kStatusMessageKey],
      response[T.kMimeTypeKey]], [404, 'Not Found', 'text/plain']);
    assert.ok(response[T.kRawHeadersKey].some((h) => h[T.kRawHeaderNameKey] === 'Content-Type'
      && h[T.kRawHeaderValueKey] === 'text/plain'));
    // https to https: one redirect, then the network's own following.
    assert.deepStrictEqual(names(result.within), [T.kRedirectEvent, T.kResponseStartedEvent, T.kDataEvent,
      T.kCompleteEvent]);
    assert.strictEqual(result.within.events[1][1], server.url + '/b');
    assert.deepStrictEqual(result.within.events[1][2][T.kResponseHeadersKey]['x-two'], ['v']);
    // https to the application's scheme: the handler answers.
    assert.deepStrictEqual(names(result.toApp), [T.kRedirectEvent, T.kResponseStartedEvent, T.kDataEvent,
      T.kCompleteEvent]);
    assert.strictEqual(Buffer.from(result.toApp.body.data).toString(), 'from the app');
    assert.deepStrictEqual(result.seen, [{ url: 'app://host/page?q=1', method: 'GET' }]);
    // 303 after a POST: a GET without the body.
    const echoed = JSON.parse(Buffer.from(result.post.body.data).toString());
    assert.deepStrictEqual([echoed.method, echoed.bodyLength], ['GET', 0]);
    // Cancelled in the redirect listener: nothing more, the target never asked.
    assert.deepStrictEqual(result.cancelled.map((e) => e[0]), [T.kRedirectEvent]);
    assert.strictEqual(result.after, 'after');
    assert.ok(!server.requests.some((r) => r.url === '/never'));
  } finally {
    await server.close();
  }
});

test('bodies: back-pressure, resume functions, a request nobody holds', async () => {
  const big = crypto.randomBytes(10 * 1024 * 1024);
  let finished = 0;
  let releaseHeld;
  const held = new Promise((resolve) => { releaseHeld = resolve; });
  const server = await startServer({ routes: {
    '/big': (req, res) => {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': big.length });
      res.end(big);
      res.on('finish', () => { finished += 1; });
    },
    '/finished': (req, res) => res.end(String(finished)),
    '/held': (req, res) => { held.then(() => res.end('held answer')); },
    '/release': (req, res) => { releaseHeld(); res.end('ok'); },
  } });
  try {
    const { result } = await scenario(`
      const base = ${JSON.stringify(server.url)};
      const all = await load({ url: base + '/big' });
      const digest = require('crypto').createHash('sha256').update(all.body).digest('hex');
      // Never resumed, and resumed twice from the first chunk: the load
      // waits after the first chunk, and after the second.
      let never, twice;
      const neverFirst = new Promise((resolve) => {
        never = net[T.kCreateUrlLoaderFunction]({ url: base + '/big' });
        never.count = 0;
        never.on(T.kDataEvent, () => { never.count += 1; resolve(); });
      });
      const twiceSecond = new Promise((resolve) => {
        twice = net[T.kCreateUrlLoaderFunction]({ url: base + '/big' });
        twice.count = 0;
        twice.on(T.kDataEvent, (event, chunk, resume) => {
          twice.count += 1;
          if (twice.count === 1) {
            resume();
            let second = null;
            try { resume(); } catch (e) { second = e.constructor.name; }
            twice.secondCall = second;
          } else {
            resolve();
          }
        });
      });
      await Promise.all([neverFirst, twiceSecond]);
      // Time enough for chunks that should not come to arrive (and for the
      // server to finish writing, if nothing held it back).
      await new Promise((resolve) => setTimeout(resolve, 1000));
      const status = (await load({ url: base + '/finished' })).body.toString();
      const counts = [never.count, twice.count, twice.secondCall];
      never[T.kUrlLoaderCancelMethod]();
      twice[T.kUrlLoaderCancelMethod]();
      // Nobody holds this one: it must still end, and tell its listener.
      const gc = require('vm').runInNewContext('gc');
      const ended = new Promise((resolve) => {
        const body = [];
        net[T.kCreateUrlLoaderFunction]({ url: base + '/held' })
          .on(T.kDataEvent, (event, chunk, resume) => { body.push(chunk); resume(); })
          .on(T.kCompleteEvent, () => resolve(Buffer.concat(body).toString()));
      });
      for (let i = 0; i < 5; ++i) { gc(); await new Promise((resolve) => setTimeout(resolve, 10)); }
      await load({ url: base + '/release' });
      const heldBody = await ended;
      return { length: all.body.length, digest, chunks: all.events.filter((e) => e[0] === T.kDataEvent).length,
        completed: all.events.at(-1)[0], status, counts, heldBody };
    `, { switches: ['--js-flags=--expose-gc'] });
    assert.deepStrictEqual([result.length, result.digest, result.completed], [big.length,
      crypto.createHash('sha256').update(big).digest('hex'), T.kCompleteEvent]);
    assert.ok(result.chunks > 1);
    // Only the first load finished writing; the other two hold the server.
    assert.strictEqual(result.status, '1');
    assert.deepStrictEqual(result.counts, [1, 2, 'TypeError']);
    assert.strictEqual(result.heldBody, 'held answer');
  } finally {
    await server.close();
  }
});

test('uploads: chunks in order, the writer\'s refusals, an empty body', async () => {
  const server = await startServer({ routes: { '/echo': echo() } });
  try {
    const { result } = await scenario(`
      const url = ${JSON.stringify(server.url + '/echo')};
      const settled = (p) => p.then(() => null, (e) => e.message);
      const parts = ['alpha-', 'beta-', 'gamma'].map((t) => Buffer.from(t));
      const refusals = {};
      const inOrder = await load({ url, method: 'POST', body: async (writer) => {
        refusals.string = await settled(writer[T.kUploadWriteMethod]('text'));
        const first = writer[T.kUploadWriteMethod](parts[0]);
        refusals.overlap = await settled(writer[T.kUploadWriteMethod](parts[1]));
        await first;
        for (const part of parts.slice(1)) await writer[T.kUploadWriteMethod](new Uint8Array(part));
        writer[T.kUploadDoneMethod]();
        refusals.afterDone = await settled(writer[T.kUploadWriteMethod](parts[0]));
      } });
      const empty = await load({ url, method: 'POST', body: (writer) => writer[T.kUploadDoneMethod]() });
      return { inOrder: JSON.parse(inOrder.body.toString()), empty: JSON.parse(empty.body.toString()), refusals };
    `);
    const whole = Buffer.from('alpha-beta-gamma');
    assert.deepStrictEqual([result.inOrder.bodyLength, result.inOrder.bodySha256, result.inOrder.chunked],
      [whole.length, sha(whole), true]);
    assert.deepStrictEqual(result.refusals, {
      string: T.kChunkNotBufferError, overlap: T.kWritePendingError, afterDone: T.kUploadNotOpenError,
    });
    assert.deepStrictEqual([result.empty.method, result.empty.bodyLength], ['POST', 0]);
  } finally {
    await server.close();
  }
});

test('a utility process: every request on the factory the browser granted it', async () => {
  const server = await startServer({ routes: { '/u': text('from the server'), '/echo': echo() } });
  const dir = tempDir();
  const child = path.join(dir, 'child.js');
  fs.writeFileSync(child, `'use strict';
    const { net } = require('brivanel');
    const T = JSON.parse(require('fs').readFileSync(${JSON.stringify(texts)}, 'utf8'));
    const get = (options) => new Promise((resolve) => {
      const chunks = [];
      let status = null;
      const request = net[T.kNetRequestFunction](options);
      request.on(T.kResponseStartedEvent, (e, url, response) => { status = response[T.kResponseStatusCodeKey]; });
      request.on(T.kDataEvent, (e, chunk, resume) => { chunks.push(chunk); resume(); });
      request.on(T.kCompleteEvent, () => resolve({ status, body: Buffer.concat(chunks).toString() }));
      request.on(T.kErrorEvent, (e, error) => resolve({ error }));
    });
    (async () => {
      const out = {
        online: net[T.kNetOnlineProperty],
        page: await get({ url: ${JSON.stringify(server.url + '/u')} }),
        upload: await get({ url: ${JSON.stringify(server.url + '/echo')}, method: 'POST',
          body: async (w) => { await w[T.kUploadWriteMethod](Buffer.from('up')); w[T.kUploadDoneMethod](); } }),
        // The application's scheme and files are the browser's: the
        // granted factory serves neither.
        app: await get({ url: 'app://host/x' }),
        file: await get({ url: 'file://${child}' }),
        // No session options here: they are not read.
        partition: await get({ url: ${JSON.stringify(server.url + '/u')}, partition: 'other', session: 5 }),
        path: net[T.kFileUrlToPathFunction]('file:///srv/a%20b'),
      };
      process.parentPort.postMessage(out);
      process.exit(0);
    })();
  `);
  try {
    const { result } = await scenario(`
      let handled = 0;
      brivanel.protocol.registerStringProtocol('app', (request, callback) => { handled += 1; callback('app'); });
      const proc = brivanel.utilityProcess.fork(${JSON.stringify(child)});
      const out = await new Promise((resolve) => proc.on('message', resolve));
      return { ...out, handled };
    `);
    assert.strictEqual(result.online, true);
    assert.deepStrictEqual(result.page, { status: 200, body: 'from the server' });
    assert.deepStrictEqual(JSON.parse(result.upload.body).bodyLength, 2);
    assert.ok(result.app.error, JSON.stringify(result.app));
    assert.ok(result.file.error, JSON.stringify(result.file));
    assert.strictEqual(result.handled, 0);
    assert.deepStrictEqual(result.partition, { status: 200, body: 'from the server' });
    assert.strictEqual(result.path, '/srv/a b');
  } finally {
    await server.close();
  }
});

test('login: Basic and Digest answered, a wrong password, declining, no listener, a proxy, a bad certificate', async () => {
  const basic = await startAuthServer({ scheme: 'basic' });
  const digest = await startAuthServer({ scheme: 'digest' });
  const proxy = await startAuthProxy();
  const target = await startServer({ routes: { '/via': text('through the proxy') } });
  const certs = makeCertificates();
  const selfSigned = await startServer({ tls: true, tlsOptions: { key: certs.selfSigned.key, cert: certs.selfSigned.cert },
    routes: { '/': text('x') } });
  try {
    const { result, stderr } = await scenario(`
      // Answers each login with the next of \`answers\` (an array of
      // arguments); records the challenges.
      const withLogin = async (options, answers) => {
        const challenges = [];
        const r = await load(options, { onEvent: (name, args) => {
          if (name !== T.kLoginEvent) return;
          challenges.push(args[0]);
          args[1](...(answers.shift() || []));
        } });
        const response = r.events.find((e) => e[0] === T.kResponseStartedEvent);
        return { challenges, status: response ? response[2][T.kResponseStatusCodeKey] : null,
          body: r.body.toString(), error: (r.events.find((e) => e[0] === T.kErrorEvent) || [])[1] };
      };
      const good = ['user', 'pass'];
      const out = {
        basic: await withLogin({ url: ${JSON.stringify(basic.url + '/a')} }, [good]),
        // The context keeps what answered: no login the second time.
        basicAgain: await withLogin({ url: ${JSON.stringify(basic.url + '/b')} }, []),
        digest: await withLogin({ url: ${JSON.stringify(digest.url + '/d')}, method: 'POST',
          body: new Uint8Array([1, 2]) }, [['user', 'wrong'], good]),
        declined: await withLogin({ url: ${JSON.stringify(digest.url + '/declined')},
          session: brivanel.session.fromPartition('declined') }, [[]]),
        selfSigned: await withLogin({ url: ${JSON.stringify(selfSigned.url + '/')} }, [good]),
        // Without credentials: neither kept ones nor a login.
        omitted: await withLogin({ url: ${JSON.stringify(basic.url + '/omit')}, credentials: 'omit' }, [good]),
      };
      // No listener: the 401 at once.
      const quiet = await load({ url: ${JSON.stringify(basic.url + '/quiet')}, session: brivanel.session.fromPartition('quiet') });
      out.quiet = quiet.events.find((e) => e[0] === T.kResponseStartedEvent)[2][T.kResponseStatusCodeKey];
      const viaProxy = brivanel.session.fromPartition('proxied');
      await viaProxy.setProxy({ proxyRules: ${JSON.stringify(`http=127.0.0.1:${proxy.port}`)} });
      out.proxy = await withLogin({ url: ${JSON.stringify(target.url + '/via')}, session: viaProxy },
        [['proxyuser', 'proxypass']]);
      return out;
    `, { switches: ['--enable-logging=stderr', '--v=1'] });
    assert.deepStrictEqual([result.basic.status, result.basic.body], [200, 'secret /a']);
    assert.deepStrictEqual(result.basic.challenges, [{ [T.kIsProxyKey]: false, [T.kAuthSchemeKey]: 'basic',
      host: '127.0.0.1', port: basic.port, [T.kRealmKey]: 'Test Realm' }]);
    assert.deepStrictEqual([result.basicAgain.status, result.basicAgain.challenges.length], [200, 0]);
    // A wrong password: asked again, then through.
    assert.deepStrictEqual([result.digest.status, result.digest.body], [200, 'secret /d']);
    assert.deepStrictEqual(result.digest.challenges.map((c) => c[T.kAuthSchemeKey]), ['digest', 'digest']);
    assert.deepStrictEqual(digest.attempts.filter((a) => a.path === '/d').map((a) => a.ok), [false, false, true]);
    // Declined (no arguments): the 401 is the response.
    assert.deepStrictEqual([result.declined.status, result.declined.body], [401, 'who are you']);
    assert.strictEqual(result.quiet, 401);
    assert.deepStrictEqual([result.omitted.status, result.omitted.challenges], [401, []]);
    assert.deepStrictEqual([result.proxy.status, result.proxy.body], [200, 'through the proxy']);
    assert.deepStrictEqual(result.proxy.challenges.map((c) => c[T.kIsProxyKey]), [true]);
    assert.deepStrictEqual(proxy.forwarded, [target.url + '/via']);
    // A certificate error is never a login.
    assert.deepStrictEqual(result.selfSigned.challenges, []);
    assert.match(result.selfSigned.error, /ERR_CERT/);
    // Neither a password nor a credentials header reaches the log.
    for (const secret of ['pass', 'proxypass', Buffer.from('user:pass').toString('base64'), 'Digest username']) {
      assert.ok(!stderr.includes(secret), secret);
    }
  } finally {
    await Promise.all([basic.close(), digest.close(), proxy.close(), target.close(), selfSigned.close()]);
  }
});

test('cookies: none sent or kept by default; the session-cookie flag or a credentials name: both', async () => {
  const server = await startServer({ routes: {
    '/set': (req, res) => { res.writeHead(200, { 'Set-Cookie': 'kept=1; Path=/', 'Content-Type': 'text/plain' }); res.end('set'); },
    '/echo': echo(),
  } });
  try {
    const { result } = await scenario(`
      const base = ${JSON.stringify(server.url)};
      const run = async (partition, extra) => {
        const session = brivanel.session.fromPartition(partition);
        // A cookie the store holds already, and one the answer sets.
        await session.cookies.set({ url: base + '/', name: 'before', value: '0' });
        await load({ url: base + '/set', session, ...extra });
        const seen = JSON.parse((await load({ url: base + '/echo', session, ...extra })).body.toString());
        const cookie = [];
        for (let i = 0; i < seen.headers.length; i += 2) {
          if (seen.headers[i].toLowerCase() === 'cookie') cookie.push(seen.headers[i + 1]);
        }
        const stored = (await session.cookies.get({ url: base + '/' })).map((c) => c.name).sort();
        return { cookie, stored };
      };
      return {
        plain: await run('cookies-plain', {}),
        flag: await run('cookies-flag', { useSessionCookies: true }),
        include: await run('cookies-include', { credentials: 'include' }),
        unknown: await run('cookies-unknown', { credentials: 'sometimes' }),
      };
    `);
    assert.deepStrictEqual(result.plain, { cookie: [], stored: ['before'] });
    assert.deepStrictEqual(result.unknown, { cookie: [], stored: ['before'] });
    for (const key of ['flag', 'include']) {
      assert.deepStrictEqual(result[key].stored, ['before', 'kept'], key);
      assert.strictEqual(result[key].cookie.length, 1, key);
      assert.deepStrictEqual(result[key].cookie[0].split('; ').sort(), ['before=0', 'kept=1'], key);
    }
  } finally {
    await server.close();
  }
});
