'use strict';
// Offscreen pages drawn into images: paint events of the owner window's
// size with a rising frame counter in pixel (0, 0), the page's colour in
// the frames, painting paused and resumed, the frame rate, invalidation,
// resizes, and what the painting members answer on other pages.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

async function scenario(name) {
  const dir = tempDir();
  const r = await run([fixture('offscreen_app'), texts, name],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir } });
  const report = reportOf(r);
  assert.strictEqual(report.error, undefined, report.error);
  return report.result;
}

const whole = (width, height) => ({ x: 0, y: 0, width, height });

test('an offscreen page in a hidden 800x600 window paints frames of its size', async () => {
  const r = await scenario('paint');
  // Before the page has a view it answers its own settings, the rate as
  // given; its view clamps it.
  assert.deepStrictEqual(r.before, { painting: true, rate: 60, offscreen: true, stored: 500 });
  assert.strictEqual(r.after.rate, 240);
  assert.ok(r.count >= 1, `frames: ${r.count}`);
  assert.deepStrictEqual(r.first, { dirty: whole(800, 600), size: { width: 800, height: 600 }, a: 255 });
  assert.strictEqual(r.rising, true);
  // Away from the marker pixel: the default opaque white.
  assert.strictEqual(r.pixel, 0xFFFFFFFF);
});

test("the page's colour fills its frames", async () => {
  const r = await scenario('colors');
  assert.deepStrictEqual(r.transparent, [0, 0, 0, 0]);
  // Blue, green, red, alpha.
  assert.deepStrictEqual(r.red, [0, 0, 255, 255]);
});

test('painting paused gives no frames, and a rate of 10 about 10 a second', async () => {
  const r = await scenario('pause');
  assert.strictEqual(r.whileOff, 0);
  assert.strictEqual(r.painting, false);
  assert.strictEqual(r.resumed, true);
  assert.strictEqual(r.rate, 10);
  assert.ok(r.tenRate >= 7 && r.tenRate <= 13, `frames in a second at 10: ${r.tenRate}`);
});

test('invalidate paints at once; after a resize frames have the new size', async () => {
  const r = await scenario('invalidate');
  assert.strictEqual(r.atOnce, 1);
  assert.deepStrictEqual(r.resized, { dirty: whole(400, 300), size: { width: 400, height: 300 }, a: 255 });
});

test('the painting members on a windowed page answer nothing, also once closed', async () => {
  const r = await scenario('others');
  assert.deepStrictEqual(r.windowed, { painting: false, rate: 0 });
});

test('captures: the whole view, from an origin, a part, and no larger than the view', async () => {
  const r = await scenario('capture');
  const size = (width, height) => ({ width, height });
  // Before the page has a view there is nothing to capture.
  assert.strictEqual(r.unloaded, 'empty');
  assert.deepStrictEqual(r.whole, size(800, 600));
  // Width 0: the view's size from the rectangle's origin, within the view.
  assert.deepStrictEqual(r.fromOrigin, size(790, 580));
  assert.deepStrictEqual(r.part, size(100, 50));
  assert.deepStrictEqual(r.withOptions, size(100, 50));
  // One argument is the rectangle (options come second only).
  assert.deepStrictEqual(r.oneArgument, size(800, 600));
  // What is no finite rectangle counts as none; a huge one is cut to the view.
  assert.deepStrictEqual(r.notFinite, size(800, 600));
  assert.deepStrictEqual(r.huge, size(700, 500));
  assert.strictEqual(r.pngSame, true);
  assert.strictEqual(r.marker, 255);
});

test('a windowed page is captured at its view size', async () => {
  const r = await scenario('windowed');
  assert.strictEqual(r.empty, false);
  assert.ok(r.size.width > 0 && r.size.width <= 300 && r.size.height > 0 && r.size.height <= 200,
    JSON.stringify(r.size));
});

test('frame subscriptions: at most 30 a second, replaced, ended, and on after a navigation', async () => {
  const r = await scenario('subscribe');
  assert.ok(r.inSecond >= 10 && r.inSecond <= 31, `frames in a second: ${r.inSecond}`);
  const whole = { size: { width: 800, height: 600 }, rect: { x: 0, y: 0, width: 800, height: 600 } };
  assert.deepStrictEqual(r.first, whole);
  assert.strictEqual(r.firstAfter, 0);
  // Region-only: the content rectangle at the origin is the whole frame.
  assert.deepStrictEqual(r.second, whole);
  assert.strictEqual(r.secondAfterEnd, 0);
  assert.ok(r.afterMove > 0, 'frames after the main document moved');
});

test('a windowed page streams its frames too', async () => {
  const r = await scenario('windowedSubscribe');
  assert.ok(r.count > 0);
});

test('frames taken the capturer way arrive alike and stop with painting', async () => {
  const r = await scenario('hardware');
  assert.ok(r.count > 5, `frames: ${r.count}`);
  assert.deepStrictEqual(r.first, { dirty: whole(800, 600), size: { width: 800, height: 600 }, a: 255 });
  assert.strictEqual(r.rising, true);
  assert.strictEqual(r.afterStop, 0);
});

test('on a scale-2 display frames, invalidation and captures are twice the size', async () => {
  const r = await scenario('scale2');
  // The scale read at the view's first layout takes effect at the next one.
  assert.deepStrictEqual(r.before, { width: 800, height: 600 });
  assert.deepStrictEqual(r.invalidated,
    { dirty: whole(1600, 1200), size: { width: 1600, height: 1200 }, a: 255 });
  assert.deepStrictEqual(r.captured, { width: 1600, height: 1200 });
});
