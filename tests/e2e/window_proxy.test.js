'use strict';
// A page keeps the windows of other frames: each stays the same object
// while its frame moves from document to document.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

test('window.open\'s answer and a kept contentWindow reach their frames\' later documents, then read closed', async () => {
  const dir = tempDir();
  const r = await run([fixture('window_proxy_app'), texts],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir } });
  const report = reportOf(r);
  const { seen, childDestroyed } = report.result;
  assert.deepStrictEqual(seen, {
    initial: ['about:blank', '', false],
    frameFirst: 'one',
    frameLater: [true, 'app://host/two'],
    later: ['app://host/child', false],
    closed: true,
  });
  assert.ok(childDestroyed);
});
