'use strict';
// The application object's file icons on the real executable, with the
// desktop's data folders pointed at fixtures made here: a MIME glob list,
// a hicolor icon theme whose PNGs differ in size and colour, and a chosen
// theme that inherits from another.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run, scratchFolders } = require('./harness');
const { png } = require('./image_files');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const folders = scratchFolders('brivanel-icons-');

const RED = [255, 0, 0, 255];
const GREEN = [0, 255, 0, 255];
const BLUE = [0, 0, 255, 255];
const YELLOW = [255, 255, 0, 255];
const MAGENTA = [255, 0, 255, 255];
const CYAN = [0, 255, 255, 255];
const GREY = [128, 128, 128, 255];
const ORANGE = [255, 128, 0, 255];
// Our own icons: white paper, an amber folder; their corners are clear.
const PAPER = [255, 255, 255, 255];
const FOLDER = [242, 184, 75, 255];
const CLEAR = [0, 0, 0, 0];

function write(file, data) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, data);
}

const solid = (side, colour) => png(side, side, () => colour);

// A theme folder: index.theme with the given size folders, and icons as
// [subdir, name, side, colour].
function theme(folder, { inherits, dirs, icons }) {
  const groups = dirs.map(([dir, keys]) => `[${dir}]\n${Object.entries(keys).map(([k, v]) => `${k}=${v}`).join('\n')}\n`);
  write(path.join(folder, 'index.theme'), [
    '[Icon Theme]', 'Name=Fixture', 'Name[de]=Vorlage', inherits ? `Inherits=${inherits}` : '',
    `Directories=${dirs.map(([d]) => d).join(',')}`, '', ...groups].join('\n'));
  for (const [dir, name, side, colour] of icons) write(path.join(folder, dir, `${name}.png`), solid(side, colour));
}

const sizes = (type, size, extra = {}) => ({ Size: size, Type: type, Context: 'MimeTypes', ...extra });

function setUp({ icons = true, chosenTheme = false } = {}) {
  const root = folders();
  const data = path.join(root, 'data');
  const home = path.join(root, 'home');
  const work = path.join(root, 'work');
  fs.mkdirSync(work);
  write(path.join(data, 'mime', 'globs2'), [
    '# weight:type:glob[:flags]',
    '50:text/plain:*.txt',
    '50:text/x-readme:README:cs',
    '50:application/x-thing:*.thing',
    '',
  ].join('\n'));
  write(path.join(data, 'mime', 'generic-icons'), 'application/x-thing:package-x-generic\n');
  if (icons) {
    theme(path.join(data, 'icons', 'hicolor'), {
      dirs: [
        ['16x16/mimetypes', sizes('Fixed', 16)],
        ['32x32/mimetypes', sizes('Threshold', 32)],
        ['48x48/mimetypes', sizes('Fixed', 48)],
        ['32x32/places', sizes('Fixed', 32, { Context: 'Places' })],
        ['scalable/mimetypes', sizes('Scalable', 64, { MinSize: 8, MaxSize: 512 })],
      ],
      icons: [
        ['16x16/mimetypes', 'text-plain', 16, RED],
        ['32x32/mimetypes', 'text-plain', 32, GREEN],
        ['48x48/mimetypes', 'text-plain', 48, BLUE],
        ['48x48/mimetypes', 'package-x-generic', 48, MAGENTA],
        ['32x32/mimetypes', 'text-x-generic', 32, CYAN],
        ['32x32/places', 'folder', 32, YELLOW],
      ],
    });
    // Only as SVG: not an icon for us.
    write(path.join(data, 'icons', 'hicolor', 'scalable', 'mimetypes', 'application-octet-stream.svg'), '<svg/>');
  }
  const env = { HOME: home, XDG_DATA_DIRS: data, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config') };
  if (chosenTheme) {
    write(path.join(env.XDG_CONFIG_HOME, 'gtk-3.0', 'settings.ini'), '[Settings]\ngtk-icon-theme-name=Mine\n');
    theme(path.join(env.XDG_DATA_HOME, 'icons', 'Mine'), {
      inherits: 'Parent,Mine',
      dirs: [['32x32/mimetypes', sizes('Fixed', 32)]],
      icons: [['32x32/mimetypes', 'text-plain', 32, GREY]],
    });
    theme(path.join(data, 'icons', 'Parent'), {
      inherits: 'Mine',
      dirs: [['places/32', sizes('Fixed', 32, { Context: 'Places' })]],
      icons: [['places/32', 'folder', 32, ORANGE]],
    });
  }
  for (const f of ['a.txt', 'B.TXT', 'x.thing', 'README', 'readme', 'unknown.xyz']) fs.writeFileSync(path.join(work, f), 'x');
  fs.mkdirSync(path.join(work, 'folder'));
  return { env, work };
}

async function icons(s, requests) {
  const r = await run([fixture('file_icon_app'), texts, JSON.stringify(requests)], { env: s.env });
  return reportOf(r);
}

// Colours survive scaling within a step or two.
function assertIcon(got, side, colour, label, corner) {
  assert.ok(!got.error, `${label}: ${got.error}`);
  assert.deepStrictEqual([got.width, got.height, got.scales], [side, side, [1]], label);
  for (const [name, want, have] of [['center', colour, got.center], ['corner', corner ?? colour, got.corner]])
    assert.ok(want.every((c, i) => Math.abs(c - have[i]) <= 2), `${label} ${name}: ${have} vs ${want}`);
}

test('file icons: sizes by option, types by name, folders, missing paths', async () => {
  const s = setUp();
  const p = (f) => path.join(s.work, f);
  const small = { [T.kFileIconSizeOption]: T.kFileIconSizeSmall };
  const large = { [T.kFileIconSizeOption]: T.kFileIconSizeLarge };
  const cases = [
    [[p('a.txt'), small], 16, RED, 'small'],
    [[p('a.txt')], 32, GREEN, 'no options: normal'],
    [[p('a.txt'), large], 48, BLUE, 'large'],
    [[p('a.txt'), { [T.kFileIconSizeOption]: T.kFileIconSizeSmall.toUpperCase() }], 32, GREEN, 'upper case: normal'],
    [[p('a.txt'), { [T.kFileIconSizeOption]: 5 }], 32, GREEN, 'not a text: normal'],
    [[p('a.txt'), 'small'], 32, GREEN, 'options not an object: normal'],
    [[p('B.TXT'), small], 16, RED, 'globs ignore case'],
    [[p('folder')], 32, YELLOW, 'a folder'],
    [[p('folder'), small], 16, YELLOW, 'a folder, scaled from the closest size'],
    [[p('x.thing')], 32, MAGENTA, 'the generic icon the database names, scaled'],
    [[p('README')], 32, CYAN, 'a case-sensitive literal name, its media generic icon'],
    [[p('readme')], 32, PAPER, 'no glob, no themed icon: ours', CLEAR],
    [[p('unknown.xyz'), large], 48, PAPER, 'an SVG-only icon is not used', CLEAR],
  ];
  const requests = [...cases.map((c) => c[0]), [p('missing.txt')], [path.join(p('a.txt'), 'below')]];
  const out = await icons(s, requests);
  cases.forEach(([, side, colour, label, corner], i) => {
    assertIcon(out.icons[i], side, colour, label, corner);
    assert.deepStrictEqual(out.together[i], out.icons[i], `${label}: again`);
  });
  assert.deepStrictEqual(out.icons.slice(cases.length), [{ error: T.kFileIconNotFoundError }, { error: T.kFileIconNotFoundError }]);
  assert.match(out.noPath, /^TypeError: /);
  assert.match(out.numberPath, /^TypeError: /);
  assert.strictEqual(out.isPromise, true);
});

test('file icons: no icon theme gives our own file and folder icons', async () => {
  const s = setUp({ icons: false });
  const out = await icons(s, [[path.join(s.work, 'a.txt')], [path.join(s.work, 'folder'),
    { [T.kFileIconSizeOption]: T.kFileIconSizeLarge }]]);
  assertIcon(out.icons[0], 32, PAPER, 'file', CLEAR);
  assertIcon(out.icons[1], 48, FOLDER, 'folder', CLEAR);
});

test('file icons: the chosen theme, then what it inherits, then hicolor', async () => {
  const s = setUp({ chosenTheme: true });
  const small = { [T.kFileIconSizeOption]: T.kFileIconSizeSmall };
  const out = await icons(s, [[path.join(s.work, 'a.txt')], [path.join(s.work, 'a.txt'), small],
    [path.join(s.work, 'folder')], [path.join(s.work, 'x.thing')]]);
  assertIcon(out.icons[0], 32, GREY, 'the chosen theme first');
  // The first theme that has the icon at all gives it, at its closest size.
  assertIcon(out.icons[1], 16, GREY, 'its closest size before hicolor\'s exact one');
  assertIcon(out.icons[2], 32, ORANGE, 'the inherited theme before hicolor');
  assertIcon(out.icons[3], 32, MAGENTA, 'hicolor last');
});
