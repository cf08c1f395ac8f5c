'use strict';
// A page's zoom through its zoom controller: the factor 1 is the level 0,
// pages of one host share a level and a restart keeps it, the isolated
// mode keeps to one page (also over a same-document navigation), the
// disabled one refuses, a default factor on a new host, what is no level
// or factor is refused, and a level the renderer sets is its page's alone. Then the page's own arguments and switches,
// and the sandbox-off pair, on its renderer's command line.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

async function scenario(name, dir = tempDir()) {
  const r = await run([fixture('page_zoom_app'), texts, name],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir } });
  const report = reportOf(r);
  assert.strictEqual(report.error, undefined, report.error);
  return report.result;
}

test('zoom levels by host and mode, and what is refused', async () => {
  const dir = tempDir();
  const r = await scenario('zoom', dir);
  assert.strictEqual(r.factorOne, 0);
  assert.deepStrictEqual(r.shared, [2, 2, 0]);
  const factorError = `Error: ${T.kZoomFactorError}`;
  const levelError = `RangeError: ${T.kZoomLevelError}`;
  assert.deepStrictEqual(r.refused, [
    ['setZoomFactor(0)', factorError], ['setZoomFactor(-1)', factorError],
    ['setZoomFactor(NaN)', factorError], ['setZoomFactor(Infinity)', factorError],
    ['setZoomFactor(-Infinity)', factorError], ['setZoomLevel(NaN)', levelError],
    ['setZoomLevel(Infinity)', levelError], ['setZoomLevel(-Infinity)', levelError],
  ]);
  assert.strictEqual(T.kZoomFactorError.length, 46);
  assert.deepStrictEqual(r.afterRefused, [2, 2]);
  assert.deepStrictEqual(r.isolated, [2, 3]);
  assert.deepStrictEqual(r.sameDocument, [1, 3]);
  assert.strictEqual(r.disabled, 0);
  assert.strictEqual(r.defaultFactor, 1.5);
  // The host's level outlives the process; nothing that is no number was
  // written with it.
  assert.deepStrictEqual(await scenario('restart', dir), { kept: 2 });
});

test("a level the page's renderer sets is that page's alone", async () => {
  const r = await scenario('renderer');
  assert.deepStrictEqual(r.seen, { level: 2 });
  assert.deepStrictEqual(r.levels, [2, 0]);
});

test("the page's arguments and switches reach its renderer's command line", async () => {
  const r = await scenario('switches');
  const own = r.own;
  assert.ok(own.includes('--pz-switch'), own.join(' '));
  // Empty entries are left out: no empty argument, and "--" only as the
  // mark before the plain arguments.
  assert.ok(!own.includes(''), JSON.stringify(own));
  assert.strictEqual(own.filter((a) => a === '--').length, 1, own.join(' '));
  const plain = own.slice(own.indexOf('--') + 1);
  assert.deepStrictEqual(plain.slice(-2), ['--pz-argument=1', 'pz-plain']);
  assert.ok(own.includes(`--${T.kEnableSandboxSwitch}`), own.join(' '));
  // Node.js in the page: the sandbox-off switch and its companion.
  assert.ok(r.node.includes(`--${T.kNoSandboxSwitch}`), r.node.join(' '));
  assert.ok(r.node.includes(`--${T.kNoZygoteSwitch}`), r.node.join(' '));
  assert.ok(!r.node.includes(`--${T.kEnableSandboxSwitch}`), r.node.join(' '));
});
