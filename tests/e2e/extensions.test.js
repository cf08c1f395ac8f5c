'use strict';
// A session's unpacked extensions on a fixture application: what a load
// resolves or rejects with, the warnings it shows, the events, listing and
// removal, what the extension scheme serves (and refuses), and what the
// session keeps across a restart.
const test = require('node:test');
const assert = require('node:assert');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const util = require('node:util');
const { exe, fixture, run, tempDir } = require('./harness');
const T = require('./fixed_texts');
const { startServer, html } = require('./net_servers');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const app = fixture('extensions_app');
const fixtures = fixture('extensions');

// The id of a folder without a key: the first 128 bits of the SHA-256 of
// its path, a letter a-p per hex digit.
const idOf = (folder) => crypto.createHash('sha256').update(folder).digest('hex').slice(0, 32)
  .replace(/./g, (d) => String.fromCharCode(97 + parseInt(d, 16)));

// A copy of a fixture extension in a scratch folder (real path).
function copyOf(name, into) {
  const to = path.join(into, name);
  fs.cpSync(path.join(fixtures, name), to, { recursive: true });
  return to;
}

async function start(config, plan) {
  const r = await run([`--${T.kEnableLoggingSwitch}`, `--${T.kLogLevelSwitch}=0`, app, texts,
    JSON.stringify(plan)], { env: { XDG_CONFIG_HOME: config } });
  assert.strictEqual(r.code, 0, r.stderr);
  const line = r.stdout.split('\n').find((l) => l.startsWith('{'));
  assert.ok(line, r.stdout + r.stderr);
  return { ...JSON.parse(line), stderr: r.stderr };
}

const preferencesOf = (config) =>
  path.join(config, 'extensions-app', T.kSessionPreferencesFileName);

test('extensions: each load case, the events, listing, removal and the scheme\'s answers', async () => {
  const config = tempDir();
  const scratch = fs.realpathSync(tempDir());
  const basic = copyOf('basic', scratch);
  // The user's reserved folder stays as it is.
  fs.mkdirSync(path.join(basic, T.kReservedFolderName));
  fs.writeFileSync(path.join(basic, T.kReservedFolderName, 'keep.txt'), 'mine');
  // Links: one to a file inside, one to a file outside.
  const outside = path.join(scratch, 'outside.txt');
  fs.writeFileSync(outside, 'secret');
  fs.symlinkSync(path.join(basic, 'private.txt'), path.join(basic, 'inside-link.txt'));
  fs.symlinkSync(outside, path.join(basic, 'outside-link.txt'));
  // An extension whose manifest names a file through a link out.
  const linkOut = path.join(scratch, 'link_out');
  fs.mkdirSync(linkOut);
  fs.writeFileSync(path.join(linkOut, 'manifest.json'), JSON.stringify({
    manifest_version: 2, name: 'Link out', version: '1',
    content_scripts: [{ matches: ['<all_urls>'], css: ['style.css'] }],
  }));
  fs.symlinkSync(outside, path.join(linkOut, 'style.css'));
  const files = copyOf('unknown_key', path.join(scratch, 'with-files'));
  const fixturePath = (name) => path.join(fixtures, name);

  const plan = {
    loads: [
      { name: 'relativeMemory', path: 'not/absolute', memory: true },
      { name: 'memory', path: basic, memory: true },
      { name: 'missing', path: path.join(scratch, 'none') },
      { name: 'file', path: path.join(basic, 'manifest.json') },
      { name: 'badJson', path: fixturePath('bad_json') },
      { name: 'wrongType', path: fixturePath('wrong_type') },
      { name: 'dotDot', path: fixturePath('escape_dotdot') },
      { name: 'absolute', path: fixturePath('escape_absolute') },
      { name: 'linkOut', path: linkOut },
      { name: 'unknownKey', path: fixturePath('unknown_key') },
      { name: 'badPermission', path: fixturePath('bad_permission') },
      { name: 'basic', path: basic, options: { [T.kAllowFileAccessOption]: false } },
      { name: 'files', path: files, options: { [T.kAllowFileAccessOption]: true } },
    ],
    requests: [
      { name: 'page', url: `${T.kExtensionScheme}://{basic}/page.html`, options: { [T.kRequestNavigationKey]: true } },
      { name: 'linkInside', url: `${T.kExtensionScheme}://{basic}/inside-link.txt`, options: { [T.kRequestNavigationKey]: true } },
      { name: 'linkOutside', url: `${T.kExtensionScheme}://{basic}/outside-link.txt`, options: { [T.kRequestNavigationKey]: true } },
      { name: 'climb', url: `${T.kExtensionScheme}://{basic}/shared%2f..%2f..%2foutside.txt`, options: { [T.kRequestNavigationKey]: true } },
      { name: 'missingFile', url: `${T.kExtensionScheme}://{basic}/nothing.html`, options: { [T.kRequestNavigationKey]: true } },
      { name: 'viewer', url: `${T.kExtensionScheme}://${T.kBuiltInComponentId}/${T.kBuiltInPageFile}`, options: { [T.kRequestNavigationKey]: true } },
      { name: 'unknownId', url: `${T.kExtensionScheme}://${'a'.repeat(32)}/page.html`, options: { [T.kRequestNavigationKey]: true } },
      { name: 'accessible', url: `${T.kExtensionScheme}://{basic}/shared/note.txt`, options: { [T.kRequestDocumentUrlKey]: 'https://allowed.example/page' } },
      { name: 'notListed', url: `${T.kExtensionScheme}://{basic}/private.txt`, options: { [T.kRequestDocumentUrlKey]: 'https://allowed.example/page' } },
      { name: 'otherOrigin', url: `${T.kExtensionScheme}://{basic}/shared/note.txt`, options: { [T.kRequestDocumentUrlKey]: 'https://other.example/page' } },
      { name: 'ownPage', url: `${T.kExtensionScheme}://{basic}/private.txt`, options: { [T.kRequestDocumentUrlKey]: `${T.kExtensionScheme}://{basic}/page.html` } },
      { name: 'fileRefused', url: `file://${outside}`, options: { [T.kRequestDocumentUrlKey]: `${T.kExtensionScheme}://{basic}/page.html` } },
      { name: 'fileAllowed', url: `file://${outside}`, options: { [T.kRequestDocumentUrlKey]: `${T.kExtensionScheme}://{files}/page.html` } },
    ],
    remove: ['basic'],
  };
  const out = await start(config, plan);
  const { loads, ids } = out;
  const failed = (name, p, error) =>
    `${T.kLoadFailedPrefix}${p}${T.kLoadFailedSeparator}${error}`;

  // Rejections, each with its text; a relative path before the session's kind.
  const rejections = {
    relativeMemory: T.kRelativeExtensionPathError,
    memory: T.kInMemoryExtensionError,
    missing: T.kFolderNotFoundPrefix + path.join(scratch, 'none'),
    file: T.kFolderNotFoundPrefix + path.join(basic, 'manifest.json'),
    wrongType: failed('wrongType', fixturePath('wrong_type'),
      util.format(T.kWrongTypeErrorFormat, 'background.persistent', 'boolean')),
    // Escapes: the load fails naming the key and the path.
    dotDot: failed('dotDot', fixturePath('escape_dotdot'),
      util.format(T.kPathOutsideErrorFormat, 'content_scripts[0].js[0]', '../x.js')),
    absolute: failed('absolute', fixturePath('escape_absolute'),
      util.format(T.kPathOutsideErrorFormat, 'background.scripts[1]', '/etc/passwd')),
    linkOut: failed('linkOut', linkOut,
      util.format(T.kPathOutsideErrorFormat, 'content_scripts[0].css[0]', 'style.css')),
  };
  for (const [name, text] of Object.entries(rejections)) {
    assert.strictEqual(loads[name].error, text, name);
    assert.strictEqual(loads[name].errorType, 'Error', name);
    assert.deepStrictEqual(loads[name].warnings, [], name);
  }
  assert.ok(loads.badJson.error.startsWith(
    failed('badJson', fixturePath('bad_json'), T.kManifestNotJsonPrefix)), loads.badJson.error);

  // Unknown keys only: resolved, logged, no process warning.
  assert.ok(loads.unknownKey.info);
  assert.deepStrictEqual(loads.unknownKey.warnings, []);
  assert.match(out.stderr, new RegExp(util.format(T.kUnknownKeyWarningFormat, 'toolbar_colour')));
  // Another warning: one process warning of its type, the unknown key left out.
  assert.ok(loads.badPermission.info);
  assert.deepStrictEqual(loads.badPermission.warnings, [{
    type: T.kExtensionWarningType,
    message: `${T.kLoadWarningsPrefix}${fixturePath('bad_permission')}${T.kLoadWarningsHeaderEnd}` +
      `${T.kLoadWarningIndent}${util.format(T.kUnknownPermissionWarningFormat, 'teleport')}\n`,
  }]);

  // The description: its keys in order, the localised name, the id of the path.
  const info = loads.basic.info;
  assert.deepStrictEqual(loads.basic.keys, [T.kExtensionIdKey, T.kExtensionNameKey, T.kExtensionPathKey,
    T.kExtensionUrlKey, T.kExtensionVersionKey, T.kExtensionManifestKey]);
  assert.strictEqual(info[T.kExtensionIdKey], idOf(basic));
  assert.strictEqual(info[T.kExtensionNameKey], 'Basic Fixture');
  assert.strictEqual(info[T.kExtensionManifestKey].description, 'A small extension for the tests.');
  assert.strictEqual(info[T.kExtensionPathKey], basic);
  assert.strictEqual(info[T.kExtensionUrlKey], `${T.kExtensionScheme}://${idOf(basic)}/`);
  assert.strictEqual(info[T.kExtensionVersionKey], '1.2.3');

  // Loaded, then ready, for each; the removed one unloaded at the end.
  const loadedIds = [ids.unknownKey, ids.badPermission, ids.basic, ids.files];
  for (const id of loadedIds) {
    const names = out.events.filter((e) => e[1] === id).map((e) => e[0]);
    const expected = [T.kExtensionLoadedEvent, T.kExtensionReadyEvent];
    if (id === ids.basic) expected.push(T.kExtensionUnloadedEvent);
    assert.deepStrictEqual(names, expected, id);
  }
  assert.deepStrictEqual(out.events.find((e) => e[1] === ids.basic)[2], loads.basic.keys);
  // The built-in component is never listed; the in-memory session has none.
  assert.deepStrictEqual(out.listed.sort(), [...loadedIds].sort());
  assert.deepStrictEqual(out.memoryListed, []);
  assert.strictEqual(out.removed.basic, null);

  // The scheme: the folder's files, links followed only inside it.
  const r = out.requests;
  assert.deepStrictEqual([r.page.error, r.page.mime], [0, 'text/html']);
  assert.match(r.page.body, /Basic page/);
  assert.deepStrictEqual([r.linkInside.error, r.linkInside.body], [0, 'private text\n']);
  for (const name of ['linkOutside', 'climb']) assert.deepStrictEqual([r[name].error, r[name].body], [-10, ''], name);
  assert.strictEqual(r.missingFile.error, -6);
  // The built-in viewer serves its page, though it is never listed.
  assert.deepStrictEqual([r.viewer.error, r.viewer.mime], [0, 'text/html']);
  assert.notStrictEqual(r.unknownId.error, 0);
  // Other origins: only what the extension shares with them.
  assert.deepStrictEqual([r.accessible.error, r.accessible.body], [0, 'shared text\n']);
  assert.notStrictEqual(r.notListed.error, 0);
  assert.notStrictEqual(r.otherOrigin.error, 0);
  assert.strictEqual(r.ownPage.error, 0);
  // File URLs from an extension's page only with the file-access option.
  assert.notStrictEqual(r.fileRefused.error, 0);
  assert.deepStrictEqual([r.fileAllowed.error, r.fileAllowed.body], [0, 'secret']);

  // On disk: the reserved folder kept, the install record a decimal string,
  // the removed extension's record gone.
  assert.strictEqual(fs.readFileSync(path.join(basic, T.kReservedFolderName, 'keep.txt'), 'utf8'), 'mine');
  const settings = JSON.parse(fs.readFileSync(preferencesOf(config), 'utf8'))[T.kExtensionSettingsPreference];
  assert.match(settings[ids.unknownKey][T.kInstallTimeKey], /^\d+$/);
  assert.strictEqual(settings[ids.basic], undefined);
});

test('extensions: the id is the same after a restart; a disabled one is found and listed, never loaded', async () => {
  const config = tempDir();
  const basic = copyOf('basic', fs.realpathSync(tempDir()));
  const plan = { loads: [{ name: 'basic', path: basic }] };
  const first = await start(config, plan);
  const id = first.ids.basic;
  assert.strictEqual(id, idOf(basic));

  const file = preferencesOf(config);
  const prefs = JSON.parse(fs.readFileSync(file, 'utf8'));
  prefs[T.kExtensionSettingsPreference][id][T.kStateKey] = 0;
  prefs[T.kExtensionSettingsPreference][id][T.kDisableReasonsKey] = 1;
  fs.writeFileSync(file, JSON.stringify(prefs));

  const second = await start(config, plan);
  assert.strictEqual(second.ids.basic, id);
  assert.deepStrictEqual(second.events.filter((e) => e[1] === id), []);
  assert.strictEqual(second.found.basic, true);
  assert.deepStrictEqual(second.listed, [id]);
});

test('extensions: a reload adds the extension again; its errors and warnings are process warnings', async () => {
  const config = tempDir();
  const scratch = fs.realpathSync(tempDir());
  const same = copyOf('unknown_key', path.join(scratch, 'same'));
  const warned = copyOf('unknown_key', path.join(scratch, 'warned'));
  const broken = copyOf('unknown_key', path.join(scratch, 'broken'));
  const manifest = (extra) => JSON.stringify({ manifest_version: 2, name: 'Reloaded', version: '2', ...extra });
  const out = await start(config, {
    loads: [{ name: 'same', path: same }, { name: 'warned', path: warned }, { name: 'broken', path: broken }],
    reloads: [
      { name: 'same' },
      { name: 'warned', manifest: manifest({ permissions: ['teleport'] }) },
      { name: 'broken', manifest: '{"manifest_version": ' },
    ],
  });
  const { reloads } = out;
  const again = [T.kExtensionUnloadedEvent, T.kExtensionLoadedEvent, T.kExtensionReadyEvent];
  assert.deepStrictEqual(reloads.same, { warnings: [], events: again, found: true });
  assert.deepStrictEqual(reloads.warned.events, again);
  assert.deepStrictEqual(reloads.warned.warnings, [{
    type: T.kExtensionWarningType,
    message: `${T.kLoadWarningsPrefix}${warned}${T.kLoadWarningsHeaderEnd}` +
      `${T.kLoadWarningIndent}${util.format(T.kUnknownPermissionWarningFormat, 'teleport')}\n`,
  }]);
  // A failed reload leaves the extension unloaded, and says so.
  assert.deepStrictEqual(reloads.broken.events, [T.kExtensionUnloadedEvent]);
  assert.strictEqual(reloads.broken.found, false);
  assert.strictEqual(reloads.broken.warnings.length, 1);
  assert.strictEqual(reloads.broken.warnings[0].type, T.kExtensionWarningType);
  assert.ok(reloads.broken.warnings[0].message.startsWith(
    `${T.kLoadFailedPrefix}${broken}${T.kLoadFailedSeparator}${T.kManifestNotJsonPrefix}`), reloads.broken.warnings[0].message);
  assert.match(out.stderr, new RegExp(`${T.kLoadFailedPrefix}${broken}`));
});

test('extensions: an extension\'s page reads its own files, and file URLs only with file access', async () => {
  const config = tempDir();
  const scratch = fs.realpathSync(tempDir());
  const plain = copyOf('basic', path.join(scratch, 'plain'));
  const granted = copyOf('basic', path.join(scratch, 'granted'));
  const outside = path.join(scratch, 'outside.txt');
  fs.writeFileSync(outside, 'on disk');
  const read = (url) => `fetch(${JSON.stringify(url)}).then((r) => r.text())`;
  const out = await start(config, {
    loads: [{ name: 'plain', path: plain }, { name: 'granted', path: granted, options: { [T.kAllowFileAccessOption]: true } }],
    pages: [
      { name: 'own', url: `${T.kExtensionScheme}://{plain}/page.html`, script: `document.title + ' ' + location.href` },
      { name: 'ownFile', url: `${T.kExtensionScheme}://{plain}/page.html`, script: read('shared/note.txt') },
      { name: 'fileRefused', url: `${T.kExtensionScheme}://{plain}/page.html`, script: read(`file://${outside}`) },
      { name: 'fileAllowed', url: `${T.kExtensionScheme}://{granted}/page.html`, script: read(`file://${outside}`) },
    ],
  });
  const { pages, ids } = out;
  assert.strictEqual(pages.own.result, `Basic page ${T.kExtensionScheme}://${ids.plain}/page.html`);
  assert.strictEqual(pages.ownFile.result, 'shared text\n');
  assert.ok(pages.fileRefused.error, JSON.stringify(pages.fileRefused));
  assert.strictEqual(pages.fileAllowed.result, 'on disk');
});

test('extensions: a web page loads only what an extension shares with its origin', async () => {
  const server = await startServer({ routes: { '/page': html('<title>web</title>') } });
  try {
    const config = tempDir();
    const folder = path.join(fs.realpathSync(tempDir()), 'shares');
    fs.mkdirSync(path.join(folder, 'shared'), { recursive: true });
    fs.writeFileSync(path.join(folder, 'manifest.json'), JSON.stringify({
      manifest_version: 3, name: 'Shares', version: '1',
      web_accessible_resources: [
        { resources: ['shared/*'], matches: ['http://127.0.0.1/*'] },
        { resources: ['elsewhere.js'], matches: ['https://other.example/*'] },
      ],
    }));
    const script = (name) => `globalThis.loaded = (globalThis.loaded || []).concat('${name}');`;
    fs.writeFileSync(path.join(folder, 'shared', 'a.js'), script('shared'));
    fs.writeFileSync(path.join(folder, 'private.js'), script('private'));
    fs.writeFileSync(path.join(folder, 'elsewhere.js'), script('elsewhere'));
    // Each file as a classic script: loaded, or its error event.
    const load = (file) => `new Promise((resolve) => { const s = document.createElement('script');
      s.src = '${T.kExtensionScheme}://{shares}/${file}'; s.onload = () => resolve('loaded');
      s.onerror = () => resolve('refused'); document.head.appendChild(s); })`;
    const out = await start(config, {
      loads: [{ name: 'shares', path: folder }],
      pages: ['shared/a.js', 'private.js', 'elsewhere.js', 'shared/../private.js'].map((file) =>
        ({ name: file, url: `${server.url}/page`, script: load(file) })),
    });
    assert.deepStrictEqual(Object.fromEntries(Object.entries(out.pages).map(([k, v]) => [k, v.result])), {
      'shared/a.js': 'loaded', 'private.js': 'refused', 'elsewhere.js': 'refused', 'shared/../private.js': 'refused',
    });
    // A web page's own navigation to the extension: only to what it shares.
    const navigations = (await start(config, {
      loads: [{ name: 'shares', path: folder }],
      navigations: ['shared/a.js', 'private.js', 'elsewhere.js'].map((file) =>
        ({ name: file, url: `${server.url}/page`, target: `${T.kExtensionScheme}://{shares}/${file}` })),
    })).navigations;
    const id = idOf(folder);
    assert.deepStrictEqual(navigations, {
      'shared/a.js': { url: `${T.kExtensionScheme}://${id}/shared/a.js`, failed: 0 },
      'private.js': { url: `${T.kExtensionScheme}://${id}/private.js`, failed: -20 },
      'elsewhere.js': { url: `${T.kExtensionScheme}://${id}/elsewhere.js`, failed: -20 },
    });
  } finally {
    await server.close();
  }
});
