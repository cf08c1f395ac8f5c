'use strict';
// A page window's end when its page has before-unload handlers: by a quit,
// which a kept page abandons, and by the page's own close, which waits for
// the handlers only when asked to.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

async function scenario(name) {
  const dir = tempDir();
  const r = await run([fixture('page_unload_app'), texts, name],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir } });
  const report = reportOf(r);
  return report.result;
}

test('closing a page with before-unload handlers: who keeps it, and whether a quit goes on', async () => {
  const gone = ['page', 'window'];
  const cases = [
    ['quitPlain', ['request', ...gone, 'quit'], false],
    ['quitKept', ['request', 'asked'], true],
    ['quitConfirmed', ['request', 'asked', ...gone, 'quit'], false],
    ['quitUnkept', ['request', 'asked', ...gone, 'quit'], false],
    ['closeWaiting', ['asked', 'stayed', ...gone], false],
    ['closeWaitingConfirmed', ['asked', ...gone], false],
    ['closeWaitingPlain', gone, false],
  ];
  const results = await Promise.all(cases.map(([name]) => scenario(name)));
  cases.forEach(([name, order, windowLeft], i) =>
    assert.deepStrictEqual(results[i], { order, windowLeft }, name));
});
