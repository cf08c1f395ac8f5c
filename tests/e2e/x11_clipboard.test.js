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
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const skip = !x11Display ? 'needs an X display (ctest runs it under xvfb-run)'
  : spawnSync('xclip', ['-version']).error ? 'needs xclip (scripts/setup installs it)' : false;

// 10 MiB of 'xyzé' in UTF-8 (five bytes, four units), cut at the end.
const bigUnits = Buffer.alloc(10 * 1024 * 1024, 'xyzé').toString('utf8').length;

test('the clipboard is shared with xclip both ways', { skip }, async () => {
  const out = reportOf(await run([fixture('clipboard_x11_app'), texts],
    { env: { DISPLAY: x11Display }, timeoutMs: 60000 }));
  const { stoppedMs, stoppedImageMs, ...rest } = out;
  assert.deepStrictEqual(rest, {
    ourHtml: '<b>gras é</b>',
    ourHtmlTargets: 'TARGETS\nTIMESTAMP\ntext/html\n',
    ourPrimary: 'primaire é',
    // STRING is Latin-1: é is one byte.
    ourPrimaryLatin1: 'primaire \u00e9',
    ourPrimaryTargets: 'TARGETS\nTIMESTAMP\nUTF8_STRING\nSTRING\nTEXT\ntext/plain;charset=utf-8\ntext/plain\n',
    clipboardStill: '<b>gras é</b>',
    ourCustom: [0, 1, 2, 255],
    ourImageTargets: 'TARGETS\nTIMESTAMP\nimage/png\n',
    ourPng: { same: true },
    // One 32-bit item, which xclip (through Xlib) prints as a C long.
    ourTimestamp: { decimal: true, set: true },
    // A name that is no MIME type goes out behind our prefix.
    ourRenamedTargets: `TARGETS\nTIMESTAMP\n${T.kCustomFormatPrefix}com.example.ours\n`,
    ourRenamed: 'mine',
    afterClear: null,
    theirText: 'leur texte é',
    theirLatin1: 'caf\u00e9 \u00ff',
    theirHtml: '<i>leur é</i>',
    theirFormats: ['text/html'],
    theirPrimary: 'leur sélection',
    standardUntouched: '<i>leur é</i>',
    theirPng: { same: true },
    theirJpegSize: { [T.kImageWidthKey]: 3, [T.kImageHeightKey]: 2 },
    theirBadPng: true,
    // Listed under the name it came with, read under the script's name.
    theirRenamed: { formats: [`${T.kCustomFormatPrefix}com.example.theirs`], read: 'theirs', buffer: 'theirs', has: false },
    bigToXclip: { bytes: Math.floor(10 * 1024 * 1024 / 17) * 17, same: true },
    bigFromXclip: { units: bigUnits, same: true },
    stoppedOwner: '',
    timerRanDuringCall: false,
    timerRanAfter: true,
    stoppedOwnerImage: true,
  });
  // Given up within the bound, not hung and not at once.
  for (const ms of [stoppedMs, stoppedImageMs]) assert.ok(ms >= 1900 && ms < 4000, `${ms} ms`);
});
