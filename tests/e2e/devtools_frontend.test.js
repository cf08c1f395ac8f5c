'use strict';
// A page's DevTools front end, the built-in page of ours: opening and
// closing with their events, the front end's requests and replies, its
// settings kept in the session across runs, and a page that only pretends
// to be the front end.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { exe, fixture, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

async function scenario(name, dir, switches = [], url) {
  fs.writeFileSync(path.join(dir, 'index.html'), '<title>inspected</title><p>page</p>');
  const r = await run([...switches, fixture('devtools_frontend_app'), texts, name, url ?? `file://${dir}/index.html`],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir }, timeoutMs: 90000 });
  assert.strictEqual(r.code, 0, `${r.stdout}\n${r.stderr}`);
  const line = r.stdout.split('\n').find((l) => l.startsWith('{'));
  assert.ok(line, r.stdout + r.stderr);
  const out = JSON.parse(line);
  assert.strictEqual(out.error, undefined, out.error);
  return { result: out.result, stderr: r.stderr };
}

test('open, toggle and close: events in order, the page id call, the host object, replies only to well-formed requests', async () => {
  const { result } = await scenario('open', tempDir());
  assert.deepStrictEqual(result.beforeOpen, [false, null]);
  assert.strictEqual(result.whileOpening, true);
  assert.deepStrictEqual(result.tabId, [result.pageId]);
  assert.match(result.frontEndUrl, /^devtools:\/\/devtools\/frontend\/index\.html\?can_dock=true$/);
  assert.deepStrictEqual(result.hostKinds, ['object', 'function']);
  // Only the proper requests were answered: the dock request the front
  // end made as it loaded, then sync information (one key, false).
  assert.deepStrictEqual(result.replies, [[1], [2, { isSyncActive: false }]]);
  assert.strictEqual(result.afterToggle, false);
  assert.deepStrictEqual(result.events, [T.kDevToolsOpenedEvent, T.kDevToolsReloadPageEvent,
    T.kDevToolsClosedEvent, T.kDevToolsOpenedEvent, T.kDevToolsClosedEvent,
    T.kDevToolsOpenedEvent, T.kDevToolsClosedEvent]);
});

test('the console evaluates in the inspected page through its agent: values, the title, a protocol error', async () => {
  const { result } = await scenario('console', tempDir());
  assert.deepStrictEqual(result.replies, [2, 'inspected', 'number']);
  assert.deepStrictEqual(result.typed, ['> 6*7', '< 42']);
});

test('loads for the front end: text, bytes as Base64, statuses, a failed load, files only inside the application', async () => {
  const server = http.createServer((req, res) => {
    if (req.url === '/text') return res.end('h\u00e9llo');
    if (req.url === '/bytes') return res.end(Buffer.from([0xff, 0x00, 0xfe]));
    res.statusCode = 404;
    res.end('none');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  try {
    const dir = tempDir();
    const { result } = await scenario('load', dir, [], `http://127.0.0.1:${server.address().port}`);
    const S = T.kResourceStatusKey;
    assert.strictEqual(result.text.reply[S], 200);
    assert.deepStrictEqual([result.text.text, result.text.encoded], ['h\u00e9llo', [false]]);
    assert.deepStrictEqual([Buffer.from(result.bytes.text, 'base64'), result.bytes.encoded], [Buffer.from([0xff, 0x00, 0xfe]), [true]]);
    assert.strictEqual(result.missing.reply[S], 404);
    // No response: status 0, and the error says why (not a 200).
    assert.strictEqual(result.refused.reply[S], 0);
    assert.ok(result.refused.reply[T.kResourceNetErrorKey] < 0, JSON.stringify(result.refused));
    assert.deepStrictEqual(result.invalid.reply, { [S]: 404 });
    assert.strictEqual(result.appFile.reply[S], 200);
    assert.strictEqual(JSON.parse(result.appFile.text).main, 'main.js');
    assert.deepStrictEqual(result.outside.reply, { [S]: 404 });
    assert.strictEqual(result.outside.text, '');
  } finally {
    server.close();
  }
});

test('save, save again, save as, append, Base64, a cancelled dialog; workspace folders added once', async () => {
  const dir = tempDir();
  const { result } = await scenario('files', dir, [], dir);
  assert.deepStrictEqual(result.saved, [`${dir}/a.txt`, `${dir}/a.txt`]);
  assert.strictEqual(result.first, 'two+');
  assert.strictEqual(result.second, 'three!');
  assert.strictEqual(result.unchanged, 'three!');
  assert.deepStrictEqual(result.decoded, [0, 1, 250]);
  assert.deepStrictEqual(result.canceled, [['u3']]);
  // An append for a URL never saved gets no answer.
  assert.deepStrictEqual(result.appended, [['u1'], ['u1']]);
  assert.strictEqual(result.added.length, 1);
  assert.strictEqual(result.added[0][0], '');
  assert.strictEqual(result.added[0][1][T.kFileSystemPathKey], dir);
  assert.deepStrictEqual(result.listed, [dir]);
  assert.strictEqual(result.emptyPath, T.kEmptyWorkspacePathError);
  assert.strictEqual(result.addedCount, 1);
});

test('undocked: a window of its own at the saved bounds; closing it closes the DevTools and keeps its bounds for the next run', async () => {
  const dir = tempDir();
  const runs = [
    // The first run has the default bounds; each run leaves the next the bounds it moved to.
    { move: '10,20,900,700', shown: [0, 0, 800, 600] },
    { move: '30,40,500,400', shown: [10, 20, 900, 700] },
    { move: '0,0,800,600', shown: [30, 40, 500, 400] },
  ];
  for (const run of runs) {
    const { result } = await scenario('window', dir, [], run.move);
    assert.deepStrictEqual(result.shown, [...run.shown, 'Mine'], JSON.stringify(run));
    assert.deepStrictEqual(result.title, ['Renamed', 'Renamed']);
    assert.deepStrictEqual([result.closing, result.after, result.opened], [true, null, false]);
  }
});

test('indexing and search of workspace folders, an unlisted folder answered at once; a new-tab request; one colour picker', async () => {
  const home = tempDir();
  // The folder holds only what the test puts there (the run's own state
  // lives beside it).
  const dir = path.join(home, 'ws');
  fs.mkdirSync(path.join(dir, 'sub'), { recursive: true });
  fs.mkdirSync(path.join(dir, 'skipped'));
  fs.writeFileSync(path.join(dir, 'a.txt'), 'a needle here');
  fs.writeFileSync(path.join(dir, 'sub', 'b.txt'), 'needle too');
  fs.writeFileSync(path.join(dir, 'sub', 'c.txt'), 'nothing');
  fs.writeFileSync(path.join(dir, 'skipped', 'd.txt'), 'no count here');
  const { result } = await scenario('requests', home, [], dir);
  assert.deepStrictEqual(result.unlistedDone, [[7, '/not/listed']]);
  assert.deepStrictEqual(result.unlistedSearch, [[8, '/not/listed', []]]);
  // Three files: the excluded folder's is not counted.
  assert.deepStrictEqual(result.total, [[9, dir, 3]]);
  assert.deepStrictEqual(result.done, [9, dir]);
  assert.deepStrictEqual(result.found, [10, dir, [path.join(dir, 'a.txt'), path.join(dir, 'sub', 'b.txt')]]);
  assert.strictEqual(result.tab, 'https://example.com/x');
  assert.deepStrictEqual([result.pickedOn, result.colors, result.pickedOff, result.colorCount],
    [true, [[{ r: 1, g: 2, b: 3, a: 4 }]], false, 1]);
});

test('settings the front end writes survive a restart; the saved dock side loses its quotes', async () => {
  const dir = tempDir();
  const first = await scenario('writeSettings', dir);
  assert.deepStrictEqual(first.result, { kept: 'yes', [T.kDockStateSetting]: '"bottom"' });
  const second = await scenario('readSettings', dir);
  assert.deepStrictEqual(second.result, { dock: ['bottom'], one: 'yes', none: null });
});

test("the front end's zoom applies to its page and is kept for the next run", async () => {
  const dir = tempDir();
  const first = (await scenario('zoom', dir)).result;
  assert.ok(first.zoomed > first.atOpen, JSON.stringify(first));
  assert.strictEqual(first.inspected, 0);
  const second = (await scenario('zoom', dir)).result;
  assert.strictEqual(second.atOpen, first.zoomed);
});

test('a page that loads the front end itself is heard by no embedder; its files stay inside the front end', async () => {
  const { result } = await scenario('impostor', tempDir());
  assert.strictEqual(result.plain, 'undefined');
  assert.strictEqual(result.kinds, 'object');
  assert.strictEqual(result.special, 0);
  assert.strictEqual(result.opened, false);
  assert.strictEqual(result.missing, 'failed');
});

test('another page hosts the front end: it speaks for the inspected page, outlives the DevTools, and ends them when it goes', async () => {
  const { result } = await scenario('hosted', tempDir());
  assert.strictEqual(result.wrapperIsHost, true);
  // Undocked (the host's window shows it), and no window of the DevTools' own.
  assert.match(result.frontEndUrl, /^devtools:\/\/devtools\/frontend\/index\.html\?can_dock=$/);
  assert.strictEqual(result.ownWindow, null);
  assert.strictEqual(result.title, 'inspected');
  assert.strictEqual(result.tabId, true);
  assert.deepStrictEqual(result.openSync, { isSyncActive: false });
  // Closed: the host page lives on with the front end's document, but
  // nobody hears it any more.
  assert.deepStrictEqual(result.afterClose, [false, false, true, null]);
  assert.strictEqual(result.closedSync, 'none');
  assert.strictEqual(result.reopenedInHost, true);
  assert.deepStrictEqual(result.afterNavigation, [false, ['inspected', 'undefined']]);
  assert.strictEqual(result.afterHostGone, false);
  assert.strictEqual(result.ownPage, true);
  // Another host's front-end page and the inspected page itself are
  // refused; one page hosts one front end.
  assert.deepStrictEqual(result.hosts, ['new', 'other', 'new']);
  assert.match(result.badArgument, /^TypeError: /);
  assert.match(result.noArgument, /^TypeError: /);
  assert.strictEqual(result.destroyed, `TypeError: ${T.kDestroyedObjectError}`);
  assert.match(result.destroyedHost, /^TypeError: /);
  assert.deepStrictEqual(result.events, [T.kDevToolsOpenedEvent, T.kDevToolsClosedEvent, T.kDevToolsOpenedEvent,
    T.kDevToolsClosedEvent, T.kDevToolsOpenedEvent, T.kDevToolsClosedEvent, T.kDevToolsOpenedEvent,
    T.kDevToolsClosedEvent]);
});
