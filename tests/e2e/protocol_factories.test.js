'use strict';
// The factories the browser client hands out per scheme -- navigations,
// workers, a page's sub-resource map with web security on or off -- with
// the file-protocol fuse on and off, and the network-context parameters of
// sessions.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, runFile, tempDir, tool, tools } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

// [case, url, options, with the fuse on, with it off]; a text is the body
// served, a number the completion code. "archived" is a file inside an
// archive: only the archive-aware factory serves it; the platform's plain
// file loader finds no such file (-6), and the application's file handler
// answers "file handler".
const nav = { [T.kRequestNavigationKey]: true };
const open = { [T.kRequestWebSecurityKey]: false };
const table = [
  ['navigation to a file', 'archived', nav, 'in archive', -6],
  ['navigation to a registered scheme', 'app://x/', nav, 'app body', 'app body'],
  ['navigation to an unknown scheme', 'none://x/', nav, -302, -302],
  ['empty map, web security on', 'archived', {}, 'file handler', 'file handler'],
  ['empty map, web security off', 'archived', open, 'in archive', 'file handler'],
  ['platform file entry, web security on', 'archived', { [T.kRequestPlatformFileKey]: true }, 'in archive', -6],
  ['worker, web security off', 'archived', { [T.kRequestWorkerKey]: true, ...open }, 'file handler', 'file handler'],
  ['sub-resource of a registered scheme', 'app://x/', {}, 'app body', 'app body'],
];

async function runWith(executable) {
  const dir = tempDir();
  const source = path.join(dir, 'src');
  fs.mkdirSync(source);
  fs.writeFileSync(path.join(source, 'a.txt'), 'in archive');
  const archive = path.join(dir, 'app.vesk');
  tool(tools.vesk, ['pack', source, archive]);
  const cases = table.map(([, url, options]) => ({ url, options }));
  const r = await runFile(executable, [fixture('protocol_factories'), texts,
    path.join(archive, 'a.txt'), JSON.stringify(cases)], { env: { XDG_CONFIG_HOME: dir } });
  const report = reportOf(r);
  return report;
}

test('factories per scheme with the file-protocol fuse on and off', async () => {
  const on = await runWith(exe);
  const copy = path.join(tempDir(), 'brivanel');
  fs.copyFileSync(exe, copy);
  fs.chmodSync(copy, 0o755);
  tool(tools.fuses, [copy, `${T.kFuseNames[7]}=off`]);
  const off = await runWith(copy);
  assert.deepStrictEqual(on.pages, ['app body', -302, 'app body', 'late body'],
    'loads of one page share the map made at its first load');
  table.forEach(([name, , , fuseOn, fuseOff], i) => {
    assert.strictEqual(on.results[i], fuseOn, `${name}, fuse on`);
    assert.strictEqual(off.results[i], fuseOff, `${name}, fuse off`);
  });
});

test('network contexts: each session its folder and memory state; the user-data folder for the service', async () => {
  const n = (await runWith(exe)).network;
  assert.strictEqual(n.default[T.kNetworkPathKey], n.userData);
  assert.strictEqual(n.default[T.kNetworkPathKey], n.defaultInfo[T.kSessionInfoPathKey]);
  assert.strictEqual(n.disk[T.kNetworkPathKey], n.diskInfo[T.kSessionInfoPathKey]);
  assert.notStrictEqual(n.disk[T.kNetworkPathKey], n.default[T.kNetworkPathKey]);
  assert.deepStrictEqual([n.default[T.kNetworkInMemoryKey], n.disk[T.kNetworkInMemoryKey], n.memory[T.kNetworkInMemoryKey]],
    [false, false, true]);
  for (const params of [n.default, n.disk, n.memory]) {
    assert.ok(params[T.kNetworkUserAgentKey].length > 0);
    assert.strictEqual(params[T.kNetworkCacheEnabledKey], true);
  }
  // Cookie encryption follows fuse 1, off in the default build.
  assert.strictEqual(n.default[T.kNetworkEncryptedCookiesKey], false);
  assert.deepStrictEqual(n.directories, [n.userData]);
});
