'use strict';
// window.open from a page: the check the application may refuse, then the
// new-contents event with the child page, which a listener may drop.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

async function scenario(name) {
  const dir = tempDir();
  const r = await run([fixture('page_delegate_app'), texts, name],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir } });
  const report = reportOf(r);
  return report.result;
}

const features = 'left=10,top=20,width=300,height=200';
const url = 'app://host/child?x=1';

test('a prevented check: window.open gives null and no child is made', async () => {
  const r = await scenario('openPrevented');
  // URL, frame name, raw features, disposition, referrer, body.
  assert.strictEqual(r.check.length, 6);
  assert.deepStrictEqual(r.check.slice(0, 4), [url, 'kid', features, T.kDispositionNewPopup]);
  assert.strictEqual(typeof r.check[4], 'object');
  assert.strictEqual(r.check[5], null);
  assert.strictEqual(r.openedNull, 'true');
  assert.strictEqual(r.created, false);
});

test('the new contents: child page, disposition, gesture, bounds, what it was opened with; prevented: destroyed later', async () => {
  const r = await scenario('openChild');
  assert.ok(r.isPage);
  assert.strictEqual(r.openedNull, 'false');
  const [disposition, gesture, x, y, width, height, childUrl, name, referrer, raw, body] = r.rest;
  assert.deepStrictEqual([disposition, gesture, x, y, width, height, childUrl, name, raw, body],
    [T.kDispositionNewPopup, false, 10, 20, 300, 200, url, 'kid', features, null]);
  assert.strictEqual(typeof referrer, 'object');
  assert.ok(r.aliveRightAfter, 'destroyed by a posted task, not inside the event');
  assert.ok(r.droppedDestroyed);
});
