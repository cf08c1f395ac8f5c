'use strict';
// The application's registrations with the system on the real executable:
// the default protocol client and login items in the registry stand-in,
// mirrored to desktop files (a handler entry and the mimeapps.list
// default; an autostart entry), and the desktop's own handlers answering
// for schemes the registry lacks. XDG_* and HOME point at temporary
// folders that hold fixture desktop entries.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run, scratchFolders } = require('./harness');
const { png } = require('./image_files');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const folders = scratchFolders('brivanel-registrations-');
const realExe = fs.realpathSync(exe);
const defaultId = T.kAppUserModelIdTemplate.replace('$1', T.kProductName);
const userMimeApps = '# the user\'s own\n[Added Associations]\ntext/plain=ed.desktop;\n\n' +
  '[Default Applications]\nx-scheme-handler/fixture=fixture-handler.desktop;\n' +
  'x-scheme-handler/themed=themed.desktop;\nx-scheme-handler/nameless=nameless.desktop;\n' +
  'x-scheme-handler/broken=broken.desktop;\nx-scheme-handler/unthemed=unthemed.desktop;\n';

function setUp() {
  const root = folders();
  const config = path.join(root, 'config');
  const data = path.join(root, 'data');
  const apps = path.join(data, 'applications');
  const bin = path.join(root, 'bin');
  for (const d of [config, apps, bin]) fs.mkdirSync(d, { recursive: true });
  fs.writeFileSync(path.join(bin, 'fixture-tool'), '#!/bin/sh\n', { mode: 0o755 });
  const icon = path.join(root, 'icon.png');
  fs.writeFileSync(icon, png(3, 2, () => [10, 20, 30, 255]));
  fs.writeFileSync(path.join(root, 'broken.png'), 'not an image');
  const entry = (lines) => `[Desktop Entry]\nType=Application\n${lines.join('\n')}\n`;
  fs.writeFileSync(path.join(apps, 'fixture-handler.desktop'),
    entry(['Name=Fixture Handler', 'Name[de]=Vorlage', 'Exec=fixture-tool --open %u', `Icon=${icon}`]));
  fs.writeFileSync(path.join(apps, 'themed.desktop'),
    entry(['Name=Themed', 'Exec="/usr/bin/themed app" %u', 'Icon=accessories-text-editor']));
  fs.writeFileSync(path.join(apps, 'nameless.desktop'), entry(['Exec=/usr/bin/nameless %u']));
  fs.writeFileSync(path.join(apps, 'unthemed.desktop'),
    entry(['Name=Unthemed', 'Exec=fixture-tool %u', 'Icon=no-such-icon']));
  // The desktop's icon theme: the fallback theme with one application icon.
  const hicolor = path.join(data, 'icons', 'hicolor');
  fs.mkdirSync(path.join(hicolor, '48x48', 'apps'), { recursive: true });
  fs.writeFileSync(path.join(hicolor, 'index.theme'),
    '[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\nContext=Applications\n');
  fs.writeFileSync(path.join(hicolor, '48x48', 'apps', 'accessories-text-editor.png'),
    png(48, 48, () => [200, 0, 0, 255]));
  fs.writeFileSync(path.join(apps, 'broken.desktop'),
    entry(['Name=Broken', 'Exec=/usr/bin/broken', `Icon=${path.join(root, 'broken.png')}`]));
  fs.writeFileSync(path.join(config, 'mimeapps.list'), userMimeApps);
  const none = path.join(root, 'none');
  const env = {
    HOME: root, XDG_CONFIG_HOME: config, XDG_DATA_HOME: data, XDG_DATA_DIRS: none,
    XDG_CONFIG_DIRS: none, PATH: `${bin}:/usr/bin:/bin`,
  };
  return { root, config, data, apps, bin, icon, env };
}

const app = (s, scenario, more = []) =>
  run([fixture('sysreg_app'), texts, scenario, ...more], { env: s.env }).then(reportOf);
const read = (file) => (fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : null);
const entryId = (id, scheme) => `${id}-${scheme}.desktop`;

test('the default protocol client: scheme checks, layout, quoting, the desktop mirror and queries', async () => {
  const s = setUp();
  const out = await app(s, 'protocol');

  // Not a scheme: false everywhere, not one key made.
  for (const r of out.refused) assert.deepStrictEqual(r, [false, false, false]);
  assert.ok(out.classesAfterRefused === null || out.classesAfterRefused.length === 0,
    JSON.stringify(out.classesAfterRefused));

  // The layout and the command of a plain registration.
  assert.deepStrictEqual(out.plain, {
    set: true, is: true, isWithPath: true,
    protocolValues: [
      { name: T.kUrlProtocolValueName, type: 1, data: '' },
      { name: '', type: 1, data: `${T.kProtocolDescriptionPrefix}myapp` },
    ],
    command: `"${realExe}" ${T.kLaunchCommandUrlArgument}`,
  });
  // Arguments are quoted by the command-line rules; the same path and
  // list are needed to be recognised; an empty list is no list.
  assert.deepStrictEqual(out.withArgs, {
    set: true, isBare: false, isSame: true,
    command: '"/opt/my app/run" "--flag" "a \\"b\\"" "$(touch x)" "back\\\\" "%1"',
  });
  assert.deepStrictEqual(out.emptyList, { set: true, isBare: true, command: `"${realExe}" "%1"` });
  assert.strictEqual(out.quoteInProgram, false);
  assert.strictEqual(out.nulArgument, false);
  assert.deepStrictEqual(out.long, { name: '', info: { error: T.kProtocolNoApplicationError } });

  // Names: our registration (the program's file name), the desktop's
  // handlers, nothing for a key without the marker, an unknown scheme or
  // no URL at all.
  assert.deepStrictEqual(out.names, [path.basename(realExe), path.basename(realExe),
    'Fixture Handler', 'Themed', '', '']);
  assert.deepStrictEqual(out.noMarker, { name: '', info: { error: T.kProtocolNoApplicationError } });
  const keys = [T.kApplicationInfoIconKey, T.kApplicationInfoNameKey, T.kApplicationInfoPathKey].sort();
  for (const i of [out.info.ours, out.info.fixture, out.info.themed, out.info.unthemed])
    assert.deepStrictEqual(i.keys, keys);
  // Our registration: the program file's icon, at the large size.
  assert.deepStrictEqual([out.info.ours.name, out.info.ours.path, out.info.ours.iconSize],
    [path.basename(realExe), realExe, { width: 48, height: 48 }]);
  // The fixture handler: its Name, its program found on PATH, its icon.
  assert.deepStrictEqual([out.info.fixture.name, out.info.fixture.path, out.info.fixture.iconSize],
    ['Fixture Handler', path.join(s.bin, 'fixture-tool'), { width: 3, height: 2 }]);
  // A theme icon name is the theme's icon; one the theme lacks gives the
  // program's.
  assert.deepStrictEqual([out.info.themed.name, out.info.themed.path, out.info.themed.iconSize],
    ['Themed', '/usr/bin/themed app', { width: 48, height: 48 }]);
  assert.deepStrictEqual([out.info.unthemed.path, out.info.unthemed.iconSize],
    [path.join(s.bin, 'fixture-tool'), { width: 48, height: 48 }]);
  assert.deepStrictEqual(out.info.nameless, { error: T.kProtocolNoApplicationNameError });
  assert.deepStrictEqual(out.info.brokenIcon, { error: T.kFileIconNotFoundError });
  assert.deepStrictEqual(out.info.nothing, { error: T.kProtocolNoApplicationError });
  assert.strictEqual(T.kProtocolNoApplicationError.length, 43);
  assert.strictEqual(T.kProtocolNoApplicationNameError.length, 38);

  // Removal leaves others' registrations, and keys that hold more.
  assert.deepStrictEqual(out.other, { remove: true, command: '"/usr/bin/other" "%1"' });
  assert.strictEqual(out.never, true);
  assert.deepStrictEqual(out.withArgsOtherRemove, { remove: true, command: out.withArgs.command });
  assert.deepStrictEqual(out.withArgsRemove, { remove: true, key: null });
  assert.deepStrictEqual(out.extra, { remove: true, values: [{ name: 'Keep', type: 1, data: 'me' }],
    subKeys: [] });

  // The desktop mirror: a handler entry per registration of ours, quoted
  // for the Desktop Entry rules, and the user's default, other lines kept.
  const myapp = read(path.join(s.apps, entryId(defaultId, 'myapp')));
  assert.match(myapp, /^MimeType=x-scheme-handler\/myapp;$/m);
  assert.match(myapp, new RegExp(`^Exec="${realExe.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&')}" %u$`, 'm'));
  const emptyList = read(path.join(s.apps, entryId(defaultId, 'emptylist')));
  assert.ok(emptyList.includes('MimeType=x-scheme-handler/emptylist;'));
  // The arguments' entry went with its registration; the file would have held
  // Exec="/opt/my app/run" "--flag" "a \\"b\\"" "\\$(touch x)" "back\\\\\\\\" %u.
  assert.strictEqual(read(path.join(s.apps, entryId(defaultId, 'withargs'))), null);
  const mime = read(path.join(s.config, 'mimeapps.list'));
  assert.ok(mime.startsWith(userMimeApps), mime);
  assert.match(mime, new RegExp(`^x-scheme-handler/myapp=${entryId(defaultId, 'myapp')};$`, 'm'));
  assert.ok(!mime.includes('withargs'), mime);
  assert.ok(!mime.includes('x-scheme-handler/other'), mime);
  // Nothing of the refused texts became a file.
  assert.deepStrictEqual(fs.readdirSync(s.apps).filter((f) => f.startsWith(defaultId)).sort(),
    [entryId(defaultId, 'emptylist'), entryId(defaultId, 'myapp')]);

  // The registry file is ours, whole JSON, in the user-data folder; a
  // second run reads it and removes the registration and its mirror.
  assert.ok(out.registryFile.startsWith(s.config), out.registryFile);
  JSON.parse(fs.readFileSync(out.registryFile, 'utf8'));
  const again = await app(s, 'remove');
  assert.deepStrictEqual([again.isAfterRestart, again.remove, again.isAfter], [true, true, false]);
  assert.ok(!again.key.some((k) => k.toLowerCase() === 'myapp'), JSON.stringify(again.key));
  assert.strictEqual(read(path.join(s.apps, entryId(defaultId, 'myapp'))), null);
  const after = read(path.join(s.config, 'mimeapps.list'));
  assert.ok(after.startsWith(userMimeApps) && !after.includes('x-scheme-handler/myapp'), after);
});

test('a fixture handler written with Desktop Entry escapes reads back as written', async () => {
  const s = setUp();
  // Written the way our mirror writes arguments: quoted, `$` and `\` escaped.
  fs.writeFileSync(path.join(s.apps, 'fixture-handler.desktop'),
    `[Desktop Entry]\nName=Spaced \\s Name\nExec="/opt/odd \\\\$dir/tool" --x %U\nIcon=${s.icon}\n`);
  const out = await app(s, 'protocol');
  assert.strictEqual(out.names[2], 'Spaced   Name');
  assert.strictEqual(out.info.fixture.path, '/opt/odd $dir/tool');
});

test('login items: the run value, approval states, listing rules and the autostart file', async () => {
  const s = setUp();
  const out = await app(s, 'login');
  const autostart = path.join(s.config, 'autostart', `${defaultId}.desktop`);
  const flags = { [T.kOpenAsHiddenKey]: false, [T.kRestoreStateKey]: false,
    [T.kWasOpenedAtLoginKey]: false, [T.kWasOpenedAsHiddenKey]: false };
  const item = (name, p, args, enabled = true, scope = T.kUserScope) =>
    ({ [T.kNameKey]: name, [T.kPathKey]: p, [T.kArgsKey]: args, [T.kScopeKey]: scope, [T.kEnabledKey]: enabled });

  assert.deepStrictEqual(out.initial, { [T.kLaunchItemsKey]: [], [T.kExecutableWillLaunchAtLoginKey]: false,
    [T.kOpenAtLoginKey]: false, ...flags });
  // On: the value named by the user model id holds the quoted program.
  assert.deepStrictEqual(out.on.run, [{ name: defaultId, type: 1, data: `"${realExe}"` }]);
  assert.deepStrictEqual(out.on.get, { [T.kLaunchItemsKey]: [item(defaultId, realExe, [])],
    [T.kExecutableWillLaunchAtLoginKey]: true, [T.kOpenAtLoginKey]: true, ...flags });
  // Off: twelve bytes beginning with 3; the entry is listed as disabled.
  const off = [T.kStartupDisabledByte, ...new Array(T.kStartupApprovalValueSize - 1).fill(0)];
  assert.deepStrictEqual(out.off.approval, [{ name: defaultId, type: 3, data: off }]);
  assert.deepStrictEqual(out.off.get[T.kLaunchItemsKey], [item(defaultId, realExe, [], false)]);
  assert.strictEqual(out.off.get[T.kExecutableWillLaunchAtLoginKey], false);
  assert.deepStrictEqual(out.reenabled.approval, []);
  // The autostart mirror: the quoted program, hidden while switched off,
  // gone when the entry is removed.
  assert.match(out.on.autostart, new RegExp(`^Exec="${realExe.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&')}"$`, 'm'));
  assert.ok(!out.on.autostart.includes(T.kAutostartHiddenLine));
  assert.match(out.off.autostart, new RegExp(`^${T.kAutostartHiddenLine}$`, 'm'));
  assert.strictEqual(out.removed.autostart, null);
  // Arguments: quoted in the value; switches and the first "--" not listed;
  // other arguments than the options' are not the application's entry.
  assert.deepStrictEqual(out.withArgs.run[0].data,
    `"${realExe}" "--hidden" "one" "two words" "--" "--literal"`);
  assert.strictEqual(out.withArgs.bare[T.kOpenAtLoginKey], false);
  assert.strictEqual(out.withArgs.same[T.kOpenAtLoginKey], true);
  assert.deepStrictEqual(out.withArgs.bare[T.kLaunchItemsKey],
    [item(defaultId, realExe, ['one', 'two words', '--literal'])]);
  // Off at login: both values gone, nothing written.
  assert.deepStrictEqual([out.removed.run, out.removed.approval], [[], []]);
  assert.strictEqual(out.removed.get[T.kOpenAtLoginKey], false);
  // A custom name is listed, never the application's own entry.
  assert.strictEqual(out.custom[T.kOpenAtLoginKey], false);
  assert.deepStrictEqual(out.custom[T.kLaunchItemsKey], [item('Custom Name', realExe, [])]);

  // Others' entries: approval 2,0 and none enabled, 3 and 2,1 not; a
  // program in other letter case is the same; the machine's entry last,
  // with its own approval.
  assert.deepStrictEqual(out.others[T.kLaunchItemsKey], [
    item('TwoZero', realExe, ['TwoZero']), item('Three', realExe, ['Three'], false),
    item('TwoOne', realExe, ['TwoOne'], false), item('NoApproval', realExe, ['NoApproval']),
    item('Upper', realExe.toUpperCase(), []), item('Machine', realExe, ['m'], false, T.kMachineScope),
  ]);
  assert.strictEqual(out.others[T.kExecutableWillLaunchAtLoginKey], true);
  // The unquoted text earlier versions wrote is still the application's.
  assert.strictEqual(out.legacy[T.kOpenAtLoginKey], true);
  // A path with a space is one program (quoted), and its old unquoted
  // entry is found too.
  assert.deepStrictEqual(out.spaced.run, [{ name: defaultId, type: 1, data: '"/opt/my app/tool" "x"' }]);
  assert.strictEqual(out.spaced.get[T.kOpenAtLoginKey], true);
  assert.deepStrictEqual(out.spaced.get[T.kLaunchItemsKey].map((i) => [i[T.kNameKey], i[T.kArgsKey]]),
    [[defaultId, ['x']], ['LegacySpaced', ['y']]]);
  assert.strictEqual(out.notObjectIsDefault, true);
  assert.deepStrictEqual(out.nulName, [`"${realExe}" TwoZero`]);

  // The autostart mirror holds the last setting of the application's own
  // entry; the custom name's went with it.
  const text = read(autostart);
  assert.match(text, /^Exec="\/opt\/my app\/tool" "x"$/m);
  assert.ok(!text.includes(T.kAutostartHiddenLine), text);
  assert.strictEqual(read(path.join(s.config, 'autostart', 'Custom_Name.desktop')), null);
});

test('a set user model id names the login item and the handler entry', async () => {
  const s = setUp();
  const id = 'Example.Notes/../x';
  const out = await app(s, 'identity', [id]);
  assert.deepStrictEqual(out.run.map((v) => v.name), [id]);
  assert.strictEqual(out.get[T.kOpenAtLoginKey], true);
  // File names are made valid desktop file ids.
  const safe = 'Example.Notes_.._x';
  assert.ok(fs.existsSync(path.join(s.config, 'autostart', `${safe}.desktop`)));
  assert.ok(fs.existsSync(path.join(s.apps, `${safe}-idscheme.desktop`)));
  assert.deepStrictEqual(fs.readdirSync(path.join(s.config, 'autostart')), [`${safe}.desktop`]);
});
