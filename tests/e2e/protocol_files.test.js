'use strict';
// File answers of protocol handlers go through the archive file loader:
// entries packed in an archive and unpacked beside it, files outside,
// ranges, the failures, and the MIME type from the extension unless the
// answer names one.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir, tool, tools } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

// 10,000 bytes in which every range differs.
const data = Buffer.alloc(10000);
for (let i = 0, x = 1; i < data.length; i++) {
  x = (Math.imul(x, 1103515245) + 12345) >>> 0;
  data[i] = x >>> 24;
}

test('file answers: archives, ranges, failures and MIME types', async () => {
  const dir = tempDir();
  const source = path.join(dir, 'src');
  fs.mkdirSync(path.join(source, 'side'), { recursive: true });
  fs.writeFileSync(path.join(source, 'data.bin'), data);
  fs.writeFileSync(path.join(source, 'page.html'), '<p>packed</p>');
  fs.writeFileSync(path.join(source, 'side', 'u.txt'), 'unpacked bytes');
  const archive = path.join(dir, 'app.vesk');
  tool(tools.vesk, ['pack', source, archive, '--unpack', 'side/*']);
  const outside = path.join(dir, 'outside.bin');
  fs.writeFileSync(outside, data);
  fs.writeFileSync(path.join(dir, 'empty.txt'), '');
  const inArchive = (name) => path.join(archive, name);

  const whole = [200, undefined, data];
  // [case, answer, Range, status or null for no head, Content-Range, body, completion, MIME type]
  const table = [
    ['packed', { path: inArchive('data.bin') }, null, ...whole, 0, 'application/octet-stream'],
    ['packed html, as a string', inArchive('page.html'), null, 200, undefined, Buffer.from('<p>packed</p>'), 0, 'text/html'],
    ['unpacked', { path: inArchive('side/u.txt') }, null, 200, undefined, Buffer.from('unpacked bytes'), 0, 'text/plain'],
    ['outside', { path: outside }, null, ...whole, 0, 'application/octet-stream'],
    ['answer names the type', { path: inArchive('page.html'), mimeType: 'text/x-own' }, null, 200, undefined,
      Buffer.from('<p>packed</p>'), 0, 'text/x-own'],
    ['packed range', { path: inArchive('data.bin') }, 'bytes=100-199', 206, 'bytes 100-199/10000', data.subarray(100, 200), 0],
    ['outside open range', { path: outside }, 'bytes=5000-', 206, 'bytes 5000-9999/10000', data.subarray(5000), 0],
    ['range, status not 200', { path: outside, statusCode: 203 }, 'bytes=0-9', 203, undefined, data.subarray(0, 10), 0],
    ['two ranges', { path: outside }, 'bytes=0-1,5-6', null, undefined, Buffer.alloc(0), -328],
    ['range of an empty file', { path: path.join(dir, 'empty.txt') }, 'bytes=0-', null, undefined, Buffer.alloc(0), -328],
    ['missing in the archive', { path: inArchive('nope.txt') }, null, null, undefined, Buffer.alloc(0), -6],
    ['missing outside', { path: path.join(dir, 'nope.txt') }, null, null, undefined, Buffer.alloc(0), -6],
  ];
  const cases = table.map(([, answer, range]) => ({ answer, range }));
  const r = await run([fixture('protocol_files'), texts, JSON.stringify(cases)],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir } });
  const report = reportOf(r);
  const fixed = T.kProtocolResponseHeaderName.toLowerCase();
  table.forEach(([name, , , status, contentRange, body, code, mime], i) => {
    const got = report.results[i];
    assert.strictEqual(got.status, status, name);
    assert.strictEqual(got.code, code, name);
    assert.ok(Buffer.from(got.body, 'base64').equals(body), name);
    if (status === null) return;
    assert.deepStrictEqual(got.headers['content-range'], contentRange && [contentRange], name);
    assert.deepStrictEqual(got.headers[fixed], [T.kProtocolResponseHeaderValue], name);
    if (mime) {
      assert.strictEqual(got.mime, mime, name);
      assert.strictEqual(got.headers['content-type'].length, 1, name);
    }
  });
});
