'use strict';
// Web storage of pages on file: and on a registered standard scheme
// ("app"): what survives navigation and a restart, what a page opened by
// another starts with, storage events between pages, the quota, the
// session's clearing and flushing, the tuple origin of the app scheme, and
// a renderer that asks for another origin's storage, from the attacker's
// side.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { tempDir } = require('./harness');
const { runPageScenario } = require('./page_scenarios');
const T = require('./fixed_texts');

const runStorage = runPageScenario;

const SESSION = `const ses = brivanel[T.kSessionPublicName][T.kDefaultSessionProperty];`;

test('localStorage survives navigation and a restart, per origin; file pages share one key; sessionStorage is the page\'s', async () => {
  const folder = tempDir();
  const pages = { 'file:a.html': '<title>a</title>', 'file:sub/b.html': '<title>b</title>',
    'host/one': '<title>one</title>', 'host/two': '<title>two</title>', 'other:8080/x': '<title>x</title>' };
  const { result: first } = await runStorage(pages, `
    const out = {};
    const a = await open('file://' + dir + '/a.html');
    await run(a, "localStorage.setItem('shared', 'file'); localStorage.odd = 'x\\\\ud800y'; sessionStorage.s = 'page'; 0");
    await hooks[T.kPageLoadHook](a, 'file://' + dir + '/sub/b.html');
    out.afterNavigation = await run(a, "JSON.stringify([localStorage.shared, sessionStorage.s])");
    const b = await open('file://' + dir + '/sub/b.html');
    out.otherPage = await run(b, "JSON.stringify([localStorage.shared, sessionStorage.s ?? null])");
    const app = await open('app://host/one');
    out.appOrigin = await run(app, "location.origin + ' ' + new URL('app://host:99/p').origin");
    await run(app, "localStorage.app = 'one'; 0");
    out.appSeesFile = await run(app, "localStorage.getItem('shared')");
    const other = await open('app://other:8080/x');
    out.otherOrigin = await run(other, "JSON.stringify([location.origin, localStorage.getItem('app')])");
    // The application quits at once after this write.
    await run(other, "localStorage.last = 'written'; document.cookie; 0");
    return out;
  `, { folder });
  assert.deepStrictEqual(first, {
    afterNavigation: '["file","page"]',
    otherPage: '["file",null]',
    appOrigin: 'app://host app://host:99',
    appSeesFile: null,
    otherOrigin: '["app://other:8080",null]',
  });
  // One file in the session's folder, for the user alone.
  const files = [];
  const walk = (d) => fs.readdirSync(d, { withFileTypes: true }).forEach((e) =>
    (e.isDirectory() ? walk(path.join(d, e.name)) : files.push(path.join(d, e.name))));
  walk(folder);
  const stored = files.filter((f) => path.basename(f) === T.kLocalStorageFileName);
  assert.strictEqual(stored.length, 1, files.join('\n'));
  assert.strictEqual(fs.statSync(stored[0]).mode & 0o777, 0o600);

  const { result: second } = await runStorage(pages, `
    const a = await open('file://' + dir + '/sub/b.html');
    const app = await open('app://host/two');
    return {
      file: await run(a, "JSON.stringify([localStorage.shared, localStorage.odd === 'x\\\\ud800y', sessionStorage.length])"),
      app: await run(app, "JSON.stringify(Object.entries(localStorage))"),
      last: await run(await open('app://other:8080/x'), "localStorage.last"),
    };
  `, { folder });
  assert.deepStrictEqual(second, { file: '["file",true,0]', app: '[["app","one"]]', last: 'written' });
});

test('storage events reach the other pages of the origin in any renderer; a page opened by another starts with a copy of its sessionStorage', async () => {
  const { result: r } = await runStorage({
    'host/a': '<title>a</title>', 'host/b': '<title>b</title>', 'elsewhere/c': '<title>c</title>',
    // The opener reports what the child started with once the child tells
    // it through local storage; the child then changes its own copy.
    // The child's message, sent to the opener's tuple origin, tells it the
    // child's origin too.
    'host/opener': `<title>opener</title><script>sessionStorage.s = 'opener';
      let message = null;
      addEventListener('message', (e) => { message = [e.data, e.origin]; });
      addEventListener('storage', (e) => {
        if (e.key === 'childSaw') setTimeout(() => { document.title = JSON.stringify({ childSaw: e.newValue, openerKept: sessionStorage.s, message }); }, 200);
      });
      window.open('app://host/child');</script>`,
    'host/child': `<title>child</title><script>opener.postMessage(location.origin, 'app://host');
      localStorage.childSaw = sessionStorage.getItem('s');
      sessionStorage.s = 'child';</script>`,
  }, `
    const listen = "globalThis.seen = []; addEventListener('storage', (e) => seen.push([e.key, e.oldValue, " +
      "e.newValue, e.url, e.storageArea === localStorage ? 'local' : e.storageArea === sessionStorage ? 'session' : '?'])); 0";
    const a = await open('app://host/a');
    const b = await open('app://host/b');
    const c = await open('app://elsewhere/c');
    const d = await open('app://host/b');
    for (const page of [a, b, c]) await run(page, listen);
    // A handler property alone listens too.
    await run(d, "globalThis.keys = []; onstorage = (e) => keys.push(e.key); 0");
    await run(a, "localStorage.k = '1'; localStorage.setItem('k', '2'); localStorage.removeItem('k'); " +
      "localStorage.setItem('z', 'z'); sessionStorage.own = 'a'; localStorage.clear(); localStorage.clear(); 0");
    const until = async (page, code) => {
      for (const end = Date.now() + 20000; Date.now() < end; await new Promise((r) => setTimeout(r, 50))) {
        const value = await run(page, code);
        if (value) return value;
      }
      return null;
    };
    return {
      b: JSON.parse(await until(b, "seen.length >= 5 && JSON.stringify(seen)")),
      bCopy: await run(b, "JSON.stringify([localStorage.length, sessionStorage.length])"),
      d: await run(d, "JSON.stringify(keys)"),
      a: await run(a, "JSON.stringify(seen)"),
      c: await run(c, "JSON.stringify(seen)"),
      pids: new Set([a, b].map((page) => hooks[T.kPageRendererPidHook](page))).size,
      opened: await titled('app://host/opener'),
    };
  `);
  const url = 'app://host/a';
  assert.deepStrictEqual(r.b, [
    ['k', null, '1', url, 'local'], ['k', '1', '2', url, 'local'], ['k', '2', null, url, 'local'],
    ['z', null, 'z', url, 'local'], [null, null, null, url, 'local'],
  ]);
  assert.strictEqual(r.bCopy, '[0,0]');
  assert.strictEqual(r.d, '["k","k","k","z",null]');
  assert.strictEqual(r.a, '[]');
  assert.strictEqual(r.c, '[]');
  assert.strictEqual(r.pids, 2);
  assert.deepStrictEqual(r.opened,
    { childSaw: 'opener', openerKept: 'opener', message: ['app://host', 'app://host'] });
});

test('the quota: 5 MiB of UTF-16 per origin, QuotaExceededError beyond it, nothing changed', async () => {
  const { result: r } = await runStorage({ 'host/q': '<title>q</title>' }, `
    const page = await open('app://host/q');
    return JSON.parse(await run(page, \`(() => {
      const half = 5 * 1024 * 1024 / 2;
      const out = {};
      localStorage.setItem('k', 'v'.repeat(half - 1));
      out.full = localStorage.getItem('k').length;
      try { localStorage.setItem('x', ''); } catch (e) { out.over = [e.name, e instanceof DOMException]; }
      try { localStorage.big = 'w'.repeat(half); } catch (e) { out.named = e.name; }
      out.kept = [localStorage.getItem('k').length, localStorage.getItem('big'), localStorage.length];
      localStorage.setItem('k', 'short');
      localStorage.setItem('x', 'fits');
      out.after = [localStorage.k, localStorage.x];
      return JSON.stringify(out);
    })()\`));
  `);
  assert.deepStrictEqual(r, {
    full: 5 * 1024 * 1024 / 2 - 1,
    over: ['QuotaExceededError', true],
    named: 'QuotaExceededError',
    kept: [5 * 1024 * 1024 / 2 - 1, null, 1],
    after: ['short', 'fits'],
  });
});

test('the session clears storage by origin and kind, open pages see it at once; flushing writes before an abrupt end', async () => {
  const folder = tempDir();
  const pages = { 'file:f.html': '<title>f</title>', 'host/p': '<title>p</title>' };
  const { result: r } = await runStorage(pages, `${SESSION}
    const f = await open('file://' + dir + '/f.html');
    const p = await open('app://host/p');
    await run(f, "localStorage.f = '1'; 0");
    await run(p, "localStorage.p = '1'; sessionStorage.p = '1'; 0");
    const out = {};
    await ses[T.kClearStorageDataMethod]({ [T.kStorageOriginOption]: 'app://host', [T.kStorageKindsOption]: ['cookies'] });
    out.otherKind = await run(p, "localStorage.p ?? null");
    await ses[T.kClearStorageDataMethod]({ [T.kStorageOriginOption]: 'app://host', [T.kStorageKindsOption]: ['localstorage'] });
    out.origin = await run(p, "JSON.stringify([localStorage.p ?? null, sessionStorage.p ?? null])");
    out.fileKept = await run(f, "localStorage.f");
    await run(p, "localStorage.p = '2'; 0");
    await ses[T.kClearDataMethod]({ [T.kDataTypesOption]: ['localStorage'] });
    out.all = await run(f, "JSON.stringify([localStorage.length])") + await run(p, "localStorage.length");
    return out;
  `, { folder });
  assert.deepStrictEqual(r, { otherKind: '1', origin: '[null,null]', fileKept: '1', all: '[0]0' });

  // Written by the flush alone: the process dies at once after it.
  await runStorage(pages, `${SESSION}
    const f = await open('file://' + dir + '/f.html');
    // A sync read after the write: the browser has the change once it answers.
    await run(f, "localStorage.flushed = 'yes'; document.cookie; 0");
    ses[T.kFlushStorageDataMethod]();
    process.kill(process.pid, 'SIGKILL');
  `, { folder, killed: true });
  const { result: after } = await runStorage(pages, `
    const f = await open('file://' + dir + '/f.html');
    return await run(f, "localStorage.flushed");
  `, { folder });
  assert.strictEqual(after, 'yes');
});

test('an in-memory session keeps its storage in memory only', async () => {
  const folder = tempDir();
  const pages = { 'file:m.html': '<title>m</title>' };
  const scenario = (write) => `
    const page = await open('file://' + dir + '/m.html', { [T.kPagePartitionOption]: 'memory' });
    ${write ? "await run(page, \"localStorage.m = '1'; 0\");" : ''}
    return await run(page, "localStorage.m ?? null");
  `;
  assert.strictEqual((await runStorage(pages, scenario(true), { folder })).result, '1');
  assert.strictEqual((await runStorage(pages, scenario(false), { folder })).result, null);
});

test('a renderer that asks for another origin\'s storage dies for it; opaque origins have none', async () => {
  const { result: r, stderr } = await runStorage({
    'host/ok': '<title>ok</title>',
    'host/attack': `<title>attack</title><script>globalThis.${T.kTestIpcGlobal}.${T.kTestIpcStorageOf}('app://victim');</script>`,
    'victim/v': '<title>v</title>',
  }, `
    const victim = await open('app://victim/v');
    await run(victim, "localStorage.secret = 's'; 0");
    const ok = await open('app://host/ok');
    const out = {};
    const opaque = await open('data:text/html,<title>d</title>');
    out.opaque = await run(opaque, "(() => { try { localStorage; return 'none'; } catch (e) { return e.name; } })()");
    out.okStill = await run(ok, "localStorage.length");
    const page = hooks[T.kPageCreateHook]({ [T.kPageTestIpcOption]: true });
    const events = await hooks[T.kPageLoadHook](page, 'app://host/attack', T.kPageRenderProcessGoneEvent);
    out.gone = events.some((e) => e[0] === T.kPageRenderProcessGoneEvent);
    out.victimKept = await run(victim, "localStorage.secret");
    return out;
  `, { env: { [T.kEnableLoggingEnvVar]: '1' } });
  assert.strictEqual(r.opaque, 'SecurityError');
  assert.strictEqual(r.okStill, 0);
  assert.strictEqual(r.gone, true);
  assert.strictEqual(r.victimKept, 's');
  const kills = stderr.split('\n').filter((l) => l.includes(T.kBadMessageLogPrefix));
  assert.ok(kills.some((l) => l.endsWith(T.kBadMessageReasonNames[11])), stderr);
});
