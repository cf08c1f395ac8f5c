'use strict';
// The extension API on build/brivanel: an extension page and its
// background page (messaging, ports, local storage, the runtime's own
// answers), what a web page and a forging renderer get, local storage
// across a restart, and a version-3 background worker.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const app = fixture('extension_api_app');
const extensions = fixture('extensions');
const scenarios = path.join(app, 'scenarios');

async function scenario(name, folders, config = tempDir()) {
  const r = await run([app, texts, path.join(scenarios, `${name}.js`),
    JSON.stringify(folders.map((f) => path.join(extensions, f)))], { env: { XDG_CONFIG_HOME: config } });
  assert.strictEqual(r.code, 0, r.stderr);
  const line = r.stdout.split('\n').find((l) => l.startsWith('{'));
  assert.ok(line, r.stdout + r.stderr);
  const record = JSON.parse(line);
  assert.ok(!record.error, record.error);
  return record.result;
}

test('extension API: a page and its background page exchange messages, ports and storage', async () => {
  const { result: out, id: tabId, kinds, hung } = await scenario('road', ['messaging']);
  // Its receiver gone (the extension removed), a promised answer ends.
  assert.strictEqual(hung, 'answered undefined');
  // The built-in viewer's namespaces are listed too: its stream and title
  // functions refuse other callers; its strings are the viewer's UI texts.
  assert.deepStrictEqual(out.namespaces, ['componentStrings', 'extension', 'mimeHandlerPrivate',
    'runtime', 'scripting', 'storage', 'tabs', 'viewerPrivate']);
  const base = out.url.slice(0, out.url.indexOf('/a/b.txt') + 1);
  assert.strictEqual(base, `${T.kExtensionScheme}://${out.id}/`);
  assert.strictEqual(out.manifest, 'Messaging');
  // The background's answer: its own getURL, and the sender as the browser
  // knows it.
  assert.strictEqual(out.reply.url, `${base}x.html`);
  assert.strictEqual(out.reply.id, out.id);
  const sender = out.reply.sender;
  assert.strictEqual(sender.id, out.id);
  assert.strictEqual(sender.url, `${base}page.html`);
  assert.strictEqual(sender.frameId, 0);
  assert.strictEqual(sender.tab.id, tabId);
  assert.strictEqual(sender.tab.url, `${base}page.html`);
  assert.strictEqual(sender.tab.title, 'page');
  assert.deepStrictEqual(out.later, { later: true });
  assert.deepStrictEqual(out.promised, { promised: 7 });
  assert.strictEqual(out.unanswered, 'undefined');
  assert.strictEqual(out.portName, 'numbers');
  assert.strictEqual(out.portInOrder, true);
  // Storage: a set of the same value changes nothing, removal is a change.
  assert.deepStrictEqual(out.stored, { b: { c: [2] } });
  assert.deepStrictEqual(out.withDefaults, { b: { c: [2] }, z: 'default' });
  assert.deepStrictEqual(out.changes, [
    { area: T.kApiLocalAreaName, change: { a: { newValue: 1 }, b: { newValue: { c: [2] } } } },
    { area: T.kApiLocalAreaName, change: { a: { oldValue: 1 } } },
  ]);
  // The update check answers at once: updates are not supported.
  assert.deepStrictEqual(out.update, { [T.kApiUpdateStatusKey]: T.kApiUpdateStatusNoUpdate });
  assert.match(out.badArguments, /expected object/);
  assert.match(out.callback.inside, /expected object/);
  assert.strictEqual(out.afterCallback, true);
  assert.strictEqual(out.noTab, T.kApiNoReceiverError);
  // The background page is a page of its own kind, listed with the rest.
  assert.ok(kinds.some(([kind]) => kind === T.kPageKindBackgroundPage), JSON.stringify(kinds));
});

test('extension API: web pages have none, and forged calls get nothing privileged', async () => {
  const out = await scenario('forged', ['messaging', 'file_scripts']);
  assert.deepStrictEqual(out.webPage, { result: 'undefined', id: out.webPage.id });
  assert.deepStrictEqual(out.mainWorld, [2, '', T.kApiNoApiAccessError]);
  assert.deepStrictEqual(out.unmatchedClaim, [2, '', T.kApiNoApiAccessError]);
  assert.deepStrictEqual(out.matchedClaim, [1, '[{}]', '']);
  assert.deepStrictEqual(out.privileged, [2, '', T.kApiNoApiAccessError]);
  assert.strictEqual(out.reclaimed[0], 1);
  assert.strictEqual(JSON.parse(out.reclaimed[1])[0].name, 'File scripts');
  assert.match(out.own.result.extraArgs, /\[0\]/);
  // Nothing the forger said on others' channels reached or ended them.
  assert.deepStrictEqual(out.port, { echoes: ['before', 'after'], ended: false });
});

test('extension API: local storage survives a restart', async () => {
  const config = tempDir();
  const write = path.join(tempDir(), 'write.js');
  fs.writeFileSync(write, `module.exports = async ({ T, ids, page }) => page(
    '${T.kExtensionScheme}://' + ids.messaging + '/page.html',
    'globalThis.${T.kExtensionApiGlobal}.storage.local.set({ kept: [1, "two"] }).then(() => "set")');\n`);
  const read = path.join(tempDir(), 'read.js');
  fs.writeFileSync(read, `module.exports = async ({ T, ids, page }) => page(
    '${T.kExtensionScheme}://' + ids.messaging + '/page.html',
    'globalThis.${T.kExtensionApiGlobal}.storage.local.get("kept")');\n`);
  const runWith = async (module) => {
    const r = await run([app, texts, module, JSON.stringify([path.join(extensions, 'messaging')])],
      { env: { XDG_CONFIG_HOME: config } });
    assert.strictEqual(r.code, 0, r.stderr);
    return JSON.parse(r.stdout.split('\n').find((l) => l.startsWith('{'))).result.result;
  };
  assert.strictEqual(await runWith(write), 'set');
  assert.deepStrictEqual(await runWith(read), { kept: [1, 'two'] });
});

test('extension API: tab messages reach content scripts by frame and document', async () => {
  const out = await scenario('tabs', ['tab_scripts']);
  assert.deepStrictEqual(out.made, ['ok', 'ok']);
  assert.strictEqual(out.senders.mainFrame, 0);
  assert.ok(out.senders.childFrame > 0, JSON.stringify(out.senders));
  assert.strictEqual(out.senders.tab, out.senders.tabId);
  assert.deepStrictEqual(out.all, { tags: ['child', 'main'] });
  assert.deepStrictEqual(out.childOnly, { tags: ['child'] });
  assert.deepStrictEqual(out.mainDocument, { tags: ['main'] });
  assert.deepStrictEqual(out.mismatched, { tags: [], error: T.kApiNoReceiverError });
});

test('extension API: background scripts run in order in their generated page', async () => {
  const out = await scenario('scripts', ['scripts_background', 'messaging']);
  assert.deepStrictEqual(out.scripts.loaded, ['first', 'second']);
  assert.ok(out.scripts.url.endsWith(`/${T.kGeneratedBackgroundPage}`), out.scripts.url);
  assert.notStrictEqual(out.none, 200);
});

test('extension API: a version-3 background worker answers, and only it has the API', async () => {
  const out = await scenario('worker', ['worker_background', 'worker_module']);
  const base = `${T.kExtensionScheme}://${out.fromPage.id}/`;
  // The worker's own API: its getURL and id, its storage, in a worker's
  // global (no document) whose location is its script.
  for (const [reply, from] of [[out.fromPage, 'page'], [out.content, 'content']]) {
    assert.deepStrictEqual(reply.message, { from });
    assert.deepStrictEqual(reply.stored, { seen: { from } });
    assert.strictEqual(reply.url, `${base}x.html`);
    assert.strictEqual(reply.location, `${base}worker.js`);
    assert.strictEqual(reply.document, 'undefined');
  }
  assert.deepStrictEqual(out.fromPage.sender, { id: out.fromPage.id, url: `${base}page.html`, frameId: 0,
    tab: out.fromPage.sender.tab });
  assert.strictEqual(out.content.sender.tab, out.contentTab);
  assert.match(out.content.sender.url, /^file:\/\/.*web\.html$/);
  // The worker's own message: its sender is its script, no tab or frame.
  assert.deepStrictEqual(out.heard, { message: { from: 'worker' },
    sender: { id: out.fromPage.id, origin: base.slice(0, -1), url: `${base}worker.js` } });
  assert.deepStrictEqual(out.module, { message: 'module?', api: 'object',
    url: `${T.kExtensionScheme}://${out.moduleId}/worker.js` });
  // The same script started by the extension's page, and a web page's
  // worker, get no API; a renderer forging the worker's world gets
  // nothing either.
  assert.strictEqual(out.pageWorker, 'no api');
  assert.strictEqual(out.webWorker, 'undefined');
  assert.deepStrictEqual(out.forgedCall, [2, '', T.kApiNoApiAccessError]);
  assert.deepStrictEqual(out.forgedAfterClaim, [2, '', T.kApiNoApiAccessError]);
  assert.strictEqual(out.ownMainWorld, 1);
  assert.deepStrictEqual(out.ownAsWorker, [2, '', T.kApiNoApiAccessError]);
  assert.strictEqual(out.held, 'answered undefined');
});
