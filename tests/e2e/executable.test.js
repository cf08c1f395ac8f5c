'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { run } = require('./harness');

test('the executable reports its version and exits 0', async () => {
  const r = await run(['--version']);
  assert.strictEqual(r.code, 0, r.stderr);
  assert.match(r.stdout, /^brivanel \d+\.\d+\.\d+\n$/);
});
