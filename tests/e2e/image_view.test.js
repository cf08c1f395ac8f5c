'use strict';
// The image view on a fixture application: the constructor and its one
// member, images shown and replaced, and the images it refuses.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { exe, fixture, run } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

test('image view: a view showing the image last given; empty and unreadable images refused', async () => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'image-view-'));
  try {
    const r = await run([fixture('image_view_app'), texts, scratch]);
    assert.strictEqual(r.code, 0, r.stderr);
    const line = r.stdout.split('\n').find((l) => l.startsWith('{'));
    const { imageView } = JSON.parse(line);
    const size = (width, height) => ({ [T.kWidthKey]: width, [T.kHeightKey]: height });
    const argumentError = (type) =>
      `TypeError: ${T.kArgumentErrorBeforeIndex}0${T.kArgumentErrorBeforeType}${type}`;
    // A receiver of another class is refused by the engine itself.
    assert.match(imageView.plainViewReceiver, /^TypeError: /);
    delete imageView.plainViewReceiver;
    assert.deepStrictEqual(imageView, {
      proto: [T.kSetImageMember],
      className: T.kImageViewClassName,
      isView: true,
      emitter: true,
      plainCall: `Error: ${T.kConstructWithoutNewError}`,
      initially: null,
      first: size(2, 3),
      second: size(4, 5),
      empty: argumentError('object'),
      missingFile: argumentError('string'),
      afterRefused: size(4, 5),
      childOfView: true,
    });
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
});
