'use strict';
// The image module end to end (fixture image_module_app): creators and
// their errors (also in a preload and a utility process, whose images come
// back as clones with their pixels), files with scale variants, icon files
// and the application archive, the methods, icon handles, and sizes past
// the bitmap limits refused before anything is allocated.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir, tool, tools } = require('./harness');
const T = require('./fixed_texts');
const { png, dib, ico } = require('./image_files');

function writeFiles() {
  const dir = tempDir('brivanel-images-');
  const solid = (rgba) => () => rgba;
  fs.writeFileSync(path.join(dir, 'icon.png'), png(8, 8, solid([0, 0, 255, 255])));
  fs.writeFileSync(path.join(dir, 'icon@2x.png'), png(16, 16, solid([0, 255, 0, 255])));
  fs.writeFileSync(path.join(dir, 'icon@1.5x.png'), png(12, 12, solid([255, 0, 0, 255])));
  fs.writeFileSync(path.join(dir, 'red_half.png'), png(1, 1, solid([255, 0, 0, 128])));
  const icon = ico([
    { side: 16, data: dib(16, 32, solid([10, 20, 30, 200])) },
    { side: 32, data: dib(32, 24, solid([40, 50, 60, 255]), (x) => x < 16) },
    { side: 256, data: png(256, 256, solid([70, 80, 90, 255])) },
  ]);
  fs.writeFileSync(path.join(dir, 'app.ico'), icon);
  fs.writeFileSync(path.join(dir, 'UPPER.ICO'), icon);
  fs.writeFileSync(path.join(dir, 'broken.ico'), icon.subarray(0, 40));
  fs.mkdirSync(path.join(dir, 'sub'));
  const packed = path.join(dir, 'packed');
  fs.mkdirSync(packed);
  fs.writeFileSync(path.join(packed, 'app.ico'), icon);
  fs.writeFileSync(path.join(packed, 'icon.png'), png(8, 8, solid([0, 0, 255, 255])));
  tool(tools.vesk, ['pack', packed, path.join(dir, 'app.vesk')]);
  return dir;
}

test('image module: creators, files, methods, icons, in main, a preload and a utility process', async () => {
  const files = writeFiles();
  const r = reportOf(await run([fixture('image_module_app'), path.join(path.dirname(exe), 'fixed_texts.json'), files]));
  const error = (text) => `Error: ${text}`;
  const conversion = /^TypeError: /;

  const creators = {
    raw: [2, 2, [1]], rawScale: [1, 1, [2]],
    short: error(T.kImageBufferLengthError), long: error(T.kImageBufferLengthError),
    zero: 'empty',
    noHeight: error(T.kImageHeightMissingError), noWidth: error(T.kImageWidthMissingError),
    negativeWidth: error(T.kImageWidthMissingError), negativeHeight: error(T.kImageHeightMissingError),
    // 65536 squared: no bitmap may be that large, so no buffer fits it.
    huge: error(T.kImageBufferLengthError),
    notBuffer: error(T.kImageNotBufferError),
    pngIgnoresSize: [3, 5, [1]], jpegBuffer: [6, 2, [1]],
    rawLonger: [2, 2, [1]], rawShorter: 'empty', bufferHuge: 'empty', bufferNegative: 'empty',
    bufferNotBuffer: error(T.kImageNotBufferError),
    pngUrl: [3, 5, [1]], jpegUrl: [6, 2, [1]], gifUrl: 'empty', noComma: 'empty', badBase64: 'empty',
    nullPath: 'empty', named: 'empty', empty: 'empty',
  };
  for (const [where, table] of [['main', r.creators], ['preload', r.preload.creators], ['utility', r.utility.creators]]) {
    for (const key of ['noOptions', 'urlNotString', 'namedMissing']) {
      assert.match(table[key], conversion, `${where} ${key}`);
      delete table[key];
    }
    assert.deepStrictEqual(table, creators, where);
  }
  // Clones keep their pixels and scales.
  assert.deepStrictEqual(r.preload.image, [1, 2, 3, 4, 5, 6, 7, 8]);
  assert.deepStrictEqual(r.preload.scales, [2]);
  assert.deepStrictEqual(r.utility.image, [9, 8, 7, 6]);

  assert.deepStrictEqual(r.files, {
    // The file at 1x, then its variants in the suffix table's order.
    variants: [8, 8, [1, 1.5, 2]],
    variantAlone: [8, 8, [2]],
    jpegFile: [4, 3, [1]],
    icon: [256, 256, [1]], upperCase: [256, 256, [1]], parent: [256, 256, [1]],
    inArchive: [256, 256, [1]], pngInArchive: [8, 8, [1]],
    missing: 'empty',
  });
  assert.deepStrictEqual(r.scalesBeforeReady, [1]);

  const m = r.methods;
  const [given, back] = m.pngRoundTrip;
  for (let i = 0; i < given.length; i += 4) {
    const alpha = given[i + 3];
    assert.strictEqual(back[i + 3], alpha);
    for (let c = 0; c < 3; c++) {
      const slack = alpha === 0 || alpha === 255 ? 0 : 1;
      assert.ok(Math.abs(back[i + c] - given[i + c]) <= slack, `pixel ${i / 4}: ${back.slice(i, i + 4)} vs ${given.slice(i, i + 4)}`);
    }
  }
  // Straight red at half alpha, stored blue first and premultiplied.
  assert.deepStrictEqual(m.straightPng, [0, 0, 128, 128]);
  assert.strictEqual(m.jpeg150, true);
  assert.match(m.jpegBad, conversion);
  assert.deepStrictEqual(m.resize, {
    width: [100, 50, [1]], height: [200, 100, [1]], both: [20, 30, [1]],
    zero: 'empty', negative: 'empty', negativeWidth: 'empty', notObject: m.resize.notObject,
    qualities: [[50, 25, [1]], [50, 25, [1]], [50, 25, [1]]],
    otherIsBest: true,
    // Pairs of pixels averaged.
    goodIsBox: [128, 128, 128, 255, 128, 128, 128, 255, 45, 45, 45, 255, 128, 128, 128, 255],
    tallWidthOnly: `RangeError: ${T.kImageSizeLimitError}`,
    pastLimit: `RangeError: ${T.kImageSizeLimitError}`,
  });
  assert.match(m.resize.notObject, conversion);
  assert.deepStrictEqual(m.resizeScale, [[100, 100, [1, 2]], [100, 50, [1, 2]]]);
  assert.deepStrictEqual(m.crop.overEdge, [50, 50, [1]]);
  assert.strictEqual(m.crop.outside, 'empty');
  assert.match(m.crop.bad, conversion);
  assert.deepStrictEqual(m.add.bufferWins, [3, 5, [1]]);
  // 6 x 2 pixels at scale 3: sizes in units truncate toward zero.
  assert.deepStrictEqual(m.add.dataUrl, [2, 0, [3]]);
  assert.strictEqual(m.add.junk, 'empty');
  assert.match(m.add.notObject, conversion);
  assert.deepStrictEqual(m.empty, [true, { width: 0, height: 0 }, 1, [], 0, 0, 0]);
  assert.deepStrictEqual(m.aspect, [2, 2]);
  assert.strictEqual(m.dataUrl, true);
  assert.deepStrictEqual(m.dataUrlBack, [200, 100, [1]]);
  assert.strictEqual(m.notSupported, error(T.kImageNotSupportedError));
  assert.deepStrictEqual(m.template.slice(0, 2), [false, false]);
  assert.match(m.template[2], conversion);
  assert.deepStrictEqual(r.sharedCopy, [1, 2]);

  // Icons of an image not from an icon file: its own 8-pixel bitmap at
  // every size, one handle per size; of an icon file: the file's entries.
  assert.deepStrictEqual(r.icons.png, { widths: [8, 8, 8], sameFor16: true, differ: true, cached: [16, 32] });
  assert.deepStrictEqual(r.icons.ico, { widths: [16, 32, 16], sameFor16: true, cached: [16, 32, 256] });
  // A damaged icon file: empty, its failed 256 kept (no retry), null handles.
  assert.deepStrictEqual(r.icons.broken, [true, [[[0, 0], [0, 0]], [256]]]);
  assert.deepStrictEqual(r.icons.empty, [[[0, 0]], []]);
});
