'use strict';
// Downloads on the real executable against the harness's http server: a
// save path set in the download event, the save dialog's proposal and its
// answers, a prevented download, and what is refused before anything
// starts.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const { startServer } = require('./net_servers');
const { generated, bodySha256 } = require('./download_servers');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const scenario = async (name, args) =>
  reportOf(await run([fixture('downloads_app'), texts, name, JSON.stringify(args)])).result;

test('a save path set in the event: the same bytes, progress then completed, headers sent', async () => {
  const size = 3 * 1024 * 1024 + 17;
  const route = generated({ size, etag: '"e1"' });
  const server = await startServer({ routes: { '/file.bin': route } });
  const folder = tempDir();
  try {
    const r = await scenario('savePath', { url: `${server.url}/file.bin`, folder });
    assert.strictEqual(r.sha, bodySha256(size));
    assert.deepStrictEqual(r.states[0], [T.kDownloadUpdatedEvent, T.kDownloadStateProgressing]);
    assert.deepStrictEqual(r.states[1], [T.kDownloadDoneEvent, T.kDownloadStateCompleted]);
    assert.strictEqual(r.page, null);
    assert.deepStrictEqual([r.received, r.total, r.percent, r.done], [size, size, 100, true]);
    assert.strictEqual(r.url, `${server.url}/file.bin`);
    assert.strictEqual(r.filename, 'file.bin');
    assert.strictEqual(r.savePath, path.join(folder, 'saved.bin'));
    assert.strictEqual(r.etag, '"e1"');
    // Nothing but the target is left (the temporary file was renamed).
    assert.deepStrictEqual(r.folderLeft, ['saved.bin']);
    assert.strictEqual(server.requests.length, 1);
    assert.strictEqual(server.requests[0].headers['x-probe'], 'yes');
  } finally {
    await server.close();
  }
});

test('the save dialog: its proposal, a chosen path, a cancel that leaves nothing', async () => {
  const size = 200 * 1024;
  const server = await startServer({
    routes: {
      '/pic': generated({ size, type: 'image/png', disposition: 'attachment; filename="../../evil.png"' }),
      '/plain': generated({ size, disposition: 'attachment; filename="notes"' }),
    },
  });
  const folder = tempDir();
  const chosen = path.join(folder, 'chosen.png');
  try {
    const saved = await scenario('dialog', { url: `${server.url}/pic`, folder, answer: { [T.kDialogAnswerPathsKey]: [chosen] } });
    assert.strictEqual(saved.record[T.kDialogRecordKindKey], T.kDialogKindSave);
    assert.strictEqual(saved.record[T.kDialogRecordTitleKey], `${server.url}/pic`);
    // The server's name, reduced to a safe one.
    assert.strictEqual(saved.record[T.kDialogRecordFileNameKey], 'evil.png');
    assert.ok(path.isAbsolute(saved.record[T.kDialogRecordFolderKey]));
    const specs = saved.record[T.kDialogRecordFileTypesKey].map((t) => t[T.kDialogRecordTypeSpecKey]);
    assert.deepStrictEqual(specs, ['*.png', '*.*']);
    assert.strictEqual(saved.state, T.kDownloadStateCompleted);
    assert.strictEqual(saved.savePath, chosen);
    assert.strictEqual(saved.sha, bodySha256(size));
    assert.deepStrictEqual(saved.folderLeft, ['chosen.png']);

    // No extension: no filters given (the dialog shows its one all-files
    // type). Dismissed: cancelled, nothing written.
    const cancelled = await scenario('dialog', { url: `${server.url}/plain`, folder, answer: { [T.kDialogAnswerDismissKey]: true } });
    assert.strictEqual(cancelled.record[T.kDialogRecordFileNameKey], 'notes');
    assert.deepStrictEqual(cancelled.record[T.kDialogRecordFileTypesKey].map((t) => t[T.kDialogRecordTypeSpecKey]), ['*.*']);
    assert.strictEqual(cancelled.state, T.kDownloadStateCancelled);
    assert.deepStrictEqual(cancelled.last, [T.kDownloadDoneEvent, T.kDownloadStateCancelled]);
    assert.strictEqual(cancelled.savePath, '');
    assert.deepStrictEqual(cancelled.folderLeft, ['chosen.png']);
  } finally {
    await server.close();
  }
});

test('a prevented download is cancelled and removed; refused headers and restore records', async () => {
  const server = await startServer({ routes: { '/f': generated({ size: 1000 }) } });
  const folder = tempDir();
  try {
    const prevented = await scenario('prevented', { url: `${server.url}/f`, folder });
    assert.strictEqual(prevented.url, `Error: ${T.kDownloadItemGoneError}`);
    // The entry's own fields still work.
    assert.strictEqual(prevented.savePath, '/x/y');

    const before = server.requests.length;
    const refused = await scenario('refused', { url: `${server.url}/f`, folder });
    for (const thrownText of refused.headers) assert.strictEqual(thrownText, `TypeError: ${T.kDownloadHeadersError}`);
    assert.strictEqual(server.requests.length, before);
    const options = `Error: ${T.kRestoreOptionsError}`;
    const offset = `Error: ${T.kRestoreOffsetError}`;
    assert.deepStrictEqual(refused.restore, [
      options, offset, offset, options, options, options, options, options, options, options, null,
    ]);
    assert.deepStrictEqual(fs.readdirSync(folder), []);
  } finally {
    await server.close();
  }
});

test('a cut download resumes with Range and If-Range; a changed entity starts over', async () => {
  const size = 4 * 1024 * 1024;
  const cut = 1024 * 1024 + 5;
  for (const changed of [false, true]) {
    const afterCut = changed ? { etag: '"e2"', seed: 9 } : {};
    const route = generated({ size, etag: '"e1"', cutAfter: cut, afterCut });
    const server = await startServer({ routes: { '/big': route } });
    const folder = tempDir();
    try {
      const r = await scenario('cutResume', { url: `${server.url}/big`, folder });
      assert.strictEqual(r.canResume, true);
      assert.ok(r.receivedAtCut > 0 && r.receivedAtCut <= cut, String(r.receivedAtCut));
      assert.strictEqual(r.targetAtCut, false);
      assert.strictEqual(r.folderAtCut.length, 1);
      assert.strictEqual(r.state, T.kDownloadStateCompleted);
      assert.deepStrictEqual(route.ranges, [null, `bytes=${r.receivedAtCut}-`]);
      assert.deepStrictEqual(route.ifRanges, [null, '"e1"']);
      assert.strictEqual(r.sha, bodySha256(size, changed ? 9 : 0));
      assert.deepStrictEqual(r.folderLeft, ['cut.bin']);
      // Resumed: after the cut only what was missing was sent (or all of
      // the new entity).
      assert.strictEqual(route.sent - cut, changed ? size : size - r.receivedAtCut);
    } finally {
      await server.close();
    }
  }
});

test('a pause holds the one request; the file is the same', async () => {
  const size = 8 * 1024 * 1024;
  const route = generated({ size, chunkDelayMs: 1 });
  const server = await startServer({ routes: { '/slow': route } });
  const folder = tempDir();
  try {
    const r = await scenario('pause', { url: `${server.url}/slow`, folder, pauseMs: 1500 });
    assert.strictEqual(r.isPaused, true);
    assert.strictEqual(r.grewWhilePaused, 0);
    assert.strictEqual(r.state, T.kDownloadStateCompleted);
    assert.strictEqual(r.sha, bodySha256(size));
    assert.strictEqual(server.requests.length, 1);
    assert.strictEqual(route.sent, size);
  } finally {
    await server.close();
  }
});

test('quitting mid-download keeps its bytes; the next run restores and completes it', async () => {
  const size = 3 * 1024 * 1024;
  const route = generated({ size, etag: '"r1"', holdAfter: 1024 * 1024 });
  const server = await startServer({ routes: { '/later': route } });
  const folder = tempDir();
  try {
    const kept = await scenario('quitMidway', { url: `${server.url}/later`, folder, atLeast: 512 * 1024 });
    const left = fs.readdirSync(folder);
    // Only a temporary file: the target name was never written.
    assert.strictEqual(left.length, 1);
    assert.notStrictEqual(left[0], 'later.bin');
    const offset = fs.statSync(path.join(folder, left[0])).size;
    assert.ok(offset > 0 && offset <= 1024 * 1024, String(offset));
    route.release();
    const r = await scenario('restore', {
      folder,
      record: {
        [T.kRestorePathKey]: kept.target, [T.kRestoreUrlChainKey]: kept.url, [T.kRestoreOffsetKey]: offset,
        [T.kRestoreLengthKey]: kept.total, [T.kRestoreETagKey]: kept.etag, [T.kRestoreMimeTypeKey]: kept.mime,
      },
    });
    assert.deepStrictEqual(r.first, {
      state: T.kDownloadStateInterrupted, savePath: kept.target, received: offset, canResume: true,
    });
    assert.strictEqual(r.state, T.kDownloadStateCompleted);
    assert.strictEqual(r.sha, bodySha256(size));
    assert.deepStrictEqual(r.folderLeft, ['later.bin']);
    assert.strictEqual(route.ranges[route.ranges.length - 1], `bytes=${offset}-`);
    assert.strictEqual(route.ifRanges[route.ifRanges.length - 1], '"r1"');
  } finally {
    await server.close();
  }
});

test('downloads a page starts: the event names the page, cookies go along, the page stays', async () => {
  const size = 64 * 1024 + 3;
  const server = await startServer({
    routes: {
      '/page': (req, res) => {
        res.writeHead(200, { 'Content-Type': 'text/html' });
        res.end('<a id="save" href="/file.bin" download="report.bin">save</a>' +
          '<form id="post" method="post" action="/posted"><input name="q" value="1"></form>');
      },
      '/file.bin': generated({ size }),
      // Shown as a document were it not an attachment.
      '/attach': generated({ size, type: 'text/html', disposition: 'attachment; filename="a.html"' }),
      '/archive.zip': generated({ size, type: 'application/zip' }),
      // A form's answer: the response itself is the download.
      '/posted': generated({ size, type: 'text/html', disposition: 'attachment; filename="answer.bin"' }),
    },
  });
  const folder = tempDir();
  try {
    const ways = ['method', 'link', 'attachment', 'unrendered', 'post', 'clickedLink'];
    const r = await scenario('fromPage', {
      url: `${server.url}/file.bin`, pageUrl: `${server.url}/page`, folder, ways,
      attachmentUrl: `${server.url}/attach`, unrenderedUrl: `${server.url}/archive.zip`,
    });
    assert.deepStrictEqual(r.downloads.map((d) => d.how), ways);
    for (const d of r.downloads) {
      assert.deepStrictEqual([d.samePage, d.state, d.sha, d.pageUrl],
        [true, T.kDownloadStateCompleted, bodySha256(size), `${server.url}/page`], d.how);
    }
    // The link's download attribute names the file.
    assert.deepStrictEqual(r.downloads.map((d) => d.filename),
      ['file.bin', 'report.bin', 'a.html', 'archive.zip', 'answer.bin', 'report.bin']);
    // A link's download has the user's gesture only when the browser gave
    // the frame one (a script run as the user's), whatever the page did.
    assert.deepStrictEqual(r.downloads.filter((d) => /link/i.test(d.how)).map((d) => [d.how, d.gesture]),
      [['link', false], ['clickedLink', true]]);
    // What a navigation answered is taken as it came, not asked for again:
    // the form's POST reached the server once, its body with it.
    for (const [route, method] of [['/attach', 'GET'], ['/archive.zip', 'GET'], ['/posted', 'POST']]) {
      const seen = server.requests.filter((q) => q.url === route);
      assert.deepStrictEqual(seen.map((q) => q.method), [method], route);
    }
    assert.strictEqual(server.requests.find((q) => q.url === '/posted').bodyLength, 'q=1'.length);
    const fetched = server.requests.filter((q) => q.url !== '/page');
    assert.ok(fetched.length >= ways.length + 1);
    for (const q of fetched) assert.match(q.headers.cookie || '', /\btoken=c1\b/);
    assert.strictEqual(r.dialogOwned, true);
    assert.strictEqual(r.dialogState, T.kDownloadStateCancelled);
    assert.strictEqual(r.refused, `TypeError: ${T.kDownloadHeadersError}`);
  } finally {
    await server.close();
  }
});

test('a renderer asking for a download of a local URL gets none', async () => {
  const server = await startServer({
    routes: { '/page': (req, res) => res.end('<p>page</p>'), '/f': generated({ size: 10 }) },
  });
  try {
    const r = await scenario('forgedLinks', {
      pageUrl: `${server.url}/page`, url: `${server.url}/f`,
      refused: ['file:///etc/passwd', 'data:text/plain,x', 'brivanel://app/x'],
    });
    assert.deepStrictEqual(r.seen, [`${server.url}/f`]);
  } finally {
    await server.close();
  }
});

test('the save dialog proposes the last folder while it exists, else the download folder', async () => {
  const server = await startServer({ routes: { '/f.bin': generated({ size: 100 }) } });
  const chosenFolder = tempDir();
  const defaultFolder = tempDir();
  try {
    const r = await scenario('lastFolder', { url: `${server.url}/f.bin`, chosenFolder, defaultFolder });
    assert.deepStrictEqual(r.folders, [defaultFolder, chosenFolder, defaultFolder]);
    // Dismissed dialogs leave nothing.
    assert.deepStrictEqual(r.defaultLeft, []);
  } finally {
    await server.close();
  }
});
