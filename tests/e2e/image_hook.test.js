'use strict';
// The test hook that makes image objects from PNG files, which the window
// members' tests use until a module makes images: a readable PNG gives an
// object, everything else the image Error quoting the value.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, run } = require('./harness');
const T = require('./fixed_texts');

test('a PNG path gives an image object; other values raise the quoting Error', async () => {
  const folder = fixture('image_hook_app');
  const r = await run([folder, path.join(path.dirname(exe), 'fixed_texts.json')]);
  assert.strictEqual(r.code, 0, r.stderr);
  const line = r.stdout.split('\n').find((l) => l.startsWith('{'));
  const quoted = (value) => `Error: ${T.kImageFromValueError}"${value}"`;
  assert.deepStrictEqual(JSON.parse(line), {
    image: true,
    again: true,
    missing: quoted(path.join(folder, 'missing.png')),
    notPng: quoted(path.join(folder, 'main.js')),
    number: quoted(5),
  });
});
