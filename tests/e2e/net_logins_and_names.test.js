'use strict';
// The net module's logins beyond a plain request of the browser: utility
// processes' requests (each process asked for its own challenges only, its
// answers kept for itself), a proxy's 407 to the CONNECT of an https
// tunnel, credentials asked again after the session's auth cache is
// cleared; host resolution in the browser and in utility processes; and a
// redirect loop through an application scheme ending at the limit.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const T = require('./fixed_texts');
const { makeCertificates, startServer, text, redirect } = require('./net_servers');
const { startAuthServer } = require('./net_auth_servers');
const { startTunnelAuthProxy } = require('./net_tunnel_servers');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

// Runs the net module fixture with `body` (of an async function of
// { brivanel, net, T, hooks, load }) and answers its result.
async function scenario(body, { switches = [], timeoutMs = 90000 } = {}) {
  const dir = tempDir();
  const file = path.join(dir, 'scenario.js');
  fs.writeFileSync(file, `'use strict';\nmodule.exports = async ({ brivanel, net, T, hooks, load }) => {\n` +
    `${withLoginSource}\n${body}\n};\n`);
  const r = await run([...switches, fixture('net_module_app'), texts, file],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir }, timeoutMs });
  return { result: reportOf(r).result, stderr: r.stderr };
}

// In the browser's scenarios: a request that answers each login with the
// next of `answers` (arrays of arguments; none left: the challenge is kept
// unanswered), recording the challenges.
const withLoginSource = `
  const withLogin = async (options, answers, onLogin) => {
    const challenges = [];
    const r = await load(options, { onEvent: (name, args) => {
      if (name !== T.kLoginEvent) return;
      challenges.push(args[0]);
      if (onLogin) return onLogin(args);
      args[1](...(answers.shift() || []));
    } });
    const response = r.events.find((e) => e[0] === T.kResponseStartedEvent);
    return { challenges, status: response ? response[2][T.kResponseStatusCodeKey] : null,
      body: r.body.toString(), error: (r.events.find((e) => e[0] === T.kErrorEvent) || [])[1] };
  };`;

// A utility process's script: `steps` (source of an async function of
// { net, T, get, post, message }) runs, its result posted to the parent.
// `get` makes a request; with `answers` (an array, as withLogin has it) it
// listens for logins, without none. `post` sends the parent a message
// before the end; `message()` waits for the parent's next one.
function childScript(dir, steps) {
  const file = path.join(dir, `child-${Math.random().toString(16).slice(2)}.js`);
  fs.writeFileSync(file, `'use strict';
    const { net } = require('brivanel');
    const T = JSON.parse(require('fs').readFileSync(${JSON.stringify(texts)}, 'utf8'));
    const get = (options, answers) => new Promise((resolve) => {
      const chunks = [];
      const challenges = [];
      let status = null;
      const request = net[T.kNetRequestFunction](options);
      request.on(T.kResponseStartedEvent, (e, url, response) => { status = response[T.kResponseStatusCodeKey]; });
      request.on(T.kDataEvent, (e, chunk, resume) => { chunks.push(chunk); resume(); });
      if (answers) {
        request.on(T.kLoginEvent, (e, challenge, answer) => {
          challenges.push(challenge);
          answer(...(answers.shift() || []));
        });
      }
      request.on(T.kCompleteEvent, () => resolve({ status, body: Buffer.concat(chunks).toString(), challenges }));
      request.on(T.kErrorEvent, (e, error) => resolve({ error, challenges }));
    });
    const inbox = [];
    let waiting = null;
    process.parentPort.on('message', (e) => { if (waiting) { waiting(e.data); waiting = null; } else inbox.push(e.data); });
    const message = () => inbox.length ? Promise.resolve(inbox.shift()) : new Promise((r) => { waiting = r; });
    (async () => {
      let out;
      try {
        const post = (m) => process.parentPort.postMessage(m);
        out = await (${steps})({ net, T, get, post, message });
      } catch (error) {
        out = { thrown: String(error && error.stack || error) };
      }
      process.parentPort.postMessage(out);
      process.exit(0);
    })();
  `);
  return file;
}

// In the browser's scenarios: forks \`file\`; \`result\` resolves with the
// first message it posts, \`next()\` with each one after the other.
const forkSource = `
  const fork = (file) => {
    const child = brivanel.utilityProcess.fork(file);
    const inbox = [];
    const waiting = [];
    child.on('message', (m) => { if (waiting.length) waiting.shift()(m); else inbox.push(m); });
    const next = () => inbox.length ? Promise.resolve(inbox.shift()) : new Promise((r) => waiting.push(r));
    return { child, next, get result() { return next(); } };
  };`;

test('utility processes: logins of their own requests, never of another process, answers kept per process', async () => {
  const basic = await startAuthServer({ scheme: 'basic' });
  const digest = await startAuthServer({ scheme: 'digest', realm: 'Digest Realm' });
  const dir = tempDir();
  const good = ['user', 'pass'];
  // Its first request has the same id in its process as the browser's
  // first has in the browser: the browser's login, still open, must not
  // hear of it.
  const first = childScript(dir, `async ({ get }) => ({
    first: await get({ url: ${JSON.stringify(basic.url + '/u1')} }, [${JSON.stringify(good)}]),
    kept: await get({ url: ${JSON.stringify(basic.url + '/u2')} }, []),
    declined: await get({ url: ${JSON.stringify(digest.url + '/declined')} }, [[]]),
    quiet: await get({ url: ${JSON.stringify(digest.url + '/quiet')} }),
    again: await get({ url: ${JSON.stringify(digest.url + '/again')} }, [['user', 'wrong'], ${JSON.stringify(good)}]),
  })`);
  // Another process is asked for the same realm: the first one's answer
  // is not sent for it.
  const second = childScript(dir, `async ({ get }) => ({
    own: await get({ url: ${JSON.stringify(basic.url + '/v1')} }, [${JSON.stringify(good)}]),
  })`);
  try {
    const { result, stderr } = await scenario(`
      ${forkSource}
      let heldAnswer;
      const asked = new Promise((resolve) => { heldAnswer = resolve; });
      const held = withLogin({ url: ${JSON.stringify(basic.url + '/held')} }, [], (args) => heldAnswer(args[1]));
      const answer = await asked;
      const one = await fork(${JSON.stringify(first)}).result;
      const two = await fork(${JSON.stringify(second)}).result;
      answer('user', 'pass');
      return { one, two, held: await held };
    `, { switches: ['--enable-logging=stderr', '--v=1'] });
    const challenge = (server, realm, scheme) => ({ [T.kIsProxyKey]: false, [T.kAuthSchemeKey]: scheme,
      host: '127.0.0.1', port: server.port, [T.kRealmKey]: realm });
    const { one, two } = result;
    assert.deepStrictEqual(one.first, { status: 200, body: 'secret /u1',
      challenges: [challenge(basic, 'Test Realm', 'basic')] });
    assert.deepStrictEqual(one.kept, { status: 200, body: 'secret /u2', challenges: [] });
    assert.deepStrictEqual([one.declined.status, one.declined.body, one.declined.challenges.length],
      [401, 'who are you', 1]);
    assert.deepStrictEqual([one.quiet.status, one.quiet.challenges], [401, []]);
    assert.deepStrictEqual([one.again.status, one.again.body], [200, 'secret /again']);
    assert.deepStrictEqual(one.again.challenges, [challenge(digest, 'Digest Realm', 'digest'),
      challenge(digest, 'Digest Realm', 'digest')]);
    assert.deepStrictEqual(two.own, { status: 200, body: 'secret /v1',
      challenges: [challenge(basic, 'Test Realm', 'basic')] });
    assert.deepStrictEqual(basic.attempts.filter((a) => a.path === '/v1').map((a) => a.authorization),
      [false, true]);
    // The browser's own login saw its own challenge alone, and its late
    // answer still went through.
    assert.deepStrictEqual(result.held, { status: 200, body: 'secret /held',
      challenges: [challenge(basic, 'Test Realm', 'basic')] });
    for (const secret of ['pass', Buffer.from('user:pass').toString('base64'), 'Digest username']) {
      assert.ok(!stderr.includes(secret), secret);
    }
  } finally {
    await Promise.all([basic.close(), digest.close()]);
  }
});

test('https through a proxy that wants credentials: the tunnel\'s 407 is a login, in the browser and a utility process', async () => {
  const certs = makeCertificates();
  const tls = { key: certs.good.key, cert: certs.good.cert };
  const origin = await startServer({ tls: true, tlsOptions: tls, routes: { '/t': text('tunnelled') } });
  const other = await startServer({ tls: true, tlsOptions: tls, routes: { '/k': text('kept') } });
  const proxy = await startTunnelAuthProxy();
  const digestProxy = await startTunnelAuthProxy({ scheme: 'digest', realm: 'Digest Tunnel' });
  const dir = tempDir();
  const good = ['proxyuser', 'proxypass'];
  const child = childScript(dir, `async ({ get }) => ({
    tunnel: await get({ url: ${JSON.stringify(origin.url + '/t')} }, [${JSON.stringify(good)}]),
  })`);
  try {
    const { result, stderr } = await scenario(`
      ${forkSource}
      hooks[T.kNetAddTrustedRootHook](${JSON.stringify(certs.ca)});
      const rules = ${JSON.stringify(`https=127.0.0.1:${proxy.port}`)};
      const proxied = async (partition, proxyRules = rules) => {
        const session = brivanel.session.fromPartition(partition);
        await session.setProxy({ [T.kProxyRulesOption]: proxyRules });
        return session;
      };
      const session = await proxied('tunnel');
      const out = {
        answered: await withLogin({ url: ${JSON.stringify(origin.url + '/t')}, session },
          [['proxyuser', 'wrong'], ${JSON.stringify(good)}]),
        // Another origin through the same proxy: a tunnel of its own, the
        // kept credentials on its CONNECT.
        kept: await withLogin({ url: ${JSON.stringify(other.url + '/k')}, session }, []),
        declined: await withLogin({ url: ${JSON.stringify(origin.url + '/t')}, session: await proxied('declined') }, [[]]),
        digest: await withLogin({ url: ${JSON.stringify(origin.url + '/t')},
          session: await proxied('digest', ${JSON.stringify(`https=127.0.0.1:${digestProxy.port}`)}) }, [${JSON.stringify(good)}]),
      };
      // Nobody listens for logins: it fails at once.
      const quiet = net[T.kCreateUrlLoaderFunction]({ url: ${JSON.stringify(origin.url + '/t')},
        session: await proxied('quiet') });
      out.quiet = await new Promise((resolve) => {
        quiet.on(T.kResponseStartedEvent, () => resolve('a response'));
        quiet.on(T.kErrorEvent, (e, error) => resolve(error));
      });
      // A utility process's requests go through the system context.
      await brivanel.app[T.kAppSetProxyMember]({ [T.kProxyRulesOption]: rules });
      out.utility = await fork(${JSON.stringify(child)}).result;
      return out;
    `, { switches: ['--enable-logging=stderr', '--v=1'] });
    const challenge = { [T.kIsProxyKey]: true, [T.kAuthSchemeKey]: 'basic', host: '127.0.0.1', port: proxy.port,
      [T.kRealmKey]: 'Tunnel Realm' };
    assert.deepStrictEqual(result.answered, { status: 200, body: 'tunnelled', challenges: [challenge, challenge] });
    assert.deepStrictEqual(result.kept, { status: 200, body: 'kept', challenges: [] });
    assert.deepStrictEqual(result.digest, { status: 200, body: 'tunnelled', challenges: [{ ...challenge,
      [T.kAuthSchemeKey]: 'digest', port: digestProxy.port, [T.kRealmKey]: 'Digest Tunnel' }] });
    assert.deepStrictEqual(digestProxy.attempts.map((a) => [a.authorization, a.ok]), [[false, false], [true, true]]);
    // Declined or unheard: the load fails; what the proxy said never
    // passes for the origin's answer.
    assert.deepStrictEqual(result.declined, { status: null, body: '', challenges: [challenge],
      error: 'net::ERR_PROXY_AUTH_REQUESTED' });
    assert.strictEqual(result.quiet, 'net::ERR_PROXY_AUTH_REQUESTED');
    assert.deepStrictEqual(result.utility.tunnel, { status: 200, body: 'tunnelled', challenges: [challenge] });
    const authority = (server) => `127.0.0.1:${server.port}`;
    assert.deepStrictEqual(proxy.attempts.filter((a) => a.ok).map((a) => a.authority),
      [authority(origin), authority(other), authority(origin)]);
    assert.ok(!stderr.includes(Buffer.from('proxyuser:proxypass').toString('base64')));
    assert.ok(!stderr.includes('proxypass'));
  } finally {
    await Promise.all([origin.close(), other.close(), proxy.close(), digestProxy.close()]);
  }
});

test('clearAuthCache: the next request to the same realm asks for a login again', async () => {
  const server = await startAuthServer({ scheme: 'digest' });
  try {
    const { result } = await scenario(`
      const session = brivanel.session.fromPartition('clearing');
      const good = ['user', 'pass'];
      const count = async (path, answers) => {
        const r = await withLogin({ url: ${JSON.stringify(server.url)} + path, session }, answers);
        return [r.status, r.challenges.length];
      };
      const out = { first: await count('/1', [good]), kept: await count('/2', []) };
      await session[T.kClearAuthCacheMethod]();
      out.cleared = await count('/3', [good]);
      out.keptAgain = await count('/4', []);
      return out;
    `);
    assert.deepStrictEqual(result, { first: [200, 1], kept: [200, 0], cleared: [200, 1], keptAgain: [200, 0] });
  } finally {
    await server.close();
  }
});

test('net.resolveHost in the browser and in a utility process; a utility\'s resolver gone: -2', async () => {
  const dir = tempDir();
  const resolveSteps = `
    const settled = (p) => p.then((value) => ({ value }), (error) => ({ error: error.message }));
    const thrown = (f) => { try { f(); return null; } catch (e) { return e.constructor.name; } };
    const resolve = net[T.kNetResolveHostFunction];
    const steps = async () => ({
      mapped: await settled(resolve('resolve.test')),
      badOptions: await settled(resolve('resolve.test', 'A')),
      literal: await settled(resolve('127.0.0.2')),
      unknown: await settled(resolve('no such host')),
      empty: await settled(resolve('')),
      notText: thrown(() => resolve(5)),
    });`;
  const child = childScript(dir, `async ({ net, T, post, message }) => {
    ${resolveSteps}
    post(await steps());
    // The parent restarts the network service meanwhile: the resolver the
    // browser granted is gone, and is not granted again.
    await message();
    return { afterRestart: await settled(resolve('resolve.test')) };
  }`);
  try {
    const { result } = await scenario(`
      ${forkSource}
      ${resolveSteps}
      hooks[T.kNetAddHostRulesHook]('MAP resolve.test 127.0.0.1');
      const browser = await steps();
      const session = await settled(brivanel.session.defaultSession[T.kResolveHostMethod]('resolve.test'));
      const { child, next } = fork(${JSON.stringify(child)});
      const first = await next();
      hooks[T.kNetRestartServiceHook]();
      child.postMessage('go on');
      return { browser, session, child: { first, ...(await next()) } };
    `);
    const endpoints = (address) => ({ value: { [T.kResolvedEndpointsKey]: [{ ...result.session.value[T.kResolvedEndpointsKey][0], address }] } });
    const expected = {
      mapped: endpoints('127.0.0.1'),
      badOptions: endpoints('127.0.0.1'),
      literal: endpoints('127.0.0.2'),
      unknown: { error: 'net::ERR_NAME_NOT_RESOLVED' },
      empty: { error: 'net::ERR_NAME_NOT_RESOLVED' },
      notText: 'TypeError',
    };
    assert.deepStrictEqual(result.session, endpoints('127.0.0.1'));
    assert.deepStrictEqual(result.browser, expected);
    assert.deepStrictEqual(result.child.first, expected);
    assert.deepStrictEqual(result.child.afterRestart, { error: 'net::ERR_FAILED' });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a redirect loop between the network and an application scheme ends at the redirect limit', async () => {
  const server = await startServer({ routes: { '/loop': redirect(302, 'app://host/loop'), '/end': text('end') } });
  try {
    const { result } = await scenario(`
      let handled = 0;
      brivanel.protocol.registerStringProtocol('app', (request, callback) => {
        handled += 1;
        callback({ statusCode: 302, headers: { Location: ${JSON.stringify(server.url + '/loop')} }, data: '' });
      });
      const loop = await load({ url: ${JSON.stringify(server.url + '/loop')} });
      return { names: [...new Set(loop.events.map((e) => e[0]))], redirects: loop.events.filter((e) => e[0] === T.kRedirectEvent).length,
        last: loop.events[loop.events.length - 1], handled };
    `);
    assert.deepStrictEqual(result.names, [T.kRedirectEvent, T.kErrorEvent]);
    assert.strictEqual(result.redirects, 20);
    assert.deepStrictEqual(result.last, [T.kErrorEvent, 'net::ERR_TOO_MANY_REDIRECTS']);
    assert.strictEqual(result.handled, 10);
    assert.strictEqual(server.requests.filter((r) => r.url === '/loop').length, 11);
  } finally {
    await server.close();
  }
});

test('priority domains: loads to a listed host do not wait for its connection limit', async () => {
  // Holds every request until eight are in at once (or a while has passed),
  // counting the most that were in at once.
  let inFlight = 0;
  let most = 0;
  const held = [];
  const release = () => { while (held.length) held.shift().end('ok'); };
  let timer = null;
  const server = http.createServer((req, res) => {
    inFlight += 1;
    most = Math.max(most, inFlight);
    res.on('finish', () => { inFlight -= 1; });
    held.push(res);
    if (held.length >= 8) {
      clearTimeout(timer);
      timer = null;
      release();
    } else if (!timer) {
      timer = setTimeout(() => { timer = null; release(); }, 5000);
    }
  });
  server.keepAliveTimeout = 1;
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const url = `http://127.0.0.1:${server.address().port}/`;
  const body = `
    const results = await Promise.all(Array.from({ length: 8 }, (_, i) =>
      load({ url: ${JSON.stringify(url)} + i })));
    return results.map((r) => r.body.toString());
  `;
  try {
    const cases = [
      { switches: ['--brivanel-priority-domains= other.test , 127.0.0.1'], most: 8 },
      { switches: [], most: 6 },
    ];
    for (const c of cases) {
      most = 0;
      const { result } = await scenario(body, { switches: c.switches });
      assert.deepStrictEqual(result, Array(8).fill('ok'));
      assert.strictEqual(most, c.most, c.switches.join(' '));
    }
  } finally {
    if (timer) clearTimeout(timer);
    release();
    server.close();
  }
});
