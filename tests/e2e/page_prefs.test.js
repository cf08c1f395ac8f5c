'use strict';
// What a page's web preferences and its loads carry into the page and to
// the application: window.open refused by the preferences (or asked of the
// application for a page without any), navigate's referrer, body and
// headers at the protocol handler and in document.referrer, the system
// theme in media queries, default and own fonts, navigator.userAgentData,
// and a child window opened without background throttling.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

async function scenario(name) {
  const dir = tempDir();
  const r = await run([fixture('page_prefs_app'), texts, name],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir } });
  return reportOf(r).result;
}

test('window.open: refused by the preferences, asked of the application without them', async () => {
  const r = await scenario('popups');
  const child = 'app://host/child';
  const features = 'width=300,height=200';
  // The refusal comes before the page's own check: nothing is emitted.
  assert.deepStrictEqual(r.disabled, { opened: false, seen: [] });
  assert.deepStrictEqual(r.withoutPreferences, {
    opened: false,
    seen: [[T.kPageOpenWindowEvent, child, 'kid', T.kDispositionNewPopup, features]],
  });
  assert.strictEqual(r.allowed.opened, true);
  assert.deepStrictEqual(r.allowed.seen.map(([name]) => name),
    [T.kPageChildWindowCheckEvent, T.kPageNewContentsEvent]);
});

test("navigate's referrer, body and headers reach the handler and the document", async () => {
  const r = await scenario('navigateOptions');
  const expected = {
    none: { method: 'GET', referrer: '', headers: {}, upload: [] },
    empty: { method: 'GET', referrer: '', headers: {}, upload: [] },
    // A URL text goes under the default policy: another origin sees the
    // origin only. Header lines that are no valid header are left out.
    text: { method: 'POST', referrer: 'http://ref.test/', headers: { 'X-One': '1', 'X-Two': 'two' },
      upload: ['a=1&b=two'] },
    // An object keeps its policy; the fragment never goes.
    object: { method: 'GET', referrer: 'http://ref.test/from/page?q=1', headers: {}, upload: [] },
    sameOrigin: { method: 'GET', referrer: 'app://host/from?q=1', headers: {}, upload: [] },
    notAReferrer: { method: 'GET', referrer: '', headers: {}, upload: [] },
  };
  for (const [name, want] of Object.entries(expected)) {
    const { documentReferrer, ...request } = r[name];
    assert.deepStrictEqual(request, want, name);
    assert.strictEqual(documentReferrer, want.referrer, name);
  }
});

test('the system theme reaches media queries at each commit', async () => {
  for (const { dark, forced, seen } of await scenario('theme')) {
    assert.deepStrictEqual(seen, { dark, light: !dark, forced }, JSON.stringify({ dark, forced }));
  }
});

test("the engine's default fonts, and a page's own over them", async () => {
  const { defaults, own } = await scenario('fonts');
  assert.deepStrictEqual(own, { family: '"Test Serif"', size: '20px', fixedFamily: '"Test Mono"', fixedSize: '11px' });
  // The engine's own: named families at the usual sizes, one for text and
  // one for code.
  assert.match(defaults.family, /^"[^"]+"$/);
  assert.match(defaults.fixedFamily, /^"[^"]+"$/);
  assert.notStrictEqual(defaults.family, defaults.fixedFamily);
  assert.deepStrictEqual([defaults.size, defaults.fixedSize], ['16px', '13px']);
});

test("navigator.userAgentData is the engine's, whatever user agent the page has", async () => {
  const { seen } = await scenario('userAgentData');
  const brand = T.kEngineProductName;
  const major = T.kEngineVersion.split('.')[0];
  const low = { brands: [{ brand, version: major }], mobile: false, platform: T.kUserAgentPlatform };
  assert.strictEqual(seen.userAgent, 'Custom/1.0');
  assert.deepStrictEqual({ brands: seen.brands, mobile: seen.mobile, platform: seen.platform }, low);
  assert.deepStrictEqual(seen.json, low);
  const { platformVersion, architecture, bitness, ...high } = seen.high;
  // Asked-for values only; an unknown hint is no value.
  assert.deepStrictEqual(high, {
    ...low, uaFullVersion: T.kEngineVersion, fullVersionList: [{ brand, version: T.kEngineVersion }], model: '',
  });
  assert.ok(platformVersion.length > 0 && architecture.length > 0);
  assert.ok(['32', '64'].includes(bitness));
  assert.strictEqual(seen.badHints, 'TypeError');
});

test('a child opened without background throttling is not throttled; the next one is', async () => {
  const { states, opener } = await scenario('childThrottling');
  const K = (widget, scheduler) => ({ [T.kWidgetNotThrottledKey]: widget, [T.kSchedulerThrottlingKey]: scheduler });
  const pick = (s) => K(s[T.kWidgetNotThrottledKey], s[T.kSchedulerThrottlingKey]);
  assert.deepStrictEqual(states.map(pick), [K(true, false), K(false, true)]);
  assert.deepStrictEqual(pick(opener), K(false, true));
  // What every page's preferences leave as state: page scale fixed at 1,
  // no loads from drops.
  for (const s of [...states, opener]) {
    assert.deepStrictEqual([s[T.kMinimumPageScaleKey], s[T.kMaximumPageScaleKey], s[T.kCanAcceptLoadDropsKey]],
      [1, 1, false]);
  }
});
