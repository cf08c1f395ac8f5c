'use strict';
// The extension functions the runtime implements, called from an
// extension's own page on a fixture application: tabs over the
// application's pages (only the extension's session, URLs and titles by
// host permission), updates, zoom, the inert functions, and the page's
// notice of its content restrictions, and what the DevTools front end
// hears of extensions; the built-in viewer showing an app-scheme document.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const util = require('node:util');
const { exe, fixture, run, tempDir } = require('./harness');
const T = require('./fixed_texts');
const { startServer, html } = require('./net_servers');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const app = fixture('extension_functions_app');

async function start(plan) {
  const r = await run([app, texts, JSON.stringify(plan)], { env: { XDG_CONFIG_HOME: tempDir() } });
  assert.strictEqual(r.code, 0, r.stderr);
  const line = r.stdout.split('\n').find((l) => l.startsWith('{'));
  assert.ok(line, r.stdout + r.stderr);
  return JSON.parse(line);
}

function copyOf(name) {
  const to = path.join(fs.realpathSync(tempDir()), name);
  fs.cpSync(path.join(fixture('extensions'), name), to, { recursive: true });
  return to;
}

test('extension functions: tabs of the session, their URLs by host permission, update, zoom', async () => {
  const server = await startServer({
    routes: { '/alpha': html('<title>Alpha one</title>'), '/beta': html('<title>Beta two</title>') },
  });
  try {
    const bad = 'http://[not-a-host';
    const out = await start({
      extension: copyOf('tabs'),
      pages: [
        { name: 'alpha', url: `${server.url}/alpha` },
        { name: 'beta', url: `${server.url}/beta` },
        { name: 'elsewhere', url: `${server.url}/alpha`, partition: 'other-session' },
      ],
      others: [copyOf('devtools_page')],
      viewer: { url: 'app://host/docs/report.pdf', size: 1234, mimeType: T.kViewerDocumentType, title: 'report.pdf' },
      devtools: 'alpha',
      restrictions: [{ page: 'alpha', bits: 0 }, { page: 'alpha', bits: 0 }, { page: 'beta', bits: 8 }, { page: 'beta', bits: 9 }],
      calls: [
        { name: 'all', script: 'api.tabs.query({})' },
        { name: 'star', script: 'api.tabs.query({ title: "Alpha*" })' },
        { name: 'question', script: 'api.tabs.query({ title: "?eta two" })' },
        { name: 'url', script: `api.tabs.query({ url: "${server.url.replace(/:\d+$/, '')}/beta" })` },
        { name: 'get', script: 'api.tabs.get(tabs.alpha)' },
        { name: 'gone', script: 'api.tabs.get(99999)' },
        { name: 'otherSession', script: 'api.tabs.update(tabs.elsewhere, { muted: true })' },
        { name: 'badUpdate', script: `api.tabs.update(tabs.alpha, { url: ${JSON.stringify(bad)}, muted: true })` },
        { name: 'scriptUrl', script: 'api.tabs.update(tabs.alpha, { url: "javascript:1" })' },
        { name: 'mute', script: 'api.tabs.update(tabs.beta, { muted: true })' },
        { name: 'zoom', script: 'api.tabs.setZoom(tabs.alpha, 2).then(() => api.tabs.getZoom(tabs.alpha))' },
        { name: 'zoomDefault', script: 'api.tabs.setZoom(tabs.alpha, 0).then(() => api.tabs.getZoom(tabs.alpha))' },
        { name: 'perOriginManual', script: 'api.tabs.setZoomSettings(tabs.alpha, { mode: "manual", scope: "per-origin" })' },
        { name: 'settings', script: 'api.tabs.getZoomSettings(tabs.alpha)' },
        { name: 'perTab', script: 'api.tabs.setZoomSettings(tabs.alpha, { mode: "automatic", scope: "per-tab" }).then(() => api.tabs.getZoomSettings(tabs.alpha))' },
        { name: 'inert', script: 'api.extension.isAllowedIncognitoAccess()' },
        { name: 'inertList', script: 'api.extension.getViews()' },
        { name: 'noStream', script: 'api.mimeHandlerPrivate.getStreamInfo()' },
        { name: 'notViewer', script: 'api.viewerPrivate.setTitle("taken")' },
      ],
    });
    const { tabs, calls } = out;
    const ids = (list) => list.map((t) => t.id).sort((a, b) => a - b);
    assert.ok(!calls.all.error, util.inspect(calls.all));
    // This session's pages only: never the other session's.
    assert.deepStrictEqual(ids(calls.all.result), [tabs.alpha, tabs.beta, tabs.extension].sort((a, b) => a - b));
    const byId = Object.fromEntries(calls.all.result.map((t) => [t.id, t]));
    assert.strictEqual(byId[tabs.alpha].title, 'Alpha one');
    assert.strictEqual(byId[tabs.alpha].url, `${server.url}/alpha`);
    // Its own page is no host it has permission for: no URL, no title.
    assert.strictEqual(byId[tabs.extension].url, undefined);
    assert.strictEqual(byId[tabs.extension].title, undefined);
    assert.strictEqual(byId[tabs.alpha].mutedInfo.muted, false);
    assert.deepStrictEqual(ids(calls.star.result), [tabs.alpha]);
    assert.deepStrictEqual(ids(calls.question.result), [tabs.beta]);
    assert.deepStrictEqual(ids(calls.url.result), [tabs.beta]);
    assert.strictEqual(calls.get.result.id, tabs.alpha);
    assert.strictEqual(calls.get.result.mutedInfo, undefined);
    assert.strictEqual(calls.gone.error, T.kNoSuchTabError);
    // A page of a session the extension is not in is no tab of it.
    assert.strictEqual(calls.otherSession.error, T.kNoSuchTabError);
    assert.strictEqual(calls.otherSession.after.elsewhere.muted, false);
    // A refused address changes nothing: the mute is not applied either.
    assert.strictEqual(calls.badUpdate.error, util.format(T.kInvalidUrlErrorFormat.replace('%s', '%s'), bad));
    assert.strictEqual(calls.badUpdate.after.alpha.muted, false);
    assert.strictEqual(calls.scriptUrl.error, T.kScriptUrlError);
    assert.strictEqual(calls.mute.result.mutedInfo.muted, true);
    assert.strictEqual(calls.mute.after.beta.muted, true);
    assert.strictEqual(calls.zoom.result, 2);
    assert.strictEqual(calls.zoom.after.alpha.zoom, 2);
    assert.strictEqual(calls.zoomDefault.result, 1);
    assert.strictEqual(calls.perOriginManual.error, T.kPerOriginOnlyInAutomaticError);
    assert.deepStrictEqual([calls.settings.result.mode, calls.settings.result.scope], ['automatic', 'per-origin']);
    assert.deepStrictEqual([calls.perTab.result.mode, calls.perTab.result.scope], ['automatic', 'per-tab']);
    assert.strictEqual(calls.inert.result, false);
    assert.deepStrictEqual(calls.inertList.result, []);
    // Another extension's page takes no stream and sets no viewer title.
    assert.strictEqual(calls.noStream.error, T.kNoStreamError);
    assert.ok(calls.notViewer.error, util.inspect(calls.notViewer));
    assert.strictEqual(calls.notViewer.after.extension.title, 'extension page');
    // The front end hears once of the one extension with a DevTools page.
    const panel = out.others['Panel Maker'];
    assert.deepStrictEqual(out.devtools, [[[{
      [T.kDevToolsExtensionStartPageKey]: `${T.kExtensionScheme}://${panel}/devtools.html`,
      [T.kDevToolsExtensionNameKey]: 'Panel Maker',
      [T.kDevToolsExtensionExperimentalKey]: false,
      [T.kDevToolsExtensionFileAccessKey]: false,
    }]]]);
    // The viewer takes the app-scheme document: its address and size, and
    // the title it set through its own function.
    assert.strictEqual(out.viewer.title, 'report.pdf', util.inspect(out.viewer));
    assert.deepStrictEqual(out.viewer.shown, ['app://host/docs/report.pdf', '1234']);
    assert.ok(out.viewer.url.startsWith(`${T.kExtensionScheme}://${T.kBuiltInComponentId}/`), out.viewer.url);
    // Content restrictions: each report is one notice, unless bit 3 is set.
    assert.deepStrictEqual(out.notices, { alpha: 2, beta: 0, elsewhere: 0, extension: 0 });
  } finally {
    await server.close();
  }
});
