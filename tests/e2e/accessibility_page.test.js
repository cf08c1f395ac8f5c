'use strict';
// The built-in accessibility page: its modes as they are and when locked,
// the pages and the windows with their own ids, a native window's tree to
// a depth with filters, an unknown window's notice, malformed requests
// ignored, and the host object only in the page's own main frame.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

async function scenario(name) {
  const dir = tempDir();
  fs.writeFileSync(path.join(dir, 'index.html'), '<title>plain page</title><p>plain</p>');
  const r = await run([fixture('accessibility_page_app'), texts, name, `file://${dir}/index.html`],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir }, timeoutMs: 90000 });
  assert.strictEqual(r.code, 0, `${r.stdout}\n${r.stderr}`);
  const line = r.stdout.split('\n').find((l) => l.startsWith('{'));
  assert.ok(line, r.stdout + r.stderr);
  const out = JSON.parse(line);
  assert.strictEqual(out.error, undefined, out.error);
  return out.result;
}

test('page data: modes free and locked, both pages, each window by its own id', async () => {
  const { free, locked, lockedSet, freeSet, apiType, ids } = await scenario('data');
  assert.strictEqual(lockedSet, T.kAccessibilityDisabledText);
  assert.strictEqual(freeSet, T.kAccessibilityOnText);
  assert.strictEqual(apiType, locked[T.kSupportedApiTypesKey][0]);
  const flags = [T.kNativeModeKey, T.kWebModeKey, T.kTextModeKey, T.kScreenReaderModeKey, T.kHtmlModeKey];
  // Nothing is on yet; the three that need the web mode are not
  // changeable while it is off.
  assert.deepStrictEqual(flags.map((k) => free[k]), [T.kAccessibilityOffText, T.kAccessibilityOffText,
    T.kAccessibilityDisabledText, T.kAccessibilityDisabledText, T.kAccessibilityDisabledText]);
  assert.strictEqual(free[T.kChangeKey], T.kAccessibilityOnText);
  // Locked: every flag disabled except the last, which stays on or off.
  assert.deepStrictEqual(flags.map((k) => locked[k]), flags.map(() => T.kAccessibilityDisabledText));
  assert.strictEqual(locked[T.kPdfPrintingModeKey], T.kAccessibilityOffText);
  assert.strictEqual(locked[T.kChangeKey], T.kAccessibilityOffText);
  assert.strictEqual(locked[T.kApiTypeKey], locked[T.kSupportedApiTypesKey].at(-1));
  assert.strictEqual(locked[T.kShowInternalKey], false);

  assert.strictEqual(new Set(ids).size, 2);
  assert.deepStrictEqual(locked[T.kWindowsKey].map((w) => [w[T.kWindowIdKey], w[T.kAccessibilityNameKey], w[T.kAccessibilityKindKey]]),
    [[ids[0], 'plain page', T.kWindowKind], [ids[1], 'Accessibility', T.kWindowKind]]);
  const pages = locked[T.kPagesKey];
  assert.deepStrictEqual(pages.map((p) => p[T.kAccessibilityNameKey]).sort(), ['Accessibility', 'plain page']);
  assert.ok(pages.some((p) => p[T.kAccessibilityUrlKey].startsWith(`${T.kInternalPagesScheme}://${T.kAccessibilityHost}/`)));
  for (const p of pages) {
    assert.strictEqual(p[T.kAccessibilityKindKey], T.kPageKind);
    assert.ok(Number.isInteger(p[T.kProcessIdKey]) && Number.isInteger(p[T.kRoutingIdKey]));
  }
});

test('tree requests: depth marks, filters, an unknown window, malformed requests ignored', async () => {
  const { id, events, early } = await scenario('tree');
  // Exactly the three well-formed requests were answered, in order.
  assert.strictEqual(early, 3);
  assert.deepStrictEqual(events.map((e) => [e[0], e[2]]),
    [[T.kTreeEvent, T.kShowTreeRequest], [T.kTreeEvent, T.kCopyTreeRequest], [T.kTreeEvent, T.kShowTreeRequest]]);
  const [full, filtered, unknown] = events.map((e) => e[1]);
  assert.strictEqual(full[T.kWindowIdKey], id);
  assert.strictEqual(full[T.kAccessibilityNameKey], 'plain page');
  const lines = full[T.kTreeKey].split('\n').filter(Boolean);
  const depthOf = (l) => l.match(/^\+*/)[0].length;
  assert.strictEqual(depthOf(lines[0]), 0);
  assert.match(lines[0], /name=plain page/);
  // The views made in script, by their bounds: each two marks deeper.
  const ours = [1, 2, 3].map((d) => lines.find((l) => l.includes(`bounds=${d * 10} 7 5 5`)));
  const base = depthOf(ours[0]);
  assert.deepStrictEqual(ours.map(depthOf), [base, base + 2, base + 4]);
  // Two marks per level, never more than one level below the line above.
  lines.forEach((l, i) => {
    assert.strictEqual(depthOf(l) % 2, 0, l);
    if (i) assert.ok(depthOf(l) <= depthOf(lines[i - 1]) + 2, l);
  });
  assert.ok(lines.some((l) => depthOf(l) === 6 && l.startsWith(T.kTreeIndent.repeat(3))));
  assert.ok(lines.every((l) => /role=\w+/.test(l)));
  // Empty names pass no filter here; denied ones are gone.
  assert.ok(!full[T.kTreeKey].includes('name= ') && !/name=$/m.test(full[T.kTreeKey]));
  const filteredLines = filtered[T.kTreeKey].split('\n').filter(Boolean);
  assert.strictEqual(filteredLines.length, lines.length);
  assert.ok(filteredLines.every((l) => !l.includes('visible=') && !l.includes('role=')));
  assert.ok(filteredLines.some((l) => l.includes('bounds=30 7 5 5')));

  assert.deepStrictEqual(unknown, { [T.kWindowIdKey]: id + 1000,
    [T.kAccessibilityNameKey]: T.kUnknownWindowTitle, [T.kErrorKey]: T.kUnknownWindowNotice });
});

test('only the built-in page itself gets the host object', async () => {
  const { plainHost, pageHost, framed } = await scenario('host');
  assert.strictEqual(pageHost, 'object');
  assert.strictEqual(plainHost, 'undefined');
  assert.notStrictEqual(framed, 'object');
});
