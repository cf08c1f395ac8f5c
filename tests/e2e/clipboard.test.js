'use strict';
// The clipboard module on the real executable, without a display: the
// in-memory clipboards, the type argument of each function, the one-commit
// dictionary, raw formats as buffers, argument errors, Latin-1 text and
// HTML fragments at untrusted offsets.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const argumentError = (index, type) => `TypeError: ${T.kArgumentErrorBeforeIndex}${index}${T.kArgumentErrorBeforeType}${type}`;
const notBuffer = `Error: ${T.kClipboardNotBufferError}`;
const badName = `Error: ${T.kClipboardBadFormatNameError}`;

let report;
test.before(async () => {
  report = reportOf(await run([fixture('clipboard_app'), texts]));
});

test('only "selection" picks the selection clipboard, for every typed function', () => {
  const standard = { text: 't', html: '<b>h</b>', rtf: '{\\rtf1 r}', buffer: true, bookmark: 2, image: true };
  const empty = { text: '', html: '', rtf: '', buffer: false, bookmark: 0, image: false };
  const expect = (onSelection) => {
    const out = {};
    for (const key of Object.keys(standard))
      out[key] = onSelection ? { standard: empty[key], selection: standard[key] } : { standard: standard[key], selection: empty[key] };
    out.afterClear = onSelection ? { standard: 'd', selection: '' } : { standard: '', selection: 's' };
    return out;
  };
  const { replaced, ...byType } = report.types;
  assert.deepStrictEqual(byType, {
    selection: expect(true),
    capital: expect(false),
    other: expect(false),
    number: expect(false),
    none: expect(false),
  });
  // A later write replaces everything the clipboard held.
  assert.deepStrictEqual(replaced.standard, { formats: ['text/html'], text: '' });
});

test('the dictionary writes text, bookmark, RTF, HTML and image in one commit', () => {
  const d = report.dictionary;
  assert.deepStrictEqual(d.all, {
    image: true,
    formats: ['text/plain', 'text/html', 'text/rtf', 'text/uri-list', T.kMimeTypeBookmarkTitle, 'image/png'],
    text: 'https://example.com/a',
    rtf: '{\\rtf1 é}',
    html: '<i>é</i>',
    bookmark: { [T.kTitleKey]: 'A page', [T.kClipboardBookmarkUrlKey]: 'https://example.com/a' },
  });
  // An empty dictionary leaves the clipboard as it was.
  assert.deepStrictEqual(d.afterEmpty, d.all.formats);
  // A title without text is no bookmark; the rest of the dictionary
  // replaces the earlier contents.
  assert.deepStrictEqual(d.noText, {
    formats: ['text/rtf'],
    bookmark: { [T.kTitleKey]: '', [T.kClipboardBookmarkUrlKey]: '' },
  });
  assert.strictEqual(d.notObject, argumentError(0, 'string'));
});

test('raw formats round-trip as buffers; only a Buffer is written', () => {
  assert.deepStrictEqual(report.buffers, {
    read: [0, 255, 10, 128],
    isBuffer: true,
    copied: true,
    missing: [],
    asText: '',
    notBuffer: [notBuffer, notBuffer, 'TypeError: Insufficient number of arguments.'],
    unchanged: true,
    noFormat: argumentError(0, 'number'),
    badNames: [badName, badName, badName],
    longestName: 'b',
  });
});

test('bookmark reads, raw reads and file lists use the standard clipboard whatever follows', () => {
  const u = report.untyped;
  assert.deepStrictEqual(u.bookmark, { [T.kTitleKey]: 'Std', [T.kClipboardBookmarkUrlKey]: 'https://d.example/' });
  assert.strictEqual(u.read, 'std');
  assert.strictEqual(u.buffer, 'std');
  const folder = fixture('clipboard_app');
  assert.strictEqual(u.files, `file://${folder}/a%20b.txt\r\nfile://${folder}/%25%23.txt\r\n`);
  assert.deepStrictEqual(u.filesSelection, ['x/y']);
  assert.strictEqual(u.badList, argumentError(0, 'array'));
});

test('argument errors, the find-text pair, Latin-1 text and clamped HTML fragments', () => {
  const e = report.edges;
  assert.strictEqual(e.hasNoFormat, 'TypeError: Insufficient number of arguments.');
  assert.strictEqual(e.bookmarkNoUrl, 'TypeError: Insufficient number of arguments.');
  assert.strictEqual(e.textNotString, argumentError(0, 'number'));
  assert.strictEqual(e.findText, '');
  assert.strictEqual(e.writeFind, undefined);
  assert.strictEqual(e.writeFindNotString, argumentError(0, 'object'));
  assert.strictEqual(e.afterFind, 'kept');
  assert.strictEqual(e.ansi, 'caf\u00e9 \u00ff');
  assert.deepStrictEqual(e.ansiFormats, ['text/plain']);
  // <p>0123456789</p> at (3,13), (3,1000), (13,3), (1000,2000), (0,0), (0,17).
  assert.deepStrictEqual(e.html, ['0123456789', '0123456789</p>', '', '', '', '<p>0123456789</p>']);
});

test('the twenty functions, in their order', () => {
  const names = ['AvailableFormats', 'Has', 'Read', 'Write', 'ReadText', 'WriteText', 'ReadRtf', 'WriteRtf',
    'ReadHtml', 'WriteHtml', 'ReadBookmark', 'WriteBookmark', 'ReadImage', 'WriteImage', 'ReadFindText',
    'WriteFindText', 'ReadBuffer', 'WriteBuffer', 'WriteFiles', 'Clear'];
  assert.deepStrictEqual(report.functions, names.map((n) => T[`kClipboard${n}Function`]));
});

test('images: none before the application is ready, empty ones write nothing, bad PNG bytes read empty', () => {
  assert.strictEqual(report.beforeReady, `Error: ${T.kClipboardImageBeforeReadyError}`);
  assert.deepStrictEqual(report.images, {
    none: true,
    afterEmpty: ['text/plain'],
    notImage: argumentError(0, 'number'),
    missingPath: argumentError(0, 'string'),
    badPng: true,
  });
});
