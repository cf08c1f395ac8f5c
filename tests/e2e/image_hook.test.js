'use strict';
// The conversion of a script value to an image object (what window icons
// use): an image object passes, a path loads, a path that gives no image
// raises the prefix, the path and a closing quote; anything else the
// fixed type error.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, run } = require('./harness');
const T = require('./fixed_texts');

test('a PNG path gives an image object; other paths and values raise their Errors', async () => {
  const folder = fixture('image_hook_app');
  const r = await run([folder, path.join(path.dirname(exe), 'fixed_texts.json')]);
  assert.strictEqual(r.code, 0, r.stderr);
  const line = r.stdout.split('\n').find((l) => l.startsWith('{'));
  const quoted = (value) => `Error: ${T.kImageLoadFailedPrefix}${value}'`;
  assert.deepStrictEqual(JSON.parse(line), {
    image: true,
    again: true,
    missing: quoted(path.join(folder, 'missing.png')),
    notPng: quoted(path.join(folder, 'main.js')),
    nullPath: quoted(''),
    number: `Error: ${T.kImageValueTypeError}`,
    undefinedValue: `Error: ${T.kImageValueTypeError}`,
  });
});
