'use strict';
// A page's other members on real renderers: background throttling with
// its owner window, audio muted and audible from unmuted media, the
// renderer's network-interface policy and UDP port range (sent again only
// on a change), preload paths, the options kept, the owner window and its
// adoption, the animation policy, the opener frame, memory figures, file
// drags ended by a driver, the storage gate and a crashed plugin's record.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

let result;
async function results() {
  if (result) return result;
  const dir = tempDir();
  const r = await run([fixture('page_rows_app'), texts, dir], { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir } });
  result = { ...reportOf(r).result, dir };
  return result;
}

test('background throttling: one flag, the window recomputed, a hidden page shown to its renderer', async () => {
  const { throttling } = await results();
  assert.deepStrictEqual(throttling.before, [true, true]);
  // Widget not throttled, scheduler throttling off.
  assert.deepStrictEqual(throttling.off, [false, false, true, false]);
  assert.deepStrictEqual(throttling.on, [true, true]);
  assert.strictEqual(throttling.visibilityBefore, 'hidden');
  assert.strictEqual(throttling.visibilityAfter, 'visible');
});

test('audio: muted as set; audible while unmuted media plays, one event per change', async () => {
  const { audio } = await results();
  assert.deepStrictEqual(audio.muted, [false, true, false]);
  // muted play, unmute, volume 0, volume 0.5, pause, play
  assert.deepStrictEqual(audio.steps, [false, true, false, true, false, true]);
  assert.deepStrictEqual(audio.heard, [true, false, true, false, true, false]);
  assert.strictEqual(audio.afterLoad, false);
});

test('network-interface policy and UDP port range: checked, kept, resent only on a change', async () => {
  const { policies } = await results();
  const K = (min, max) => ({ [T.kUdpPortRangeMinKey]: min, [T.kUdpPortRangeMaxKey]: max });
  assert.deepStrictEqual(policies.initial, ['', K(0, 0)]);
  // The same policy twice: sent once.
  assert.deepStrictEqual(policies.policy, ['default_public_interface_only', 1]);
  const err = (text) => `Error: ${text}`;
  assert.deepStrictEqual(policies.ranges, [
    [null, K(0, 0), 0],
    [err(T.kUdpPortRangeBoundsError), K(0, 0), 0],
    [err(T.kUdpPortRangeBoundsError), K(0, 0), 0],
    [err(T.kUdpPortRangeOrderError), K(0, 0), 0],
    [err(T.kUdpPortRangeMissingError), K(0, 0), 0],
    [err(T.kUdpPortRangeMissingError), K(0, 0), 0],
    [err(T.kUdpPortRangeMissingError), K(0, 0), 0],
    [err(T.kUdpPortRangeMissingError), K(0, 0), 0],
    [null, K(100, 200), 1],
    [null, K(100, 200), 0],
  ]);
});

test('preloads, kept options, owner window, adoption, animation policy, opener', async () => {
  const { links, dir } = await results();
  // The session's absolute preloads, then the page's own.
  assert.deepStrictEqual(links.preloads, [path.join(dir, 'session-preload.js'), path.join(dir, 'own-preload.js')]);
  assert.strictEqual(links.kept[T.kPreloadPreference], path.join(dir, 'own-preload.js'));
  assert.strictEqual(links.kept[T.kBackgroundThrottlingOption], false);
  assert.strictEqual(links.owner, true);
  assert.strictEqual(links.loneOwner, 'undefined');
  // Nothing to adopt: the owner stays none, the view still hides and shows.
  assert.deepStrictEqual(links.adoptNone, ['undefined', 1, true]);
  assert.deepStrictEqual(links.adopted, [true, 1]);
  assert.match(links.adoptBad, /^TypeError: /);
  assert.strictEqual(links.closedOwner, 'undefined');
  // [policy, applications]: an unknown text keeps the policy.
  const [[, start], ...rest] = links.animation;
  assert.deepStrictEqual(links.animation[0][0], 0);
  assert.deepStrictEqual(rest, [[1, start + 1], [1, start + 2], [2, start + 3]]);
  assert.strictEqual(links.noPreferences, 'undefined');
  assert.deepStrictEqual(links.opener, [true, 'null', 'null']);
});

test('memory figures of the renderer; none without a main frame', async () => {
  const { memory } = await results();
  assert.strictEqual(memory.how, 'resolved');
  assert.deepStrictEqual(memory.keys, [T.kResidentSetKey, T.kPrivateKey, T.kSharedKey]);
  assert.strictEqual(memory.positive, true);
  assert.deepStrictEqual(memory.none, ['rejected', `Error: ${T.kMemoryDumpFailedError}`]);
});

test('file drags: recorded, ended by the driver or cancelled, refused without icon or files', async () => {
  const { drags, dir } = await results();
  assert.strictEqual(drags.single, undefined);
  assert.deepStrictEqual(drags.errors, [
    `Error: ${T.kDragNoIconError}`, `Error: ${T.kDragNoFilesError}`, true, true,
  ]);
  assert.strictEqual(drags.empty, null);
  const a = path.join(dir, 'a.txt');
  const b = path.join(dir, 'b.txt');
  const drag = (files, result) => ({
    [T.kDragFilesRecordKey]: files, [T.kDragIconWidthKey]: 1, [T.kDragIconHeightKey]: 1,
    [T.kDragOperationsKey]: 5, [T.kDragResultKey]: result, [T.kDragNestedLoopKey]: true,
  });
  // Dropped as a copy, then cancelled (no answer queued); the refused ones
  // never started.
  assert.deepStrictEqual(drags.drags, [drag([a], 1), drag([a, b], 0)]);
});

test('storage: kept by a standard origin, refused under an opaque top page', async () => {
  const { storage } = await results();
  assert.deepStrictEqual(storage.own, ['v', 'session', 'idb']);
  assert.deepStrictEqual(storage.inOpaque, ['SecurityError', 'SecurityError', 'SecurityError']);
});

test("a crashed plugin's record: known path, unknown path", async () => {
  const { plugins } = await results();
  assert.deepStrictEqual(plugins, [[T.kDocumentViewerPluginName, ''], ['', '']]);
});
