'use strict';
// The application object's Windows functions on the desktop's stand-ins:
// recent documents in the freedesktop recently-used list (under a
// temporary XDG_DATA_HOME, with fixture MIME globs), the about panel as
// the dialog driver sees it, the emoji panel's synthesised keys and the
// version test.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const { png } = require('./image_files');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const app = fixture('app_shell_app');
const defaultId = T.kAppUserModelIdTemplate.replace('$1', T.kProductName);
const execLine = `'${fs.realpathSync(exe)} %u'`;

function runScenario(scenario, parameter, { env = {}, cwd } = {}) {
  return run([app, texts, scenario, JSON.stringify(parameter)], { env, cwd });
}

const unescape = (text) => text.replace(/&(quot|amp|lt|gt|apos|#x?[0-9a-fA-F]+);/g, (_, e) =>
  ({ quot: '"', amp: '&', lt: '<', gt: '>', apos: "'" }[e] ??
    String.fromCodePoint(e[1] === 'x' ? parseInt(e.slice(2), 16) : parseInt(e.slice(1), 10))));
const attr = (attrs, name) => {
  const m = attrs.match(new RegExp(`(?:^|\\s)${name}="([^"]*)"`));
  return m ? unescape(m[1]) : undefined;
};

// The bookmarks of a list, whatever prefixes its namespaces have.
function bookmarks(file) {
  const xml = fs.readFileSync(file, 'utf8');
  return [...xml.matchAll(/<bookmark\s([^>]*)>([\s\S]*?)<\/bookmark>/g)].map(([, attrs, body]) => ({
    href: attr(attrs, 'href'),
    added: attr(attrs, 'added'),
    mime: (body.match(/<[\w-]+:mime-type\s+type="([^"]*)"/) || [])[1],
    apps: Object.fromEntries([...body.matchAll(/<[\w-]+:application\s([^>]*?)\/>/g)].map(([, a]) =>
      [attr(a, 'name'), { count: Number(attr(a, 'count')), exec: attr(a, 'exec') }])),
  }));
}

// The temporary folders' names need no escapes beyond encodeURIComponent's.
const fileUrl = (p) => `file://${p.split('/').map(encodeURIComponent).join('/')}`;

// Another program's list: its own entry, and one for a file we add too.
// Its namespace prefixes are not ours.
function otherProgramsList(shared) {
  const app = (name) => `<b:applications><b:application name="${name}" exec="&apos;other %u&apos;" ` +
    'modified="2026-01-01T00:00:00Z" count="3"/></b:applications>';
  const entry = (href) => `  <bookmark href="${href}" added="2026-01-01T00:00:00Z" ` +
    'modified="2026-01-01T00:00:00Z" visited="2026-01-01T00:00:00Z">\n' +
    '    <info><metadata owner="http://freedesktop.org"><m:mime-type type="text/plain"/>' +
    `${app('Other Editor')}</metadata></info>\n  </bookmark>\n`;
  return '<?xml version="1.0" encoding="UTF-8"?>\n<xbel version="1.0"\n' +
    '      xmlns:b="http://www.freedesktop.org/standards/desktop-bookmarks"\n' +
    '      xmlns:m="http://www.freedesktop.org/standards/shared-mime-info">\n' +
    `${entry('file:///nowhere/other.txt')}${entry(fileUrl(shared))}</xbel>\n`;
}

function desktop() {
  const data = tempDir('brivanel-recent-data-');
  fs.chmodSync(data, 0o700);
  fs.mkdirSync(path.join(data, 'mime'));
  fs.writeFileSync(path.join(data, 'mime', 'globs2'),
    '# fixture globs\n50:text/plain:*.txt\n50:image/png:*.png\n60:text/x-readme:README\n');
  const docs = tempDir('brivanel-recent-docs-');
  const env = { XDG_DATA_HOME: data, XDG_DATA_DIRS: tempDir('brivanel-recent-dirs-') };
  return { data, docs, env, list: path.join(data, 'recently-used.xbel') };
}

test('recent documents are added to the desktop list and cleared, other programs kept', async () => {
  const { data, docs, env, list } = desktop();
  const doc = (name) => {
    const file = path.join(docs, name);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, name);
    return file;
  };
  const a = doc('a.txt');
  const odd = doc('b dir/ü #%.TXT');
  const shared = doc('shared.txt');
  const readme = doc('README');
  const picture = doc('c.png');
  const other = doc('other.bin');
  fs.writeFileSync(list, otherProgramsList(shared));

  const customId = 'Fancy.Notes';
  const r = await runScenario('recent', {
    // A missing file and a relative name (existing in the working folder)
    // are ignored silently.
    files: [a, a, odd, shared, readme, other, path.join(docs, 'missing.txt'), 'a.txt'],
    id: customId,
    later: [picture, a],
  }, { env, cwd: docs });
  const out = reportOf(r);
  assert.match(out.errors.number, /^TypeError: /);
  assert.match(out.errors.none, /^TypeError: /);
  assert.strictEqual(out.errors.nullPath, null);
  assert.match(out.errors.idNumber, /^TypeError: /);

  const byHref = Object.fromEntries(bookmarks(list).map((b) => [b.href, b]));
  assert.deepStrictEqual(Object.keys(byHref).sort(), [
    'file:///nowhere/other.txt', fileUrl(shared), fileUrl(a), fileUrl(odd), fileUrl(readme),
    fileUrl(other), fileUrl(picture)].sort());
  // Percent-escaped: the space, the non-ASCII letter, '#' and '%'.
  assert.ok(byHref[fileUrl(odd)].href.endsWith('/b%20dir/%C3%BC%20%23%25.TXT'), fileUrl(odd));
  const mine = (count) => ({ count, exec: execLine });
  assert.deepStrictEqual(byHref[fileUrl(a)].apps, { [defaultId]: mine(2), [customId]: mine(1) });
  assert.deepStrictEqual(byHref[fileUrl(picture)].apps, { [customId]: mine(1) });
  assert.deepStrictEqual(byHref[fileUrl(shared)].apps,
    { 'Other Editor': { count: 3, exec: "'other %u'" }, [defaultId]: mine(1) });
  // Globs ignore case, a literal name wins; no glob, no type.
  assert.deepStrictEqual(
    [a, odd, readme, picture, other].map((f) => byHref[fileUrl(f)].mime),
    ['text/plain', 'text/plain', 'text/x-readme', 'image/png', undefined]);
  assert.match(byHref[fileUrl(a)].added, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z$/);
  // Replaced whole: no temporary file left beside it; its mode kept.
  assert.deepStrictEqual(fs.readdirSync(data).sort(), ['mime', 'recently-used.xbel']);
  assert.strictEqual(fs.statSync(list).mode & 0o777, 0o644);

  // Clearing drops what this id added, and bookmarks nobody else claims.
  reportOf(await runScenario('clear', {}, { env }));
  const left = Object.fromEntries(bookmarks(list).map((b) => [b.href, b]));
  assert.deepStrictEqual(Object.keys(left).sort(),
    ['file:///nowhere/other.txt', fileUrl(shared), fileUrl(a), fileUrl(picture)].sort());
  assert.deepStrictEqual(left[fileUrl(shared)].apps, { 'Other Editor': { count: 3, exec: "'other %u'" } });
  assert.deepStrictEqual(left[fileUrl(a)].apps, { [customId]: mine(1) });
  assert.deepStrictEqual(left['file:///nowhere/other.txt'], {
    ...byHref['file:///nowhere/other.txt'] });
});

test('a list that does not parse is left exactly as it was', async () => {
  const { docs, env, list } = desktop();
  const file = path.join(docs, 'a.txt');
  fs.writeFileSync(file, 'a');
  for (const broken of ['<?xml version="1.0"?>\n<xbel><bookmark href="x">', '<notxbel/>\n']) {
    fs.writeFileSync(list, broken);
    for (const scenario of ['recent', 'clear']) {
      reportOf(await runScenario(scenario, { files: [file], id: 'Some.Id', later: [file] }, { env }));
      assert.strictEqual(fs.readFileSync(list, 'utf8'), broken, scenario);
    }
  }
  // No list yet (nor its folder): one is made, the user's alone.
  fs.rmSync(env.XDG_DATA_HOME, { recursive: true });
  reportOf(await runScenario('recent', { files: [file], id: 'Some.Id', later: [] }, { env }));
  assert.deepStrictEqual(bookmarks(list).map((b) => b.href), [fileUrl(file)]);
  assert.strictEqual(fs.statSync(list).mode & 0o777, 0o600);
  // An id XML cannot hold would make the list unreadable: nothing is added.
  const before = fs.readFileSync(list, 'utf8');
  reportOf(await runScenario('recent', { files: [], id: 'Bad\u0001Id', later: [file] }, { env }));
  assert.strictEqual(fs.readFileSync(list, 'utf8'), before);
});

test('the about panel shows the executable\'s lines, overridden and extended by the options', async () => {
  const dir = tempDir('brivanel-about-');
  const icon = path.join(dir, 'icon.png');
  fs.writeFileSync(icon, png(16, 16, () => [0, 128, 255, 255]));
  const line = (text) => `${text}${T.kAboutLineEnd}`;
  const name = line(T.kProductName);
  const version = line(T.kRuntimeVersion);
  const K = {
    name: T.kAboutApplicationNameKey, version: T.kAboutApplicationVersionKey,
    copyright: T.kAboutCopyrightKey, credits: T.kAboutCreditsKey, icon: T.kAboutIconPathKey,
  };
  const cases = [
    [null, name + version, false],
    [{ [K.credits]: 'With thanks' }, name + version + line('With thanks'), false],
    // Replaced whole: the credits above are gone; a non-string is skipped.
    [{ [K.credits]: 'C', [K.copyright]: 5, [K.version]: '2.0', [K.name]: 'Fancy Notes' },
      line('Fancy Notes') + line('2.0') + line('C'), false],
    [{ [K.copyright]: '(c) Us', [K.icon]: icon }, name + version + line('(c) Us'), true],
    [{ [K.icon]: path.join(dir, 'missing.png'), extra: 'x' }, name + version, false],
    [{}, name + version, false],
  ];
  const out = reportOf(await runScenario('about', { cases: cases.map(([o]) => o) }));
  assert.match(out.notObject, /^TypeError: /);
  assert.strictEqual(out.records.length, cases.length);
  out.records.forEach((record, i) => {
    const [options, content, customIcon] = cases[i];
    const label = JSON.stringify(options);
    assert.strictEqual(record.content, content, label);
    assert.strictEqual(record.customIcon, customIcon, label);
    assert.strictEqual(record.returned, true, label);
    assert.strictEqual(record.hasOwner, false, label);
    assert.strictEqual(record.buttons, 0, label);
  });
  // The information box's own icon wherever no image is shown.
  assert.strictEqual(new Set(out.records.filter((r) => !r.customIcon).map((r) => r.icon)).size, 1);
});

test('the emoji panel sends its shortcut; the version test follows the system', async () => {
  const out = reportOf(await runScenario('system',
    { versions: ['6.1.7601', '10.0.17134', '10.0.16299', '10.0.26100'] }));
  assert.strictEqual(out.returned, undefined);
  const key = (code, flags) => ({ [T.kAppInputTypeKey]: 1, [T.kAppInputKeyKey]: code,
    [T.kAppInputFlagsKey]: flags });
  assert.deepStrictEqual(out.inputs, [key(91, 0), key(190, 0), key(91, 2), key(190, 2)]);
  // The stand-in's default system, then each version given.
  assert.deepStrictEqual(out.above, [true, false, true, false, true]);
  assert.match(out.badVersion, /^TypeError: /);
});
