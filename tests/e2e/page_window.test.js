'use strict';
// Page windows: a window that shows one page, its title, its errors, and
// how the window's and the page's ends tie together.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

async function scenario(name) {
  const dir = tempDir();
  const r = await run([fixture('page_window_app'), texts, name],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir } });
  const report = reportOf(r);
  assert.strictEqual(report.early, T.kPageWindowNotReadyError);
  return report.result;
}

test('a page window loads its page in order and takes its title', async () => {
  const r = await scenario('load');
  assert.deepStrictEqual(r.events, [T.kPageStartLoadingEvent, T.kPageTitleEvent,
    T.kPageDocumentReadyEvent, T.kPageLoadFinishedEvent, T.kPageStopLoadingEvent]);
  assert.strictEqual(r.title, '/first');
  assert.ok(r.isBase && r.same);
  assert.strictEqual((await scenario('preventedTitle')).title, 'kept');
});

test('construction errors; a page shown elsewhere cannot be taken, by option or preferences', async () => {
  assert.deepStrictEqual(await scenario('errors'), {
    twoArguments: true,
    shownByOption: T.kPageShownElsewhereError,
    shownByPreferences: T.kPageShownElsewhereError,
    shownInView: T.kPageShownElsewhereError,
    notAPage: T.kPageViewPageError,
    taken: true,
    viewWithoutNew: T.kConstructWithoutNewError,
    viewPreferences: T.kPageViewPreferencesError,
  });
});

test('the page\'s close closes its window and the window\'s children', async () => {
  assert.deepStrictEqual(await scenario('closeChildren'), { window: true, child: true });
});

test('the document follows its window\'s visibility and focus, and starts as the window and view options say', async () => {
  const r = await scenario('pageState');
  // Hidden only when the page starts with the window's own (false) show
  // option, and in a page view by default.
  assert.deepStrictEqual(r.start, { withWindow: 'hidden', ownDefault: 'visible', view: 'hidden' });
  // [step, visibilityState, document.hasFocus(), isContentFocused()]
  assert.deepStrictEqual(r.steps, [
    ['show', 'visible', true, true],
    ['blur', 'visible', false, false],
    ['focusOnContent', 'visible', true, true],
    ['blurContent', 'visible', false, false],
    ['minimize', 'hidden', false, false],
    ['restore', 'visible', false, false],
    ['hide', 'hidden', false, false],
    ['showAgain', 'visible', true, true],
  ]);
});

test('a translucent window\'s page is clear; a page view\'s colour reaches its page and its preferences', async () => {
  // [the page's colour, its preferences' colour], ARGB
  assert.deepStrictEqual(await scenario('background'),
    { translucent: [0, 0], view: [0xffff0000, 0xffff0000] });
});

test('closing: the request, then the page, then the window; the page\'s window.close() closes its window', async () => {
  const r = await scenario('close');
  assert.deepStrictEqual(r.order, ['request', 'page', 'window']);
  assert.ok(r.secondClosed);
});

test('the window\'s end destroys its page, also when a listener of the window ends it', async () => {
  assert.deepStrictEqual(await scenario('destroy'), { destroyed: true, fromListener: true });
});

test('the sample application shows its own page in a page window, whose title the window takes', async () => {
  const dir = tempDir();
  const r = await run([path.join(__dirname, '..', '..', 'examples', 'hello')],
    { env: { XDG_CONFIG_HOME: dir } });
  assert.strictEqual(r.code, 0, r.stderr);
  const title = /<title>(.*)<\/title>/.exec(fs.readFileSync(
    path.join(__dirname, '..', '..', 'examples', 'hello', 'index.html'), 'utf8'))[1];
  assert.ok(r.stdout.includes(`the window's title is "${title}"`), r.stdout + r.stderr);
  assert.match(r.stdout, /the window has closed\nquit with exit code 0/);
});

test('a page opened by script shows in a new page window at the asked bounds unless prevented', async () => {
  const r = await scenario('childWindow');
  assert.deepStrictEqual(r.given, { bounds: { x: 10, y: 20, width: 300, height: 200 }, visible: true });
  // Sizes below 1 are not given: the window's own sizes stand.
  assert.deepStrictEqual(r.belowOne,
    { bounds: { x: 30, y: 40, width: r.defaults.width, height: r.defaults.height }, visible: true });
  assert.strictEqual(r.prevented, null);
});

test('a before-unload handler keeps its page: the window stays, a pending quit is abandoned, and the window reports unresponsive later', async () => {
  const r = await scenario('keep');
  assert.deepStrictEqual({ ...r, unresponsiveAfterMs: undefined },
    { order: ['request'], kept: true, quitLater: false, unresponsiveAfterMs: undefined });
  assert.ok(r.unresponsiveAfterMs >= T.kCloseUnresponsiveDelayMs - 50, String(r.unresponsiveAfterMs));
  assert.ok(r.unresponsiveAfterMs < T.kCloseUnresponsiveDelayMs + 2000, String(r.unresponsiveAfterMs));
});

test('window.open from a window\'s page shows the child in its own page window at the asked bounds', async () => {
  assert.deepStrictEqual(await scenario('open'),
    { windows: 1, bounds: { x: 15, y: 25, width: 320, height: 240 }, title: '/child' });
});

test('a window\'s overlay rectangle reaches its page as navigator.windowControlsOverlay', async () => {
  const r = await scenario('overlay');
  // The title-bar area beside the caption buttons (136 wide, 30 high, and
  // the area one more): [visible, [x, y, width, height], a DOMRect].
  assert.deepStrictEqual(r.overlay, [true, [0, 0, 800 - 136, 31], true]);
  assert.deepStrictEqual(r.plain, [false, [0, 0, 0, 0], true]);
  // A resize tells the page's listeners, its handler and a once-listener
  // (once only), in the order they were added; the same size again tells
  // nothing.
  const change = (width) => ['geometrychange', true, width, 31, true];
  assert.deepStrictEqual(r.changes,
    [change(1000 - 136), 'handler', 'once', change(900 - 136), 'handler']);
  assert.deepStrictEqual(r.resized, [true, [0, 0, 900 - 136, 31], true]);
  // The frame's next document starts with the area.
  assert.deepStrictEqual(r.next, r.resized);
  // The page can neither replace the object nor make one, nor turn its
  // members on other objects.
  assert.deepStrictEqual(r.script, { same: true, writable: false, configurable: false,
    construct: 'TypeError', foreignGetter: 'TypeError', foreignMethod: 'TypeError', handler: null });
});

test('the page\'s request to be the active content hides a menu bar that hides itself', async () => {
  // [auto-hide, shown before, asked, shown after]
  assert.deepStrictEqual(await scenario('activate'),
    [[true, true, true, false], [true, false, true, false], [false, true, true, true]]);
});

test('a page\'s viewport is its view, on its window\'s display; resizing the view fires resize', async () => {
  const r = await scenario('viewport');
  const [width, height] = r.content;
  assert.deepStrictEqual(r.start, [width, height, 2, 1280, 800, 1280, 770]);
  // One resize event (the view's size goes through the display's pixels),
  // and the observer of the root element hears the new size after its
  // first observation.
  const [newWidth, newHeight] = r.contentAfter;
  assert.ok(Math.abs(newWidth - 640) <= 1 && Math.abs(newHeight - 480) <= 1, String(r.contentAfter));
  assert.deepStrictEqual(r.heard, [['resize', newWidth, newHeight]]);
  assert.deepStrictEqual(r.sizes, [[[width, height]], [[newWidth, newHeight]]]);
  assert.deepStrictEqual(r.resized, [newWidth, newHeight, 2, 1280, 800, 1280, 770]);
  assert.deepStrictEqual(r.next, r.resized);
});
