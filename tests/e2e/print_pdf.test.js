'use strict';
// Printing pages to PDF on the real executable: the page's visible text in
// order (read back with pdftotext), paper sizes and page counts (pdfinfo),
// ranges, tags and outlines, and the refusals of bad options.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

function writePage(folder, name, html) {
  const file = path.join(folder, name);
  fs.writeFileSync(file, html);
  return `file://${file}`;
}

async function printSteps(folder, steps) {
  const r = await run([fixture('print_app'), texts, JSON.stringify({ folder, steps })]);
  assert.strictEqual(r.code, 0, r.stderr);
  return reportOf(r).steps;
}

const pdftotext = (file) => execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
function pdfinfo(file) {
  const out = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  const field = (name) => (new RegExp(`^${name}:\\s*(.*)$`, 'm').exec(out) || [])[1];
  return { pages: Number(field('Pages')), size: field('Page size'), tagged: field('Tagged'), title: field('Title') };
}

const PARAGRAPHS = `<!DOCTYPE html><html><head><title>Long</title></head><body>${
  Array.from({ length: 100 }, (_, i) => `<p>Paragraph number ${i} of the long document, with a few words more.</p>`)
    .join('')}</body></html>`;

test('the text prints in order, hidden and script text left out, a page break kept', async () => {
  const folder = tempDir();
  const page = writePage(folder, 'doc.html', `<!DOCTYPE html><html><head><title>Doc é</title>
    <style>.gone { display: none }</style><script>var secret = "script text";</script></head><body>
    <h1>First heading</h1><p>A paragraph with <b>bold</b> words.</p>
    <ul><li>Item one</li><li>Item two</li></ul>
    <pre>  pre  formatted</pre>
    <table><tr><td>cell A</td><td>cell B</td></tr></table>
    <img alt="picture text" src="none.png">
    <p hidden>hidden attribute</p><p class="gone">hidden by style</p><template><p>template text</p></template>
    <a href="https://example.test/">a lone link</a>
    <a href="javascript:alert('pdf')">a script link</a><a href="file:///etc/passwd">a file link</a>
    <p style="break-before: page">Greek Ελληνικά and Hebrew עברית</p>
    <script>document.body.insertAdjacentHTML('beforeend', '<p>added by script</p>');</script>
    </body></html>`);
  const [result] = await printSteps(folder, [{ page, pdf: {}, file: 'doc.pdf' }]);
  assert.deepStrictEqual(result, { buffer: true, size: result.size });
  const file = path.join(folder, 'doc.pdf');
  const text = pdftotext(file);
  const order = ['First heading', 'A paragraph with bold words.', 'Item one', 'Item two', 'formatted',
    'cell A', 'cell B', 'picture text', 'a lone link', 'Greek Ελληνικά', 'added by script'];
  let at = -1;
  for (const piece of order) {
    const found = text.indexOf(piece, at + 1);
    assert.ok(found > at, `${piece} after the one before it in:\n${text}`);
    at = found;
  }
  for (const absent of ['script text', 'hidden attribute', 'hidden by style', 'template text'])
    assert.ok(!text.includes(absent), absent);
  // Web links are links of the PDF; a script or file target stays text.
  const bytes = fs.readFileSync(file).toString('latin1');
  assert.ok(bytes.includes('/URI (https://example.test/)'), 'the web link');
  assert.ok(text.includes('a script link') && text.includes('a file link'));
  assert.ok(!bytes.includes('javascript:') && !bytes.includes('/etc/passwd'), 'no script or file target');
  const info = pdfinfo(file);
  // The break: the last two blocks on a page of their own.
  assert.strictEqual(info.pages, 2);
  assert.strictEqual(info.title, 'Doc é');
  assert.ok(text.split('\f')[1].includes('Greek'), text);
  fs.rmSync(folder, { recursive: true, force: true });
});

test('window.print answers as a cancelled dialog, between the two print events', async () => {
  const folder = tempDir();
  const page = writePage(folder, 'p.html', '<p>x</p>');
  const script = `(() => {
    const seen = [];
    addEventListener('beforeprint', () => seen.push('before'));
    addEventListener('afterprint', () => seen.push('after'));
    seen.push(String(window.print()));
    return seen.join();
  })()`;
  const results = await printSteps(folder, [{ page, script }, { page, pdf: {}, file: 'a.pdf' }, { page, script }]);
  assert.deepStrictEqual(results[0], { value: 'before,after,undefined' });
  assert.strictEqual(results[1].buffer, true);
  assert.deepStrictEqual(results[2], results[0]);
  fs.rmSync(folder, { recursive: true, force: true });
});

test('100 paragraphs on letter, A4 and landscape; a range; tags and an outline', async () => {
  const folder = tempDir();
  const page = writePage(folder, 'long.html', PARAGRAPHS);
  const heads = writePage(folder, 'heads.html',
    '<h1>Chapter</h1><p>text</p><h2>Section</h2><p>more</p>');
  const results = await printSteps(folder, [
    { page, pdf: {}, file: 'letter.pdf' },
    { page, pdf: { paperWidth: 8.27, paperHeight: 11.69 }, file: 'a4.pdf' },
    { page, pdf: { landscape: true }, file: 'landscape.pdf' },
    { page, pdf: { pageRanges: '2-3' }, file: 'range.pdf' },
    { page, pdf: { scale: 0.5 }, file: 'small.pdf' },
    { page: heads, pdf: {}, file: 'plain.pdf' },
    { page: heads, pdf: { generateTaggedPDF: true, generateDocumentOutline: true }, file: 'tagged.pdf' },
  ]);
  for (const r of results) assert.strictEqual(r.buffer, true, JSON.stringify(results));
  const info = (name) => pdfinfo(path.join(folder, name));
  const letter = info('letter.pdf');
  assert.match(letter.size, /^612 x 792 pts/);
  assert.ok(letter.pages >= 3, String(letter.pages));
  assert.match(info('a4.pdf').size, /^595\.4\d* x 841\.6\d* pts/);
  const landscape = info('landscape.pdf');
  assert.match(landscape.size, /^792 x 612 pts/);
  assert.ok(landscape.pages > letter.pages, `${landscape.pages} > ${letter.pages}`);
  assert.strictEqual(info('range.pdf').pages, 2);
  assert.ok(info('small.pdf').pages < letter.pages);
  // The range starts at the second page.
  assert.ok(!pdftotext(path.join(folder, 'range.pdf')).includes('Paragraph number 0 '));
  assert.strictEqual(info('plain.pdf').tagged, 'no');
  assert.strictEqual(info('tagged.pdf').tagged, 'yes');
  const plain = fs.readFileSync(path.join(folder, 'plain.pdf'));
  const tagged = fs.readFileSync(path.join(folder, 'tagged.pdf'));
  assert.ok(!plain.includes('/StructTreeRoot') && !plain.includes('/Outlines'));
  assert.ok(tagged.includes('/StructTreeRoot') && tagged.includes('/S /H1') && tagged.includes('/S /H2'));
  assert.ok(tagged.includes('/Outlines') && tagged.includes('(Chapter)') && tagged.includes('(Section)'));
  fs.rmSync(folder, { recursive: true, force: true });
});

test('header and footer templates show their markers\' values', async () => {
  const folder = tempDir();
  const page = writePage(folder, 'long.html', PARAGRAPHS);
  const [r] = await printSteps(folder, [{ page, pdf: {
    displayHeaderFooter: true, pageRanges: '1-2',
    headerTemplate: `T=${T.kTitleMarker}`, footerTemplate: `P ${T.kPageNumberMarker} of ${T.kPageCountMarker}`,
  }, file: 'hf.pdf' }]);
  assert.strictEqual(r.buffer, true, JSON.stringify(r));
  const pages = pdftotext(path.join(folder, 'hf.pdf')).split('\f');
  assert.match(pages[0], /T=Long/);
  assert.match(pages[0], /P 1 of 2/);
  assert.match(pages[1], /P 2 of 2/);
  fs.rmSync(folder, { recursive: true, force: true });
});

test('bad options reject with the option prefix; a range past the last page with the job prefix', async () => {
  const folder = tempDir();
  const page = writePage(folder, 'short.html', '<p>one page</p>');
  const cases = [
    [{ paperWidth: 0 }, T.kPaperWidthError],
    [{ paperWidth: 'NaN' }, T.kPaperWidthError],
    [{ marginTop: -1 }, T.kMarginError],
    [{ marginLeft: 5, marginRight: 4 }, T.kMarginsTooLargeError],
    [{ scale: 5 }, T.kScaleError],
    [{ pageRanges: '3-1' }, T.kPageRangeOrderError],
    [{ pageRanges: 'x' }, T.kPageRangeSyntaxError],
  ];
  const steps = cases.map(([pdf]) => ({ page, pdf, file: 'never.pdf' }));
  steps.push({ page, pdf: { pageRanges: '2' }, file: 'never.pdf' });
  const results = await printSteps(folder, steps);
  cases.forEach(([options, reason], i) => {
    assert.deepStrictEqual(results[i], { error: `Error: ${T.kPdfOptionsErrorPrefix}${reason}` }, JSON.stringify(options));
  });
  assert.deepStrictEqual(results.at(-1), { error: `Error: ${T.kPdfFailedPrefix}${T.kPageCountExceededText}` });
  assert.ok(!fs.existsSync(path.join(folder, 'never.pdf')));
  const [destroyed] = await printSteps(folder, [{ page, destroyedCalls: true }]);
  assert.deepStrictEqual(destroyed, Array(4).fill(`TypeError: ${T.kDestroyedObjectError}`));
  fs.rmSync(folder, { recursive: true, force: true });
});

test('a focused subframe holding a text selection is the frame printed; else the main frame', async () => {
  const folder = tempDir();
  // The child changes its focus and selection on the parent's word, and
  // answers once it did. Script and the engine's editing both count.
  writePage(folder, 'child.html', `<!DOCTYPE html><html><body>
    <p id="words" tabindex="0">Child frame words</p><input id="field" value="child field">
    <script>
      const words = document.getElementById('words');
      const field = document.getElementById('field');
      const range = document.createRange();
      const steps = {
        select: () => { words.focus(); getSelection().selectAllChildren(words); },
        collapse: () => getSelection().collapseToEnd(),
        rangeMoves: () => { range.selectNodeContents(words); getSelection().removeAllRanges();
          getSelection().addRange(range); range.collapse(true); },
        rangeGrows: () => range.setEnd(words.firstChild, 5),
        field: () => { getSelection().removeAllRanges(); field.focus(); field.setSelectionRange(0, 5); },
        fieldCollapsed: () => field.setSelectionRange(2, 2),
      };
      addEventListener('message', (e) => { steps[e.data](); parent.postMessage('done', '*'); });
    </script></body></html>`);
  const page = writePage(folder, 'main.html', `<!DOCTYPE html><html><body><p>Main frame text</p>
    <input id="main"><iframe src="child.html"></iframe></body></html>`);
  const inChild = (step) => ({ page, script: `new Promise((resolve) => {
      addEventListener('message', function on() { removeEventListener('message', on); resolve(true); });
      document.querySelector('iframe').contentWindow.postMessage(${JSON.stringify(step)}, '*');
    })` });
  const cases = [
    // [what, steps before printing, the frame printed]
    ['nothing selected', [], 'main'],
    ['a selection in the focused child', [inChild('select')], 'child'],
    ['the selection collapsed', [inChild('collapse')], 'main'],
    ['the selected range itself collapsed', [inChild('rangeMoves')], 'main'],
    ['the selected range grown again', [inChild('rangeGrows')], 'child'],
    ['focus back in the main frame', [{ page, script: `document.getElementById('main').focus(); true` }], 'main'],
    ['a field selection in the child', [inChild('field')], 'child'],
    ['the field selection collapsed', [inChild('fieldCollapsed')], 'main'],
  ];
  const steps = [];
  cases.forEach(([, before], i) => steps.push(...before, { page, pdf: {}, file: `${i}.pdf` }));
  const results = await printSteps(folder, steps);
  for (const result of results) assert.ok(!result.error, JSON.stringify(result));
  cases.forEach(([what, , printed], i) => {
    const text = pdftotext(path.join(folder, `${i}.pdf`));
    assert.strictEqual(text.includes('Child frame words'), printed === 'child', `${what}: ${text}`);
    assert.strictEqual(text.includes('Main frame text'), printed === 'main', `${what}: ${text}`);
  });
  fs.rmSync(folder, { recursive: true, force: true });
});
