'use strict';
// Saving a page on the real executable, served by the harness's http
// server: the three formats (the loaded bytes; the DOM with its image,
// style sheet and script in the folder beside it; one MHTML file parsed
// back), what the page's references cannot make the browser write or
// copy, and the rejections.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, run, tempDir } = require('./harness');
const { startServer, text } = require('./net_servers');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const argumentError = (index) => new RegExp(`^TypeError: .*index ${index}\\b`);

// A style sheet naming resources of its own: relative, absolute, already
// saved for the page, and ones that stay as they are (a comment, a string,
// a data URL, a local file).
const STYLE = 'p { color: red; background: url( "../img/bg.png" ) }\n' +
  '/* url(/ignored.png) */ .q::after { content: "url(/ignored.png)" }\n' +
  "@font-face { src: URL(fonts/f.woff) } .z { background: url('/img/pic.png') }\n" +
  '.d { background: url(data:image/png;base64,AAAA) } .f { background: url(file:///etc/passwd) }';
const SAVED_STYLE = 'p { color: red; background: url("bg.png") }\n' +
  '/* url(/ignored.png) */ .q::after { content: "url(/ignored.png)" }\n' +
  '@font-face { src: url("f.woff") } .z { background: url("pic.png") }\n' +
  '.d { background: url(data:image/png;base64,AAAA) } .f { background: url(file:///etc/passwd) }';
const PNG = Buffer.from('89504e470d0a1a0a0000000d4948445200000001000000010806000000' +
  '1f15c4890000000d49444154789c63f8cfc0f01f0005000201a5f1c3b60000000049454e44ae426082', 'hex');
// The page as served. Its script adds an element, so the DOM differs from
// the loaded bytes; its references include ones that try to leave the
// resource folder, a local file and a name used twice.
const PAGE = [
  '<!DOCTYPE html><html><head><title>Saved é</title>',
  '<link rel="stylesheet" href="/css/style.css">',
  '<script src="app.js"></script>',
  '</head><body><p id="p">Hello &amp; bye</p>',
  '<img src="/img/pic.png" alt="a &quot;pic&quot;">',
  '<img src="/img/pic.png?again">',
  '<img src="/x/..%2F..%2F..%2Fevil.png">',
  '<img src="file:///etc/passwd">',
  '<script>document.body.appendChild(document.createElement("hr")).id = "added";</script>',
  '</body></html>',
].join('\n');

function parseMhtml(data) {
  const boundary = /boundary="([^"]+)"/.exec(data)[1];
  const parts = data.split(`--${boundary}`).slice(1, -1).map((raw) => {
    const [head, ...body] = raw.replace(/^\r\n/, '').split('\r\n\r\n');
    const headers = Object.fromEntries(head.split('\r\n').map((l) => {
      const at = l.indexOf(':');
      return [l.slice(0, at).toLowerCase(), l.slice(at + 1).trim()];
    }));
    assert.strictEqual(headers['content-transfer-encoding'], 'base64');
    return { headers, body: Buffer.from(body.join('\r\n\r\n').replace(/\s+/g, ''), 'base64') };
  });
  assert.ok(data.endsWith(`--${boundary}--\r\n`));
  return { head: data.slice(0, data.indexOf('\r\n\r\n')), parts };
}

test('saving a page: three formats, names the browser makes, rejections, the page gone mid-save', async () => {
  const neverAsked = new Set();
  const server = await startServer({
    routes: {
      '/page.html': text(PAGE, { 'Content-Type': 'text/html' }),
      // Each load of the page names its own image; the page's own load
      // gets it, the save's fetch of it never gets an answer.
      '/slow.html': (req, res) => text(`<img src="/never.png?${req.url.split('?')[1]}">`,
        { 'Content-Type': 'text/html' })(req, res),
      '/never.png': (req, res) => {
        if (neverAsked.has(req.url)) return;
        neverAsked.add(req.url);
        text(PNG, { 'Content-Type': 'image/png' })(req, res);
      },
      '/css/style.css': text(STYLE, { 'Content-Type': 'text/css' }),
      '/img/bg.png': text(PNG, { 'Content-Type': 'image/png' }),
      '/css/fonts/f.woff': text('font', { 'Content-Type': 'font/woff' }),
      '/app.js': text('window.loaded = 1;', { 'Content-Type': 'text/javascript' }),
      '/img/pic.png': text(PNG, { 'Content-Type': 'image/png' }),
      '/x/..%2F..%2F..%2Fevil.png': text(PNG, { 'Content-Type': 'image/png' }),
    },
  });
  const home = tempDir();
  const folder = path.join(home, 'saved');
  fs.mkdirSync(folder);
  try {
    const r = await run([fixture('save_page_app'), texts, JSON.stringify({
      url: `${server.url}/page.html`, slowUrl: `${server.url}/slow.html`, folder,
    })], { env: { XDG_CONFIG_HOME: home } });
    assert.strictEqual(r.code, 0, r.stderr);
    const line = r.stdout.split('\n').find((l) => l.startsWith('{'));
    assert.ok(line, r.stdout + r.stderr);
    const out = JSON.parse(line);
    assert.strictEqual(out.error, undefined, out.error);

    // HTML only, named in any case: exactly the bytes that were loaded.
    assert.deepStrictEqual(out.htmlOnly, ['resolved', null]);
    assert.strictEqual(fs.readFileSync(path.join(folder, 'only.html'), 'utf8'), PAGE);

    // Complete: the DOM as it stands, its resources beside it, references
    // relative to the folder; every file inside the folder, named by the
    // browser; the local file neither copied nor referenced otherwise.
    assert.deepStrictEqual(out.complete, ['resolved', null]);
    const resources = path.join(folder, `full${T.kSaveResourceFolderSuffix}`);
    const saved = fs.readdirSync(resources).sort();
    assert.deepStrictEqual(saved, ['app.js', 'bg.png', 'evil.png', 'f.woff', 'pic(1).png', 'pic.png', 'style.css']);
    assert.deepStrictEqual(fs.readFileSync(path.join(resources, 'pic.png')), PNG);
    // The style sheet's own resources beside it, its references to them
    // relative; the rest of its text as it was.
    assert.strictEqual(fs.readFileSync(path.join(resources, 'style.css'), 'utf8'), SAVED_STYLE);
    assert.deepStrictEqual(fs.readFileSync(path.join(resources, 'bg.png')), PNG);
    // Asked for once by each of the two complete saves, never by the others.
    assert.strictEqual(server.requests.filter((q) => q.url === '/img/bg.png').length, 2);
    assert.ok(!server.requests.some((q) => q.url === '/ignored.png'));
    const full = fs.readFileSync(path.join(folder, 'full.html'), 'utf8');
    const folderName = `full${T.kSaveResourceFolderSuffix}`;
    for (const name of ['style.css', 'app.js', 'pic.png', 'pic%281%29.png', 'evil.png'])
      assert.ok(full.includes(`"${folderName}/${name}"`), name);
    assert.ok(full.includes('id="added"'), 'the DOM, not the loaded bytes');
    assert.ok(full.includes('src="file:///etc/passwd"'));
    assert.ok(full.includes('alt="a &quot;pic&quot;"') && full.includes('Hello &amp; bye'));
    assert.ok(full.startsWith('<!DOCTYPE html>'));
    assert.ok(!fs.existsSync(path.join(folder, 'evil.png')));
    // No extension: the folder is named after the whole name.
    assert.deepStrictEqual(out.noExtension, ['resolved', null]);
    assert.ok(fs.statSync(path.join(folder, `bare${T.kSaveResourceFolderSuffix}`)).isDirectory());

    // MHTML: one file, the DOM first, each resource once under its URL.
    assert.deepStrictEqual(out.mhtml, ['resolved', null]);
    const { head, parts } = parseMhtml(fs.readFileSync(path.join(folder, 'page.mhtml'), 'latin1'));
    assert.match(head, /^MIME-Version: 1\.0$/m);
    assert.match(head, new RegExp(`^Snapshot-Content-Location: ${server.url}/page.html$`, 'm'));
    assert.strictEqual(parts[0].headers['content-type'], 'text/html');
    assert.strictEqual(parts[0].headers['content-location'], `${server.url}/page.html`);
    assert.ok(parts[0].body.toString('utf8').includes('id="added"'));
    const byUrl = Object.fromEntries(parts.slice(1).map((p) => [p.headers['content-location'], p]));
    assert.deepStrictEqual(Object.keys(byUrl).sort(), [
      `${server.url}/app.js`, `${server.url}/css/style.css`, `${server.url}/img/pic.png`,
      `${server.url}/img/pic.png?again`, `${server.url}/x/..%2F..%2F..%2Fevil.png`].sort());
    assert.deepStrictEqual(byUrl[`${server.url}/img/pic.png`].body, PNG);
    assert.strictEqual(byUrl[`${server.url}/img/pic.png`].headers['content-type'], 'image/png');

    // Rejections and argument errors.
    assert.deepStrictEqual(out.relative, ['Error', T.kSavePathNotAbsoluteError]);
    for (const key of ['badFormat', 'notString']) assert.match(out[key], argumentError(1), key);
    assert.match(out.noFormat, /^TypeError: /);
    assert.deepStrictEqual(out.missingFolder, ['Error', T.kSaveNotFinishedError]);
    // The page went mid-save: rejected, not pending for ever.
    assert.deepStrictEqual(out.pageGone, ['Error', T.kSaveNotFinishedError]);

    assert.strictEqual(out.cancelledCount, 1);
    assert.deepStrictEqual(out.cancelled, ['Error', T.kSaveNotFinishedError]);
    assert.deepStrictEqual(out.rendererGone, ['Error', T.kSaveNotFinishedError]);
    assert.deepStrictEqual(out.noRenderer, ['Error', T.kSaveStartFailedError]);

    // Nothing but what was asked for; no temporary file left.
    assert.deepStrictEqual(out.folder, ['bare', `bare${T.kSaveResourceFolderSuffix}`, 'full.html', folderName,
      'only.html', 'page.mhtml']);
    // Nothing asked for the local file or beyond the listed resources.
    assert.ok(!server.requests.some((q) => q.url.includes('passwd')));
  } finally {
    await server.close();
  }
});
