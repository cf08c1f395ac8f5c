'use strict';
// The clipboard shared over X11, checked with xclip on the test's Xvfb
// display: our HTML, selection text and targets as xclip reads them, its
// text (UTF-8 and Latin-1) and HTML as we read them, clearing, and an owner
// that never answers.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { exe, fixture, reportOf, run, x11Display } = require('./harness');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const skip = !x11Display ? 'needs an X display (ctest runs it under xvfb-run)'
  : spawnSync('xclip', ['-version']).error ? 'needs xclip (scripts/setup installs it)' : false;

// 10 MiB of 'xyzé' in UTF-8 (five bytes, four units), cut at the end.
const bigUnits = Buffer.alloc(10 * 1024 * 1024, 'xyzé').toString('utf8').length;

test('the clipboard is shared with xclip both ways', { skip }, async () => {
  const out = reportOf(await run([fixture('clipboard_x11_app'), texts],
    { env: { DISPLAY: x11Display }, timeoutMs: 60000 }));
  const { stoppedMs, ...rest } = out;
  assert.deepStrictEqual(rest, {
    ourHtml: '<b>gras é</b>',
    ourHtmlTargets: 'TARGETS\ntext/html\n',
    ourPrimary: 'primaire é',
    // STRING is Latin-1: é is one byte.
    ourPrimaryLatin1: 'primaire \u00e9',
    ourPrimaryTargets: 'TARGETS\nUTF8_STRING\nSTRING\nTEXT\ntext/plain;charset=utf-8\ntext/plain\n',
    clipboardStill: '<b>gras é</b>',
    ourCustom: [0, 1, 2, 255],
    afterClear: null,
    theirText: 'leur texte é',
    theirLatin1: 'caf\u00e9 \u00ff',
    theirHtml: '<i>leur é</i>',
    theirFormats: ['text/html'],
    theirPrimary: 'leur sélection',
    standardUntouched: '<i>leur é</i>',
    bigToXclip: { bytes: Math.floor(10 * 1024 * 1024 / 17) * 17, same: true },
    bigFromXclip: { units: bigUnits, same: true },
    stoppedOwner: '',
    timerRanDuringCall: false,
    timerRanAfter: true,
  });
  // Given up within the bound, not hung and not at once.
  assert.ok(stoppedMs >= 1900 && stoppedMs < 4000, `${stoppedMs} ms`);
});
