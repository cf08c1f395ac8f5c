'use strict';
// Certificates in the application's hands: a session's verify procedure
// (what it is asked, its answers, what is never taken as yes).
const test = require('node:test');
const assert = require('node:assert');
const { runScenario } = require('./page_ipc_scenario');
const T = require('./fixed_texts');
const { makeCertificates, startServer, html, text } = require('./net_servers');

const certs = makeCertificates();

const routes = () => ({ '/': html('<title>cert</title><p>page</p>') });

// Servers for one test: good (the CA's leaf), selfSigned; and a plain
// probe answering how many requests each secure server has seen.
async function servers() {
  const good = await startServer({ tls: true, tlsOptions: certs.good, routes: routes() });
  const selfSigned = await startServer({ tls: true, tlsOptions: certs.selfSigned, routes: routes() });
  const probe = await startServer({
    routes: {
      '/good': (req, res) => text(String(good.requests.length))(req, res),
      '/selfSigned': (req, res) => text(String(selfSigned.requests.length))(req, res),
    },
  });
  return {
    good, selfSigned, probe,
    urls: { good: good.url + '/', selfSigned: selfSigned.url + '/', probe: probe.url },
    close: async () => { for (const s of [good, selfSigned, probe]) await s.close(); },
  };
}

// Scenario prelude: the test root trusted, the session, a load that
// answers its failure code (0: loaded), a wait for a condition.
const prelude = (urls) => `
  hooks[T.kNetAddTrustedRootHook](${JSON.stringify(certs.ca)});
  const { session } = require('brivanel');
  const ses = session.defaultSession;
  const urls = ${JSON.stringify(urls)};
  const setProc = (proc) => ses[T.kSetCertificateVerifyProcMethod](proc);
  const loadCode = async (name, target = page) => {
    const events = await hooks[T.kPageLoadHook](target, urls[name]);
    const failed = events.find((e) => e[0] === T.kPageLoadFailedEvent);
    return failed ? failed[1] : 0;
  };
  const until = async (check) => {
    const end = Date.now() + 60000;
    while (!check()) {
      if (Date.now() > end) throw new Error('timed out');
      await new Promise((r) => setTimeout(r, 10));
    }
  };
  const seen = (name) => new Promise((resolve, reject) => {
    require('http').get(urls.probe + '/' + name, (res) => {
      let body = '';
      res.on('data', (c) => { body += c; });
      res.on('end', () => resolve(Number(body)));
    }).on('error', reject);
  });
`;

test('the verify procedure is asked with the request, before any request byte', async () => {
  const s = await servers();
  try {
    const { result } = await runScenario('', prelude(s.urls) + `
      const asked = [];
      setProc((request, answer) => {
        seen(request.certificate[T.kCertSubjectNameKey] === 'good' ? 'good' : 'selfSigned')
          .then((count) => { asked.push({ request, count }); answer(request[T.kVerifyErrorCodeKey]); });
      });
      const codes = [await loadCode('good'), await loadCode('selfSigned')];
      return { codes, asked, after: [await seen('good'), await seen('selfSigned')] };
    `);
    // Returning the service's own verdict keeps the default.
    assert.deepStrictEqual(result.codes, [0, -202]);
    assert.deepStrictEqual(result.after, [1, 0]);
    const [good, selfSigned] = result.asked;
    for (const { request, count } of result.asked) {
      assert.deepStrictEqual(Object.keys(request), [T.kVerifyHostnameKey, T.kVerifyCertificateKey,
        T.kVerifyValidatedCertificateKey, T.kVerifyKnownRootKey, T.kVerifyResultKey, T.kVerifyErrorCodeKey]);
      assert.strictEqual(request[T.kVerifyHostnameKey], '127.0.0.1');
      assert.strictEqual(count, 0, 'no request reached the server before the answer');
      assert.strictEqual(request[T.kVerifyKnownRootKey], false);
    }
    assert.strictEqual(good.request[T.kVerifyErrorCodeKey], 0);
    assert.strictEqual(good.request[T.kVerifyResultKey], 'net::OK');
    // The chain the service built ends in the test CA.
    const validated = good.request[T.kVerifyValidatedCertificateKey];
    assert.strictEqual(validated[T.kCertSubjectNameKey], 'good');
    assert.strictEqual(validated[T.kCertIssuerCertKey][T.kCertSubjectNameKey], 'Brivanel Test CA');
    assert.strictEqual(good.request[T.kVerifyCertificateKey][T.kCertDataKey].trim(), certs.good.cert.trim());
    assert.strictEqual(selfSigned.request[T.kVerifyErrorCodeKey], -202);
    assert.strictEqual(selfSigned.request[T.kVerifyResultKey], 'net::ERR_CERT_AUTHORITY_INVALID');
    assert.strictEqual(selfSigned.request[T.kVerifyValidatedCertificateKey], null);
  } finally {
    await s.close();
  }
});

test("the procedure's answers; what is never taken as yes", async () => {
  const s = await servers();
  const cases = [
    // [server, answer, code]
    ['selfSigned', 0, 0],
    ['good', -202, -202],
    ['good', -200, -200],
    ['good', 5, -2],
    ['selfSigned', 5, -2],
    ['selfSigned', -99999, -2],
    ['good', 1.5, -2],
    // The argument error: the question fails at once.
    ['good', 'none', -2],
    ['selfSigned', 'none', -202],
    ['good', 'throws', -2],
    ['selfSigned', 'throws', -202],
  ];
  try {
    const { result } = await runScenario('', prelude(s.urls) + `
      const thrown = [];
      process.on('uncaughtException', (e) => thrown.push(e.message));
      const out = [];
      for (const [server, answer] of ${JSON.stringify(cases)}) {
        const errors = [];
        setProc((request, reply) => {
          if (answer === 'throws') throw new Error('verify failed');
          try { if (answer === 'none') reply(); else reply(answer); } catch (e) { errors.push(e.constructor.name + ": " + e.message); }
          // A second answer is refused and changes nothing.
          try { reply(0); } catch (e) { errors.push(e.constructor.name + ": " + e.message); }
        });
        out.push({ code: await loadCode(server), errors });
      }
      return { out, thrown };
    `);
    result.out.forEach(({ code, errors }, i) => {
      const [server, answer, expected] = cases[i];
      assert.strictEqual(code, expected, `${server} ${answer}`);
      if (answer === 'throws') return;
      const last = errors.pop();
      assert.strictEqual(last, 'TypeError: ' + T.kOneTimeCallbackError);
      if (answer === 'none') assert.match(errors[0], /^TypeError: /);
    });
    assert.deepStrictEqual(result.thrown, ['verify failed', 'verify failed']);
  } finally {
    await s.close();
  }
});

test('overlapping questions answered in reverse order; never answered: replaced, null, collected', async () => {
  const s = await servers();
  try {
    const { result } = await runScenario('', prelude(s.urls) + `
      const second = hooks[T.kPageCreateHook]({ [T.kPageTestIpcOption]: true });
      const pending = [];
      setProc((request, answer) => pending.push({ name: request.certificate[T.kCertSubjectNameKey], answer }));
      const both = [loadCode('good'), loadCode('selfSigned', second)];
      await until(() => pending.length === 2);
      // The later question first; each gets its own answer.
      for (const { name, answer } of pending.reverse()) answer(name === 'good' ? -202 : 0);
      const reversed = await Promise.all(both);

      // Never answered, then the procedure replaced: the open question
      // fails; the new procedure decides the next load.
      let asked = 0;
      setProc(() => { asked++; });
      const waiting = loadCode('selfSigned');
      await until(() => asked === 1);
      setProc((request, answer) => answer(0));
      const replaced = [await waiting, await loadCode('selfSigned')];

      // Never answered, then null: fails; the service's own verdict again.
      asked = 0;
      setProc(() => { asked++; });
      const open = loadCode('good');
      await until(() => asked === 1);
      setProc(null);
      const cleared = [await open, await loadCode('selfSigned'), await loadCode('good')];

      // Never answered and its answer function collected: fails.
      asked = 0;
      setProc(() => { asked++; });
      let collected;
      loadCode('selfSigned').then((code) => { collected = code; });
      await until(() => asked === 1);
      await until(() => { gc(); return collected !== undefined; });

      // Neither a function nor null: refused, the procedure before stays.
      setProc((request, answer) => answer(0));
      const refused = [];
      for (const value of [undefined, {}, 'f', 0]) {
        try { setProc(value); refused.push('accepted'); } catch (e) { refused.push(e.constructor.name + ': ' + e.message); }
      }
      try { ses[T.kSetCertificateVerifyProcMethod](); } catch (e) { refused.push(e.message); }
      const kept = await loadCode('selfSigned');
      return { reversed, replaced, cleared, collected, refused, kept };
    `, { switches: ['--js-flags=--expose-gc'] });
    assert.deepStrictEqual(result.reversed, [-202, 0]);
    assert.deepStrictEqual(result.replaced, [-202, 0]);
    assert.deepStrictEqual(result.cleared, [-2, -202, 0]);
    assert.strictEqual(result.collected, -202);
    assert.strictEqual(T.kSessionHandlerKindError.length, 26);
    const error = 'TypeError: ' + T.kSessionHandlerKindError;
    assert.deepStrictEqual(result.refused, [error, error, error, error, T.kSessionHandlerKindError]);
    assert.strictEqual(result.kept, 0);
  } finally {
    await s.close();
  }
});

test("a page's certificate error: the event, its reply, and what denies", async () => {
  const { selfSigned } = require('./tls_servers');
  const cases = [
    // [listener, code]: what the listeners do, the load's result.
    ['none', -202],
    ['answers without preventing', -202],
    ['prevents, true', 0],
    ['prevents, true later', 0],
    ['prevents, 0', -202],
    ["prevents, ''", -202],
    ['prevents, null', -202],
    ["prevents, 'x'", 0],
    ['prevents, false then true', -202],
    ['prevents, no argument, collected', -202],
    ['page prevents, true', 0],
    ['prevents, collected unanswered', -202],
  ];
  const plain = await startServer({ routes: routes() });
  const servers = [];
  for (const [i] of cases.entries()) {
    servers.push(await startServer({ tls: true, tlsOptions: selfSigned(`case${i}`), routes: routes() }));
  }
  try {
    const { result } = await runScenario('', `
      const { app } = require('brivanel');
      const urls = ${JSON.stringify(servers.map((s) => s.url + '/'))};
      const out = [];
      const seen = [];
      let listener = null;
      app.on(T.kCertificateErrorEvent, (event, ...args) => listener && listener('app', event, ...args));
      object().on(T.kCertificateErrorEvent, (event, ...args) => listener && listener('page', event, null, ...args));
      const cases = ${JSON.stringify(cases)};
      for (const [i, [kind]] of cases.entries()) {
        const errors = [];
        listener = (where, event, pageArg, url, error, certificate, reply, isMainFrame) => {
          seen.push({ i, where, page: pageArg === object(), url, error,
            subject: certificate[T.kCertSubjectNameKey], reply: typeof reply, isMainFrame });
          if (kind === 'none') return;
          if (kind.startsWith('page') !== (where === 'page')) return;
          if (kind === 'answers without preventing') { reply(true); return; }
          event.preventDefault();
          const value = { 'prevents, 0': 0, "prevents, ''": '', 'prevents, null': null, "prevents, 'x'": 'x' }[kind];
          if (kind.endsWith(', true')) reply(true);
          else if (kind === 'prevents, true later') setTimeout(() => reply(true), 50);
          else if (kind === 'prevents, false then true') { reply(false); reply(true); }
          else if (kind === 'prevents, no argument, collected') { try { reply(); } catch (e) { errors.push(e.constructor.name); } }
          else if (kind !== 'prevents, collected unanswered') reply(value);
        };
        const pending = hooks[T.kPageLoadHook](page, urls[i]);
        // Unanswered (the failed call answers nothing): settled once the
        // reply is collected.
        if (kind === 'prevents, collected unanswered' || kind === 'prevents, no argument, collected') {
          let done = false;
          pending.then(() => { done = true; });
          const end = Date.now() + 60000;
          while (!done && Date.now() < end) { gc(); await new Promise((r) => setTimeout(r, 10)); }
        }
        const events = await pending;
        const failed = events.find((e) => e[0] === T.kPageLoadFailedEvent);
        out.push({ code: failed ? failed[1] : 0, errors });
      }
      // A page's own fetch of a refused server, nobody preventing: it fails.
      listener = null;
      const asked = seen.length;
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(plain.url + '/')});
      const [, , fetched] = await hooks[T.kPageExecuteHook](page,
        ${JSON.stringify(`fetch('${servers[0].url}/', { mode: 'no-cors' }).then(() => 'loaded', () => 'failed')`)});
      return { out, seen, fetched, askedByFetch: seen.length - asked };
    `, { switches: ['--js-flags=--expose-gc'] });
    assert.deepStrictEqual([result.fetched, result.askedByFetch], ['failed', 0]);
    result.out.forEach(({ code, errors }, i) => {
      assert.strictEqual(code, cases[i][1], cases[i][0]);
      if (cases[i][0] === 'prevents, no argument, collected') assert.deepStrictEqual(errors, ['TypeError']);
    });
    // Every case asked once, the page first, then the application.
    assert.strictEqual(result.seen.length, cases.length * 2);
    result.seen.forEach((s, j) => {
      const i = Math.floor(j / 2);
      assert.deepStrictEqual(s, {
        i, where: j % 2 ? 'app' : 'page', page: j % 2 === 1, url: servers[i].url + '/',
        error: 'net::ERR_CERT_AUTHORITY_INVALID', subject: `case${i}`, reply: 'function', isMainFrame: true,
      });
    });
  } finally {
    await plain.close();
    for (const s of servers) await s.close();
  }
});

test('client certificates: the event, its choices, and what goes on without one', async () => {
  const { selfSigned, startClientCertServer } = require('./tls_servers');
  const alice = selfSigned('alice');
  const bob = selfSigned('bob');
  const stranger = selfSigned('stranger');
  const cases = [
    // [what the listener does, the subject the server saw]
    ['none', 'alice'],
    ['chooses the second', 'bob'],
    ['chooses the second later', 'bob'],
    ['answers without preventing', 'alice'],
    ['null', 'none'],
    ['no argument', 'none'],
    ['two arguments', 'none'],
    ['one not offered', 'none'],
    ['undefined, then collected', 'none'],
  ];
  const servers = [];
  for (const _ of cases) servers.push(await startClientCertServer(certs.good));
  try {
    const { result } = await runScenario('', `
      const { app } = require('brivanel');
      hooks[T.kNetAddTrustedRootHook](${JSON.stringify(certs.ca)});
      for (const id of ${JSON.stringify([alice, bob])}) hooks[T.kNetAddClientIdentityHook](id.cert, id.key);
      const stranger = ${JSON.stringify(stranger.cert)};
      const urls = ${JSON.stringify(servers.map((s) => s.url + '/'))};
      const cases = ${JSON.stringify(cases)};
      const out = [];
      let listener = null;
      app.on(T.kSelectClientCertificateEvent, (...args) => listener && listener(...args));
      for (const [i, [kind]] of cases.entries()) {
        const seen = [];
        listener = (event, pageArg, hostPort, list, reply) => {
          seen.push({ page: pageArg === object(), hostPort, subjects: list.map((c) => c[T.kCertSubjectNameKey]),
            reply: typeof reply });
          if (kind === 'none') return;
          if (kind === 'answers without preventing') return reply(list[1]);
          event.preventDefault();
          if (kind === 'chooses the second') reply(list[1]);
          else if (kind === 'chooses the second later') setTimeout(() => reply(list[1]), 50);
          else if (kind === 'null') reply(null);
          else if (kind === 'no argument') reply();
          else if (kind === 'two arguments') reply(list[1], 'x');
          else if (kind === 'one not offered') reply({ [T.kCertDataKey]: stranger });
          else {
            try { reply(undefined); } catch (e) { seen.push(e.constructor.name + ': ' + e.message); }
          }
        };
        const pending = hooks[T.kPageLoadHook](page, urls[i]);
        if (kind === 'undefined, then collected') {
          let done = false;
          pending.then(() => { done = true; });
          const end = Date.now() + 60000;
          while (!done && Date.now() < end) { gc(); await new Promise((r) => setTimeout(r, 10)); }
        }
        const events = await pending;
        const failed = events.find((e) => e[0] === T.kPageLoadFailedEvent);
        const [, , text] = failed ? [0, 0, 'failed ' + failed[1]]
          : await hooks[T.kPageExecuteHook](page, "document.querySelector('p').textContent");
        out.push({ text, seen });
      }
      return out;
    `, { switches: ['--js-flags=--expose-gc'] });
    result.forEach(({ text, seen }, i) => {
      const [kind, subject] = cases[i];
      assert.strictEqual(text, subject, kind);
      // The page whose navigation made the handshake is named.
      assert.deepStrictEqual(seen[0], {
        page: true, hostPort: servers[i].url.replace('https://', ''), subjects: ['alice', 'bob'], reply: 'function',
      }, kind);
      // Asked once per host and port.
      if (kind === 'undefined, then collected') {
        assert.deepStrictEqual(seen.slice(1), ['Error: ' + T.kClientCertificateChoiceError]);
      } else {
        assert.strictEqual(seen.length, 1, kind);
      }
    });
  } finally {
    for (const s of servers) await s.close();
  }
});

test("a page's sub-resource meets a refused certificate: asked with the page, denied unless taken", async () => {
  const { selfSigned } = require('./tls_servers');
  const cases = [
    // [what the listeners do, the fetch's result]
    ['none', 'failed'],
    ['prevents, true', 'loaded'],
    ['prevents, false', 'failed'],
    ['page prevents, true later', 'loaded'],
    ['prevents, collected unanswered', 'failed'],
  ];
  const plain = await startServer({ routes: routes() });
  const servers = [];
  for (const [i] of cases.entries()) {
    servers.push(await startServer({ tls: true, tlsOptions: selfSigned(`sub${i}`), routes: routes() }));
  }
  try {
    const { result } = await runScenario('', `
      const { app } = require('brivanel');
      const urls = ${JSON.stringify(servers.map((s) => s.url + '/'))};
      const cases = ${JSON.stringify(cases)};
      const seen = [];
      let kind = 'none';
      const listener = (where, event, pageArg, url, error, certificate, reply, isMainFrame) => {
        seen.push({ where, page: pageArg === object(), url, error,
          subject: certificate[T.kCertSubjectNameKey], reply: typeof reply, isMainFrame });
        if (kind === 'none' || kind.startsWith('page') !== (where === 'page')) return;
        event.preventDefault();
        if (kind === 'prevents, true') reply(true);
        else if (kind === 'prevents, false') reply(false);
        else if (kind === 'page prevents, true later') setTimeout(() => reply(true), 50);
      };
      app.on(T.kCertificateErrorEvent, (event, ...args) => listener('app', event, ...args));
      object().on(T.kCertificateErrorEvent, (event, ...args) => listener('page', event, null, ...args));
      const fetchFrom = async (url) => {
        const pending = hooks[T.kPageExecuteHook](page,
          "fetch(" + JSON.stringify(url) + ", { mode: 'no-cors' }).then(() => 'loaded', () => 'failed')");
        if (kind.endsWith('collected unanswered')) {
          let done = false;
          pending.then(() => { done = true; });
          const end = Date.now() + 60000;
          while (!done && Date.now() < end) { gc(); await new Promise((r) => setTimeout(r, 10)); }
        }
        const [, , fetched] = await pending;
        return fetched;
      };
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(plain.url + '/')});
      const out = [];
      for (const [i, [name]] of cases.entries()) {
        kind = name;
        const before = seen.length;
        out.push({ fetched: await fetchFrom(urls[i]), seen: seen.slice(before) });
      }
      // A taken certificate holds for the session's later loads of its
      // host: asked no more. A denied one is asked about again.
      kind = 'none';
      const before = seen.length;
      const again = [await fetchFrom(urls[1]), await fetchFrom(urls[2])];
      const askedAgain = seen.slice(before).map((s) => s.url);
      // The application's own request is no page's: it fails, unasked.
      const { net } = require('brivanel');
      const asked = seen.length;
      const requested = await new Promise((resolve) => {
        const request = net[T.kNetRequestFunction]({ url: urls[0] });
        request.on(T.kCompleteEvent, () => resolve('complete'));
        request.on(T.kErrorEvent, (e, error) => resolve(error));
      });
      return { out, again, askedAgain, requested, askedByRequest: seen.length - asked };
    `, { switches: ['--js-flags=--expose-gc'] });
    result.out.forEach(({ fetched, seen }, i) => {
      assert.strictEqual(fetched, cases[i][1], cases[i][0]);
      // The page first, then the application, with the page named and the
      // load no main frame's.
      assert.deepStrictEqual(seen, ['page', 'app'].map((where) => ({
        where, page: where === 'app', url: servers[i].url + '/', error: 'net::ERR_CERT_AUTHORITY_INVALID',
        subject: `sub${i}`, reply: 'function', isMainFrame: false,
      })), cases[i][0]);
    });
    assert.deepStrictEqual(result.again, ['loaded', 'failed']);
    assert.deepStrictEqual(result.askedAgain, [servers[2].url + '/', servers[2].url + '/']);
    assert.deepStrictEqual([result.requested, result.askedByRequest], ['net::ERR_CERT_AUTHORITY_INVALID', 0]);
  } finally {
    await plain.close();
    for (const s of servers) await s.close();
  }
});

test('client certificates: the page whose load made the handshake, or null for the application', async () => {
  const { selfSigned, startClientCertServer } = require('./tls_servers');
  const alice = selfSigned('alice');
  const plain = await startServer({ routes: routes() });
  const servers = [];
  for (let i = 0; i < 2; ++i) servers.push(await startClientCertServer(certs.good));
  try {
    const { result } = await runScenario('', `
      const { app, net } = require('brivanel');
      hooks[T.kNetAddTrustedRootHook](${JSON.stringify(certs.ca)});
      hooks[T.kNetAddClientIdentityHook](${JSON.stringify(alice.cert)}, ${JSON.stringify(alice.key)});
      const urls = ${JSON.stringify(servers.map((s) => s.url + '/'))};
      const seen = [];
      app.on(T.kSelectClientCertificateEvent, (event, pageArg, hostPort) => {
        seen.push({ page: pageArg === null ? null : pageArg === object(), hostPort });
      });
      await hooks[T.kPageLoadHook](page, ${JSON.stringify(plain.url + '/')});
      // A page's fetch makes the first handshake with one server.
      const [, , fetched] = await hooks[T.kPageExecuteHook](page,
        "fetch(" + JSON.stringify(urls[0]) + ", { mode: 'no-cors' }).then(() => 'loaded', () => 'failed')");
      // The application's own request with the other.
      const requested = await new Promise((resolve) => {
        const chunks = [];
        const request = net[T.kNetRequestFunction]({ url: urls[1] });
        request.on(T.kDataEvent, (e, chunk, resume) => { chunks.push(chunk); resume(); });
        request.on(T.kCompleteEvent, () => resolve(Buffer.concat(chunks).toString()));
        request.on(T.kErrorEvent, (e, error) => resolve('error ' + error));
      });
      return { fetched, requested, seen };
    `);
    assert.strictEqual(result.fetched, 'loaded');
    assert.match(result.requested, /<p>alice<\/p>/);
    assert.deepStrictEqual(result.seen, [
      { page: true, hostPort: servers[0].url.replace('https://', '') },
      { page: null, hostPort: servers[1].url.replace('https://', '') },
    ]);
  } finally {
    await plain.close();
    for (const s of servers) await s.close();
  }
});
