'use strict';
// Printing pages on printers: the harness's IPP responder stands in for
// the CUPS scheduler, keeps every job's attributes and PDF, and the test
// reads them back (pdfinfo, pdftotext).
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const { startIppServer, TAG } = require('./ipp_server');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

const PRINTERS = [
  { name: 'bare', attributes: [] },
  { name: 'office', attributes: [[TAG.resolution, 'printer-resolution-default', [600, 600, 3]]] },
  // A printer giving a resolution of 0 on one axis.
  { name: 'zero', attributes: [[TAG.resolution, 'printer-resolution-default', [0, 1200, 3]]] },
];

async function printSteps(server, folder, steps) {
  const home = tempDir();
  const env = { HOME: home, XDG_CONFIG_HOME: home, CUPS_SERVER: server, LPDEST: undefined, PRINTER: undefined };
  const r = await run([fixture('print_app'), texts, JSON.stringify({ folder, steps })], { env });
  const out = reportOf(r).steps;
  fs.rmSync(home, { recursive: true, force: true });
  return { out, stderr: r.stderr };
}

function pdfOf(folder, job, name) {
  const file = path.join(folder, name);
  fs.writeFileSync(file, job.document);
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  return { file, pages: Number(/^Pages:\s*(\d+)/m.exec(info)[1]), size: /^Page size:\s*(.*)$/m.exec(info)[1] };
}

// Where pdftotext puts the first word of a page: [xMin, yMin] in points.
function firstWord(file) {
  const html = execFileSync('pdftotext', ['-bbox', '-f', '1', '-l', '1', file, '-'], { encoding: 'utf8' });
  const m = /<word xMin="([\d.]+)" yMin="([\d.]+)"/.exec(html);
  return [Number(m[1]), Number(m[2])];
}

const longPage = (folder) => {
  const file = path.join(folder, 'long.html');
  fs.writeFileSync(file, `<title>Long</title>${Array.from({ length: 120 }, (_, i) =>
    `<p>Line ${i} of a document long enough for several pages.</p>`).join('')}`);
  return `file://${file}`;
};

test('jobs on the print server: defaults, options, ranges, margins and resolutions', async () => {
  const server = await startIppServer({ printers: PRINTERS, defaultName: 'office' });
  const folder = tempDir();
  try {
    const page = longPage(folder);
    const { out } = await printSteps(`127.0.0.1:${server.port}`, folder, [
      { page, print: {} },
      { page, print: { pageRanges: [{ from: 0, to: 1 }] } },
      { page, print: { margins: { marginType: 'custom', top: 144 } } },
      { page, print: { dpi: {} } },
      { page, print: { dpi: { horizontal: 200, vertical: 100 } } },
      { page, print: { deviceName: 'bare' } },
      { page, print: { deviceName: 'zero' } },
      { page, print: { landscape: true, copies: 2, collate: false, color: false, duplexMode: 'longEdge',
        pagesPerSheet: 2 } },
    ]);
    assert.deepStrictEqual(out, out.map(() => ({ ok: true, reason: '' })));
    const jobs = server.jobs;
    assert.strictEqual(jobs.length, 8);
    const pick = (job) => ({ printer: job.printer, copies: job.attributes.copies,
      sides: job.attributes.sides, color: job.attributes['print-color-mode'],
      numberUp: job.attributes['number-up'], orientation: job.attributes['orientation-requested'],
      resolution: job.attributes['printer-resolution'], format: job.attributes['document-format'] });
    const defaults = { printer: 'office', copies: 1, sides: 'one-sided', color: 'color', numberUp: 1,
      orientation: 3, resolution: [600, 600, 3], format: 'application/pdf' };
    assert.deepStrictEqual(pick(jobs[0]), defaults);
    const all = pdfOf(folder, jobs[0], 'all.pdf');
    assert.match(all.size, /^612 x 792 pts/);
    assert.ok(all.pages >= 3, String(all.pages));
    // Pages 0 and 1 counted from 0: the first two.
    assert.strictEqual(pdfOf(folder, jobs[1], 'range.pdf').pages, 2);
    // Custom margins with only a top: 2 inches down, flush left.
    const [x, y] = firstWord(pdfOf(folder, jobs[2], 'margins.pdf').file);
    const [x0, y0] = firstWord(all.file);
    assert.ok(y >= 144 && y < 160, String(y));
    assert.ok(x < 2 && x0 > 25 && y0 < 40, `${x} ${x0} ${y0}`);
    // A DPI object: its values, 72 by 72 where it has none; the printer's
    // own is not asked for.
    assert.deepStrictEqual(jobs[3].attributes['printer-resolution'], [72, 72, 3]);
    assert.deepStrictEqual(jobs[4].attributes['printer-resolution'], [200, 100, 3]);
    // No resolution: 300 by 300; a resolution of 0: 300 on that axis.
    assert.deepStrictEqual(pick(jobs[5]), { ...defaults, printer: 'bare', resolution: [300, 300, 3] });
    assert.deepStrictEqual(jobs[6].attributes['printer-resolution'], [300, 1200, 3]);
    assert.deepStrictEqual(pick(jobs[7]), { ...defaults, copies: 2, sides: 'two-sided-long-edge',
      color: 'monochrome', numberUp: 2, orientation: 4 });
    assert.match(pdfOf(folder, jobs[7], 'wide.pdf').size, /^792 x 612 pts/);
    assert.ok(execFileSync('pdftotext', [all.file, '-'], { encoding: 'utf8' }).includes('Line 0 of a document'));
  } finally {
    await server.close();
    fs.rmSync(folder, { recursive: true, force: true });
  }
});

test('the printer lookup\'s failures reach the callback', async () => {
  const folder = tempDir();
  const page = longPage(folder);
  const none = await startIppServer({ printers: [] });
  const some = await startIppServer({ printers: PRINTERS });
  try {
    // No default printer: the first one listed.
    const first = await printSteps(`127.0.0.1:${some.port}`, folder, [
      { page, print: {} },
      { page, print: { deviceName: 'nope' } },
      { page, print: {}, destroy: true },
      { page: `${page}?other`, removeManager: true },
    ]);
    assert.deepStrictEqual(first.out, [
      { ok: true, reason: '' },
      { ok: false, reason: T.kInvalidPrinterError },
      { ok: false, reason: T.kPrintPageGoneReason },
      // No print manager: nothing prints, and both callers hear so.
      { printed: { ok: false, reason: T.kPrintUnavailableReason }, pdf: `Error: ${T.kNoPrintManagerError}` },
    ]);
    assert.deepStrictEqual(some.jobs.map((j) => j.printer), ['bare']);
    const empty = await printSteps(`127.0.0.1:${none.port}`, folder, [{ page, print: {} }]);
    assert.deepStrictEqual(empty.out, [{ ok: false, reason: T.kNoPrintersError }]);
    // No server at all: the default's query fails (logged), then the list.
    const down = await printSteps('127.0.0.1:9', folder, [{ page, print: {} }, { page, callback: false }]);
    assert.deepStrictEqual(down.out, [{ ok: false, reason: T.kEnumeratePrintersError }, { returned: true }]);
  } finally {
    await none.close();
    await some.close();
    fs.rmSync(folder, { recursive: true, force: true });
  }
});
