'use strict';
// Modules and URLs of pages on file: and on a registered standard scheme
// ("app"): import maps, import.meta, code-split imports, data: and blob:
// URLs for fetch, images, scripts, imports and workers; and a page that
// reaches for another origin's blob: URL, from the attacker's side.
const test = require('node:test');
const assert = require('node:assert');
const { runPageScenario } = require('./page_scenarios');

const T = require('./fixed_texts');

// The scenario's result; with `stderr` set, {result, stderr}.
async function runPages(pages, scenario, { stderr = false, ...options } = {}) {
  const r = await runPageScenario(pages, scenario, options);
  return stderr ? r : r.result;
}

// What a bundler's code-split output does: an import map for a bare name,
// a chunk loaded with import(), an asset found from import.meta.url.
const BUNDLE_PAGE = `<!doctype html><title>loading</title>
<script type="importmap">{"imports": {"util": "./lib/util.js"}}</script>
<script type="module">
  import { v } from 'util';
  const chunk = await import('./lib/chunk.js');
  document.title = JSON.stringify({ v, asset: chunk.asset, here: import.meta.url,
    resolved: import.meta.resolve('util'), supports: HTMLScriptElement.supports('importmap') });
</script>`;
const BUNDLE_FILES = {
  'lib/util.js': "export const v = 'util';",
  'lib/chunk.js': "export const asset = new URL('../img/logo.png', import.meta.url).href;",
};

// data: and blob: URLs from one page's script.
const URL_CASES = `(async () => {
  const out = {};
  out.dataFetch = await (await fetch('data:text/plain;base64,aGk=')).text();
  out.dataImport = (await import('data:text/javascript,export default 5')).default;
  const blob = (text, type = 'text/javascript') => URL.createObjectURL(new Blob([text], { type }));
  const moduleUrl = blob('export const n = 7;');
  out.blobImport = (await import(moduleUrl)).n;
  out.blobFetch = await (await fetch(moduleUrl)).text();
  await new Promise((done) => {
    const s = document.createElement('script');
    s.src = blob('window.blobScriptRan = true;');
    s.onload = s.onerror = done;
    document.head.appendChild(s);
  });
  out.blobScript = window.blobScriptRan === true;
  const png = Uint8Array.from(atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg=='), (c) => c.charCodeAt(0));
  out.blobImage = await new Promise((done) => {
    const img = new Image();
    img.onload = () => done(img.naturalWidth);
    img.onerror = () => done('error');
    img.src = URL.createObjectURL(new Blob([png], { type: 'image/png' }));
  });
  out.blobWorker = await new Promise((done) => {
    const w = new Worker(blob("postMessage('from ' + typeof importScripts)"));
    w.onmessage = (e) => done(e.data);
    w.onerror = () => done('error');
  });
  URL.revokeObjectURL(moduleUrl);
  out.revoked = await fetch(moduleUrl).then(() => 'loaded', (e) => e.name);
  window.kept = blob('secret of ' + location.origin, 'text/plain');
  return JSON.stringify(out);
})()`;
const URL_EXPECTED = {
  dataFetch: 'hi', dataImport: 5, blobImport: 7, blobFetch: 'export const n = 7;', blobScript: true,
  blobImage: 1, blobWorker: 'from function', revoked: 'TypeError',
};

test('bundler output with an import map, import() and import.meta runs on app: and file: pages', async () => {
  const pages = { 'host/index.html': BUNDLE_PAGE, 'file:index.html': BUNDLE_PAGE };
  for (const [name, text] of Object.entries(BUNDLE_FILES)) {
    pages[`host/${name}`] = text;
    pages[`file:${name}`] = text;
  }
  const result = await runPages(pages, `
    return { app: await titled('app://host/index.html'), file: await titled('file://' + dir + '/index.html'), dir };
  `);
  const file = `file://${result.dir}`;
  assert.deepStrictEqual(result.app, {
    v: 'util', asset: 'app://host/img/logo.png', here: 'app://host/index.html',
    resolved: 'app://host/lib/util.js', supports: true,
  });
  assert.deepStrictEqual(result.file, {
    v: 'util', asset: `${file}/img/logo.png`, here: `${file}/index.html`,
    resolved: `${file}/lib/util.js`, supports: true,
  });
});

test('data: and blob: URLs serve fetch, imports, scripts, images and workers; another origin cannot use them', async () => {
  const result = await runPages({ 'host/a': '<title>a</title>', 'other/b': '<title>b</title>',
    'file:c.html': '<title>c</title>' }, `
    const out = {};
    const a = await open('app://host/a');
    out.app = JSON.parse(await run(a, ${JSON.stringify(URL_CASES)}));
    const file = await open('file://' + dir + '/c.html');
    out.file = JSON.parse(await run(file, ${JSON.stringify(URL_CASES)}));
    // The attacker knows the URLs; they are still not its to read.
    const kept = await run(a, 'window.kept');
    const fileKept = await run(file, 'window.kept');
    const b = await open('app://other/b');
    const steal = (url) => "fetch(" + JSON.stringify(url) + ").then((r) => r.text(), (e) => e.name)";
    const forged = kept.replace('app://host', 'app://other');
    out.stolen = [await run(b, steal(kept)), await run(b, steal(forged)), await run(b, steal(fileKept)),
      await run(b, "import(" + JSON.stringify(kept) + ").then(() => 'ran', (e) => e.name)")];
    // ...and the page that made it still reads it.
    out.sameOrigin = await run(a, steal(kept));
    out.origins = [kept.startsWith('blob:app://host/'), fileKept.startsWith('blob:null/')];
    return out;
  `);
  assert.deepStrictEqual(result.app, URL_EXPECTED);
  assert.deepStrictEqual(result.file, URL_EXPECTED);
  assert.deepStrictEqual(result.stolen, ['TypeError', 'TypeError', 'TypeError', 'TypeError']);
  assert.strictEqual(result.sameOrigin, 'secret of app://host');
  assert.deepStrictEqual(result.origins, [true, true]);
});

// Blob, File and blob: URLs inside a dedicated worker, and between the
// worker and its page (both ways), on a page of `origin`.
const WORKER_BLOB_CASES = `(async () => {
  const source = async () => {
    const out = {};
    const b = new Blob(['ab', new Uint8Array([99]), new Blob(['de'])], { type: 'Text/Plain' });
    out.blob = [b.size, b.type, await b.text(), await b.slice(1, -1).text(), await b.slice(-2).text(),
      String(b), new File(['x'], 'f.txt').name];
    out.response = await (await new Response(b).blob()).text();
    out.notBlob = (() => { try { URL.createObjectURL('text'); return 'made'; } catch (e) { return e.name; } })();
    const own = URL.createObjectURL(new Blob(['self.fromImport = 42;'], { type: 'text/javascript' }));
    importScripts(own);
    out.own = [own.startsWith('blob:' + self.PAGE_ORIGIN + '/'), self.fromImport,
      (await (await fetch(own)).text()).length, (await fetch(own)).headers.get('content-type')];
    out.pages = await (await fetch(self.PAGE_URL)).text();
    out.nested = await new Promise((done) => {
      const w = new Worker(URL.createObjectURL(new Blob(["postMessage('nested ' + typeof Blob)"])));
      w.onmessage = (e) => done(e.data);
      w.onerror = () => done('error');
    });
    const kept = URL.createObjectURL(new Blob(['made in the worker'], { type: 'text/plain' }));
    const gone = URL.createObjectURL(new Blob(['revoked']));
    URL.revokeObjectURL(gone);
    out.revoked = await fetch(gone).then(() => 'loaded', (e) => e.name);
    postMessage({ out, kept, gone });
  };
  const pageUrl = URL.createObjectURL(new Blob(['made in the page']));
  const text = 'self.PAGE_URL = ' + JSON.stringify(pageUrl) + '; self.PAGE_ORIGIN = ' +
    JSON.stringify(location.origin) + ';(' + source + ')().catch((e) => postMessage({ failed: String(e) }));';
  const worker = new Worker(URL.createObjectURL(new Blob([text])));
  const reply = await new Promise((done) => { worker.onmessage = (e) => done(e.data); worker.onerror = (e) => done({ failed: e.message }); });
  if (reply.failed) return JSON.stringify(reply);
  const out = reply.out;
  const read = (url) => fetch(url).then((r) => r.text(), (e) => e.name);
  out.fromPage = [await read(reply.kept), await read(reply.gone)];
  worker.terminate();
  await new Promise((done) => setTimeout(done, 50));
  out.afterTerminate = await read(reply.kept);
  return JSON.stringify(out);
})()`;
const WORKER_BLOB_EXPECTED = {
  blob: [5, 'text/plain', 'abcde', 'bcd', 'de', '[object Blob]', 'f.txt'],
  response: 'abcde', notBlob: 'TypeError', own: [true, 42, 21, 'text/javascript'],
  pages: 'made in the page', nested: 'nested function', revoked: 'TypeError',
  fromPage: ['made in the worker', 'TypeError'], afterTerminate: 'TypeError',
};

test('a dedicated worker makes Blobs and blob: URLs that it and its page read, until revoked or it ends', async () => {
  const result = await runPages({ 'host/a': '<title>a</title>', 'file:c.html': '<title>c</title>' }, `
    const a = await open('app://host/a');
    const c = await open('file://' + dir + '/c.html');
    return { app: JSON.parse(await run(a, ${JSON.stringify(WORKER_BLOB_CASES)})),
             file: JSON.parse(await run(c, ${JSON.stringify(WORKER_BLOB_CASES)})) };
  `);
  assert.deepStrictEqual(result.app, WORKER_BLOB_EXPECTED);
  // A file page's origin is opaque: "null" in its URLs, still shared by
  // the page and its workers.
  assert.deepStrictEqual(result.file, WORKER_BLOB_EXPECTED);
});

// The first truthy value of `code` in a page (null after 20 s), in a scenario.
const UNTIL = `const until = async (page, code) => {
  for (const end = Date.now() + 20000; Date.now() < end; await new Promise((r) => setTimeout(r, 50))) {
    const value = await run(page, code);
    if (value) return value;
  }
  return null;
};`;
const read = (url) => `fetch(${JSON.stringify(url)}).then((r) => r.text(), (e) => e.name)`;

test('a blob: URL serves the pages of its origin in other renderers (fetch, workers, windows) until revoked or its page ends', async () => {
  const opener = `<title>opener</title><script>
  let heard = null;
  addEventListener('message', (e) => { heard = [...e.data, e.origin]; });
  window.open(decodeURIComponent(location.search.slice(1)));
  setTimeout(() => { document.title = JSON.stringify({ heard }); }, 1500);
</script>`;
  const result = await runPages({ 'host/a': '<title>a</title>', 'host/b': '<title>b</title>',
    'other/c': '<title>c</title>', 'host/opener': opener, 'other/opener': opener }, `${UNTIL}
    const a = await open('app://host/a');
    const b = await open('app://host/b');
    const c = await open('app://other/c');
    const make = (text, type) => "URL.createObjectURL(new Blob([" + JSON.stringify(text) + "], { type: " + JSON.stringify(type) + " }))";
    const text = await run(a, make('made in a', 'text/plain'));
    const script = await run(a, make("postMessage('worker of ' + typeof postMessage)", 'text/javascript'));
    const html = await run(a, make("<title>opened</title><script>opener.postMessage([document.title, location.href, location.origin], '*');</script>", 'text/html'));
    const out = { urls: [text, script, html].every((u) => u.startsWith('blob:app://host/')) };
    out.b = [await run(b, ${JSON.stringify(read('TEXT'))}.replace('"TEXT"', JSON.stringify(text))),
      await run(b, "new Promise((done) => { const w = new Worker(" + JSON.stringify(script) + "); w.onmessage = (e) => done(e.data); w.onerror = () => done('error'); })")];
    // b's worker (and its own worker) read a's URL through b; c's do not.
    const workerRead = (url) => "new Promise((done) => { const src = 'fetch(' + JSON.stringify(" + JSON.stringify(url) + ") + ').then((r) => r.text(), (e) => e.name).then(postMessage)'; " +
      "const outer = 'const w = new Worker(URL.createObjectURL(new Blob([' + JSON.stringify(src) + ']))); w.onmessage = (e) => postMessage([e.data]); ' + src; " +
      "const w = new Worker(URL.createObjectURL(new Blob([outer]))); const got = []; w.onmessage = (e) => { got.push(e.data); if (got.length === 2) done([got.find((g) => !Array.isArray(g)), got.find(Array.isArray)]); }; })";
    out.workers = [await run(b, workerRead(text)), await run(c, workerRead(text))];
    // A window a page of another renderer opens on a's URL is a's
    // document, of their origin; another origin's opens nothing.
    out.window = await titled('app://host/opener?' + encodeURIComponent(html));
    out.cWindow = await titled('app://other/opener?' + encodeURIComponent(html));
    out.c = [await run(c, ${JSON.stringify(read('TEXT'))}.replace('"TEXT"', JSON.stringify(text))),
      await run(c, "new Promise((done) => { try { new Worker(" + JSON.stringify(script) + "); done('made'); } catch (e) { done(e.name); } })")];
    // A module and a worker's URL of a, imported and read in b; the
    // worker's goes when the worker ends.
    const module = await run(a, make('export const n = 5;', 'text/javascript'));
    out.imported = await run(b, "import(" + JSON.stringify(module) + ").then((m) => m.n, (e) => e.name)");
    const fromWorker = await run(a, "new Promise((done) => { globalThis.w = new Worker(" + make("postMessage(URL.createObjectURL(new Blob(['made in a worker'])))", 'text/javascript') + "); w.onmessage = (e) => done(e.data); })");
    out.workerUrl = await until(b, ${JSON.stringify(read('TEXT'))}.replace('"TEXT"', JSON.stringify(fromWorker)) + ".then((t) => t === 'made in a worker' && t)");
    await run(a, 'w.terminate(); 0');
    out.workerEnded = await run(b, ${JSON.stringify(read('TEXT'))}.replace('"TEXT"', JSON.stringify(fromWorker)));
    // Revoked in a: b reads it no more; a navigating away takes the rest along.
    await run(a, "URL.revokeObjectURL(" + JSON.stringify(text) + "); 0");
    out.revoked = await run(b, ${JSON.stringify(read('TEXT'))}.replace('"TEXT"', JSON.stringify(text)));
    const kept = await run(a, make('kept', 'text/plain'));
    out.beforeEnd = await run(b, ${JSON.stringify(read('TEXT'))}.replace('"TEXT"', JSON.stringify(kept)));
    await hooks[T.kPageLoadHook](a, 'app://host/b');
    out.afterEnd = await run(b, ${JSON.stringify(read('TEXT'))}.replace('"TEXT"', JSON.stringify(kept)));
    return out;
  `);
  assert.deepStrictEqual(result, {
    urls: true, b: ['made in a', 'worker of function'], imported: 5,
    workers: [['made in a', ['made in a']], ['TypeError', ['TypeError']]],
    workerUrl: 'made in a worker', workerEnded: 'TypeError',
    window: { heard: ['opened', result.window.heard?.[1], 'app://host', 'app://host'] },
    c: ['TypeError', 'SecurityError'], cWindow: { heard: null },
    revoked: 'TypeError', beforeEnd: 'kept', afterEnd: 'TypeError',
  });
  assert.ok(result.window.heard[1].startsWith('blob:app://host/'), result.window.heard[1]);
});

test('a renderer that names another origin for a blob: URL dies for it; one that asks for another origin\'s URL under its own gets nothing', async () => {
  const as = (origin, what) => `globalThis.${T.kTestIpcGlobal}.${T.kTestIpcBlobUrlAs}(${JSON.stringify(origin)}, URL_, ${JSON.stringify(what)})`;
  for (const [origin, what, killed] of [
    ['app://victim', 'read', true],       // reads under the victim's origin
    ['app://victim', 'revoke', true],     // revokes under the victim's origin
    ['app://host', 'register', true],     // its own origin, a URL that says the victim's
    ['app://host', 'read', false],        // its own origin: nothing found
    ['app://host', 'revoke', false],      // its own origin: the victim's URL stays
  ]) {
    const { result: r, stderr } = await runPages({ 'victim/v': '<title>v</title>', 'host/attack': '<title>attack</title>' }, `
      const victim = await open('app://victim/v');
      const url = await run(victim, "URL.createObjectURL(new Blob(['secret']))");
      const page = await open('app://host/attack');
      const code = ${JSON.stringify(as(origin, what))}.replace('URL_', JSON.stringify(url));
      // A renderer killed mid-call may never answer it.
      const within = (promise) => Promise.race([promise, new Promise((done) => setTimeout(() => done('no answer'), 5000))]);
      let value;
      try { value = await within(run(page, code)); } catch (e) { value = 'no answer'; }
      await new Promise((done) => setTimeout(done, 300));
      let alive;
      try { alive = await within(run(page, '1')) === 1; } catch { alive = false; }
      return { value, alive, victimReads: await run(victim, "fetch(" + JSON.stringify(url) + ").then((r) => r.text())") };
    `, { env: { [T.kEnableLoggingEnvVar]: '1' }, stderr: true });
    const row = `${origin} ${what}`;
    assert.strictEqual(r.alive, !killed, row);
    assert.strictEqual(r.victimReads, 'secret', row);
    if (!killed && what === 'read') assert.strictEqual(r.value, null, row);
    const kills = stderr.split('\n').filter((l) => l.includes(T.kBadMessageLogPrefix));
    assert.strictEqual(kills.some((l) => l.endsWith(T.kBadMessageReasonNames[13])), killed, row + '\n' + stderr);
  }
});
