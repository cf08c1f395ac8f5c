'use strict';
// A window of another origin that a page opened: the members the page may
// still use on it answer (its closed flag, close, focus, blur, postMessage
// both ways with the sender's origin, location to set, frames, length,
// its child windows, opener, parent, top, self, window), everything else
// throws a SecurityError; while it lives it reads as open. For a child of
// the same site on another port and for one of another site.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

const opener = (child) => `<title>opener</title><script>
  const child = ${JSON.stringify(child)};
  const until = (test) => new Promise((resolve) => {
    const id = setInterval(() => { if (test()) { clearInterval(id); resolve(); } }, 10);
  });
  const read = (f) => {
    try { const v = f(); return v === undefined ? 'undefined' : v; } catch (e) { return 'threw ' + e.name; }
  };
  const messages = [];
  addEventListener('message', (e) => messages.push([e.data, e.origin, e.source === w]));
  const w = window.open(child + '/child');
  (async () => {
    await until(() => messages.length === 1);
    const out = {
      reads: {
        closed: read(() => w.closed), close: read(() => typeof w.close), focus: read(() => w.focus()),
        blur: read(() => w.blur()), frames: read(() => w.frames === w), self: read(() => w.self === w),
        window: read(() => w.window === w), length: read(() => w.length),
        childWindow: read(() => w[0] !== null && typeof w[0]), opener: read(() => w.opener === window),
        parent: read(() => w.parent === w), top: read(() => w.top === w), then: read(() => w.then),
        in: read(() => 'postMessage' in w),
        // Its functions are the caller's own, none of the other origin's.
        ownRealm: read(() => w.postMessage instanceof Function && w.close.constructor === Function),
      },
      refused: {
        document: read(() => w.document), name: read(() => w.name), href: read(() => w.location.href),
        alert: read(() => w.alert), set: read(() => { w.name = 'x'; }), setClosed: read(() => { w.closed = 1; }),
        define: read(() => Object.defineProperty(w, 'x', { value: 1 })), outOfRange: read(() => w[1]),
        childDocument: read(() => w[0].document),
        locationText: read(() => String(w.location)), locationSet: read(() => { w.location.x = 1; }),
      },
    };
    w.postMessage('lost', 'app://elsewhere');
    w.postMessage('lost too', '/');
    w.postMessage({ n: 1 }, child);
    await until(() => messages.length === 2);
    w.location = child + '/child?moved';
    await until(() => messages.length === 3);
    w.close();
    await until(() => w.closed);
    out.messages = messages;
    out.closedAfter = w.closed;
    document.title = JSON.stringify(out);
  })();
</script>`;

const childPage = `<iframe src="/inner"></iframe><script>
  addEventListener('message', (e) => {
    e.source.postMessage({ echo: e.data, origin: e.origin, fromOpener: e.source === opener }, '*');
  });
  addEventListener('load', () => opener.postMessage('ready' + location.search, '*'));
</script>`;

test('a window of another origin offers only the cross-origin members, and reads open while it lives', async () => {
  for (const child of ['app://host:8', 'app://other']) {
    const dir = tempDir();
    const pagesFile = path.join(dir, 'pages.json');
    const childHost = new URL(child).host;
    fs.writeFileSync(pagesFile, JSON.stringify({
      'host/opener': opener(child), [`${childHost}/child`]: childPage, [`${childHost}/inner`]: '<p>inner</p>',
    }));
    const r = await run([fixture('origin_pages_app'), texts, pagesFile, 'app://host/opener'],
      { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir } });
    const { reads, refused, messages, closedAfter } = reportOf(r).result;
    assert.deepStrictEqual(reads, {
      closed: false, close: 'function', focus: 'undefined', blur: 'undefined', frames: true, self: true,
      window: true, length: 1, childWindow: 'object', opener: true, parent: true, top: true, then: 'undefined',
      in: true, ownRealm: true,
    }, child);
    const securityError = `threw ${T.kSecurityErrorName}`;
    for (const [name, value] of Object.entries(refused)) assert.strictEqual(value, securityError, `${child} ${name}`);
    // The message for another origin is dropped; each arrives with the
    // sender's origin and window.
    assert.deepStrictEqual(messages, [
      ['ready', child, true],
      [{ echo: { n: 1 }, origin: 'app://host', fromOpener: true }, child, true],
      ['ready?moved', child, true],
    ], child);
    assert.strictEqual(closedAfter, true, child);
  }
});
