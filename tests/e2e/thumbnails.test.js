'use strict';
// Thumbnails of files (fixture thumbnail_app), in the main process and a
// utility process: a PNG or JPEG scaled so that its longer side is the
// width asked for, else the desktop's thumbnail cache when its entry names
// the file and its modification time, else none; sizes of 0, below 0 or
// past the bitmap limits and missing files rejected.
const test = require('node:test');
const assert = require('node:assert');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const T = require('./fixed_texts');
const { png, chunk } = require('./image_files');

const RED = [255, 0, 0, 255];
const GREEN = [0, 255, 0, 255];
const BLUE = [0, 0, 255, 255];
const solid = (rgba) => () => rgba;

// A cache entry: a PNG with the thumbnail keys before its end chunk.
function entry(width, height, rgba, keys) {
  const image = png(width, height, solid(rgba));
  const texts = Object.entries(keys).map(([key, value]) => chunk('tEXt', Buffer.from(`${key}\0${value}`, 'latin1')));
  return Buffer.concat([image.subarray(0, image.length - 12), ...texts, image.subarray(image.length - 12)]);
}

test('thumbnails: images scaled, cache entries used only when current, errors for sizes and missing files', async () => {
  const dir = tempDir('brivanel-thumbs-');
  const files = path.join(dir, 'my files');
  const cache = path.join(dir, 'cache');
  fs.mkdirSync(files);
  const file = (name, bytes = 'text') => {
    const at = path.join(files, name);
    fs.writeFileSync(at, bytes);
    return at;
  };
  const wide = file('wide.png', png(200, 100, solid(RED)));
  const small = file('small.png', png(8, 4, solid(GREEN)));
  const photo = path.join(files, 'photo.jpg');
  // What the cache holds for a file: in `folder`, an entry naming `uri`
  // with a modification time `shift` seconds off the file's.
  const uriOf = (at) => 'file://' + at.split('/').map(encodeURIComponent).join('/');
  const cached = (at, folder, rgba, { shift = 0, uri = uriOf(at) } = {}) => {
    const mtime = Math.floor(fs.statSync(at).mtimeMs / 1000) + shift;
    const name = crypto.createHash('md5').update(uriOf(at)).digest('hex') + '.png';
    fs.mkdirSync(path.join(cache, 'thumbnails', folder), { recursive: true });
    fs.writeFileSync(path.join(cache, 'thumbnails', folder, name),
      entry(128, 64, rgba, { 'Thumb::URI': uri, 'Thumb::MTime': String(mtime) }));
  };
  const doc = file('doc.txt');
  cached(doc, 'normal', GREEN);
  // A stale entry where it is looked for first, a current one further on.
  const edited = file('edited.txt');
  cached(edited, 'normal', RED, { shift: 1 });
  cached(edited, 'large', BLUE);
  const stale = file('stale.txt');
  cached(stale, 'normal', RED, { shift: -5 });
  const moved = file('moved.txt');
  cached(moved, 'normal', RED, { uri: uriOf(path.join(files, 'elsewhere.txt')) });
  const plain = file('plain.txt');
  const missing = path.join(files, 'missing.png');
  // A PNG's own pixels come before any cache entry for it.
  cached(small, 'normal', RED);

  const size = (width, height = width) => ({ width, height });
  const requests = [
    ['scaledDown', wide, size(50, 10)],
    ['scaledUp', small, size(64)],
    ['jpeg', photo, size(30)],
    ['cacheEntry', doc, size(32)],
    ['laterFolder', edited, size(64)],
    ['staleEntry', stale, size(32)],
    ['otherFile', moved, size(32)],
    ['none', plain, size(32)],
    ['folder', files, size(32)],
    ['zeroWide', wide, size(0, 100)],
    ['zeroHigh', missing, size(100, 0)],
    ['negative', wide, size(-5, 10)],
    ['huge', wide, size(100000, 10)],
    ['hugeSquare', wide, size(8193, 1)],
    ['hugeHeight', wide, size(10, 100000)],
    ['missing', missing, size(32)],
    ['noSize', wide, undefined],
    ['notPath', 5, size(32)],
  ];
  const jpegs = [[photo, 60, 20, [0, 0, 255]]];
  // A utility process has thumbnails too.
  const inUtility = ['scaledDown', 'cacheEntry', 'staleEntry', 'zeroWide', 'huge', 'missing'];
  const r = reportOf(await run([fixture('thumbnail_app'), path.join(path.dirname(exe), 'fixed_texts.json'),
    JSON.stringify(requests), JSON.stringify(inUtility), JSON.stringify(jpegs)], { env: { XDG_CACHE_HOME: cache } }));

  const error = (text) => `Error: ${text}`;
  const limit = `RangeError: ${T.kImageSizeLimitError}`;
  const near = (rgba, want) => rgba.every((v, i) => Math.abs(v - want[i]) <= 8);
  const { jpeg, noSize, notPath, utility, ...rest } = r;
  assert.deepStrictEqual(rest, {
    scaledDown: [50, 25, RED],
    scaledUp: [64, 32, GREEN],
    cacheEntry: [32, 16, GREEN],
    laterFolder: [64, 32, BLUE],
    staleEntry: error(T.kThumbnailNoneError),
    otherFile: error(T.kThumbnailNoneError),
    none: error(T.kThumbnailNoneError),
    folder: error(T.kThumbnailNoneError),
    // The size is looked at before the path.
    zeroWide: error(T.kThumbnailSizeError),
    zeroHigh: error(T.kThumbnailSizeError),
    negative: error(T.kThumbnailSizeError),
    huge: limit,
    hugeSquare: limit,
    hugeHeight: limit,
    missing: error(T.kThumbnailNoItemError),
  });
  assert.deepStrictEqual(utility, Object.fromEntries(inUtility.map((name) => [name, rest[name]])));
  // A JPEG's colours come back within its coding's error.
  assert.deepStrictEqual(jpeg.slice(0, 2), [30, 10]);
  assert.ok(near(jpeg[2], BLUE), JSON.stringify(jpeg));
  assert.match(noSize.thrown, /^TypeError: /);
  assert.match(notPath.thrown, /^TypeError: /);
});
