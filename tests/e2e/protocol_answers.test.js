'use strict';
// Protocol handlers answering loads made through the test hook as a page
// would: what each answer gives (head, body, completion), redirects, stream
// bodies with back-pressure and abort, and request bodies shown to handlers.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const fixed = T.kProtocolResponseHeaderName.toLowerCase();

let report;
async function results() {
  if (!report) {
    const scratch = tempDir();
    const r = await run([fixture('protocol_answers'), texts, scratch],
      { env: { XDG_CONFIG_HOME: scratch } });
    assert.strictEqual(r.code, 0, r.stderr);
    const line = r.stdout.split('\n').find((l) => l.startsWith('{'));
    assert.ok(line, r.stdout + r.stderr);
    report = JSON.parse(line);
    assert.strictEqual(report.error, undefined, report.error);
  }
  return report;
}

test('answers: head, body and completion per kind', async () => {
  const a = (await results()).answers;
  // [case, status or null for no head, body, completion code]
  const table = [
    ['text', 200, 'hello', 0],
    ['buffer', 200, 'a\u0000\ufffd', 0],
    ['notFound', 404, 'gone', 0],
    ['headerList', 200, 'x', 0],
    ['freeText', 200, 'free', 0],
    ['freeNull', 200, '', 0],
    ['file', 200, 'file body', 0],
    ['stream', 200, 'streamed', 0],
    ['freeStream', 200, 'free stream', 0],
    ['numberToString', null, '', -2],
    ['noArgument', null, '', -11],
    // URL answers are fetched: these name a port nothing listens on.
    ['url', null, '', -102],
    ['freeUrl', null, '', -102],
    // A throwing handler fails its load; its later answer does nothing.
    ['throws', null, '', -2],
    // Only negative errors end a load: 0 is none, positives are no code.
    ['errorZero', 200, 'zero is no error', 0],
    ['errorPositive', null, '', -2],
    // A status line outside 100-599 is no response.
    ['status99', null, '', -2],
    ['status600', null, '', -2],
    ['status599', 599, 'x', 0],
    // Header lines from script cannot forge others.
    ['forgedValue', null, '', -2],
    ['forgedName', null, '', -2],
  ];
  for (const [name, status, body, code] of table) {
    const r = a[name];
    assert.strictEqual(r.head ? r.head.status : null, status, name);
    assert.strictEqual(r.body, body, name);
    assert.strictEqual(r.code, code, name);
    if (name !== 'buffer') assert.strictEqual(r.decoded, Buffer.byteLength(body), name);
  }
  assert.strictEqual(a.buffer.decoded, 3);
  assert.strictEqual(a.notFound.head.line, 'HTTP/1.1 404 Not Found');
  assert.deepStrictEqual(a.uncaught, ['handler threw']);
  assert.deepStrictEqual(a.headerList.head.headers['x-list'], ['a', 'b']);
  // A Content-Type in any case sets the MIME type and charset; the MIME-type
  // field then adds no second line. Alone it adds exactly one.
  assert.deepStrictEqual([a.contentType.head.mime, a.contentType.head.charset], ['application/json', 'latin1']);
  assert.deepStrictEqual(a.contentType.head.headers['content-type'], ['application/json; charset=latin1']);
  assert.deepStrictEqual(a.mimeOnly.head.headers['content-type'], ['text/plain']);
  assert.strictEqual(a.mimeOnly.head.mime, 'text/plain');
  // A Content-Length that does not parse whole leaves the length unknown.
  assert.strictEqual(a.badLength.head.length, -1);
  // The fixed header: memory and file bodies only.
  for (const name of ['text', 'buffer', 'notFound', 'freeText', 'file'])
    assert.deepStrictEqual(a[name].head.headers[fixed], [T.kProtocolResponseHeaderValue], name);
  for (const name of ['stream', 'freeStream', 'freeNull'])
    assert.strictEqual(a[name].head.headers[fixed], undefined, name);
  // An error with data ends every kind without a head.
  assert.strictEqual(a.errorPerKind.length, 6);
  for (const r of a.errorPerKind) assert.deepStrictEqual([r.head, r.code, r.body], [null, -6, '']);
});

test('redirects: the handler again on the same scheme; bodies, methods, invalid and cross-scheme locations', async () => {
  const r = (await results()).redirects;
  const seen = (x) => JSON.parse(x.body);
  // A relative Location resolves against the request's URL.
  assert.deepStrictEqual(r.foundCalls.map((u) => new URL(u).pathname), ['/start', '/next']);
  assert.deepStrictEqual(seen(r.found), { url: r.found.redirects[0], method: 'GET', upload: false });
  // 303 after POST: GET without the body; 307 keeps both.
  assert.deepStrictEqual([seen(r.seeOther).method, seen(r.seeOther).upload], ['GET', false]);
  assert.deepStrictEqual([seen(r.temporary).method, seen(r.temporary).upload], ['POST', true]);
  assert.deepStrictEqual([r.invalid.code, r.invalid.head], [-303, null]);
  // Another scheme is its own factory's to serve: the protocol loader
  // refuses to follow, and the page starts again with that factory.
  assert.deepStrictEqual([r.crossFollowed.code, r.crossFollowed.redirects], [-311, ['other://x/']]);
  assert.deepStrictEqual([r.crossUnknown.code, r.crossUnknown.head], [-302, null]);
  assert.deepStrictEqual([r.crossRestart.code, r.crossRestart.redirects.length], [0, 1]);
  assert.deepStrictEqual(seen(r.crossRestart), { url: r.crossRestart.redirects[0], method: 'POST', upload: true });
  assert.deepStrictEqual([r.crossFile.code, r.crossFile.body], [0, 'file target']);
  // The page follows twenty redirects, not the twenty-first.
  assert.deepStrictEqual([r.endless.code, r.endless.redirects.length], [-310, 21]);
});

test('streams: back-pressure, order, failures, text chunks and abort', async () => {
  const s = (await results()).streams;
  const p = s.paced;
  assert.strictEqual(p.first, 1);
  assert.ok(p.pulledWhilePaused <= p.capacity + p.highWaterMark + 2 * p.chunk,
    `pulled ${p.pulledWhilePaused} while paused`);
  assert.ok(p.pulledWhilePaused < p.total);
  assert.strictEqual(p.inOrder, true);
  assert.deepStrictEqual([p.done.code, p.done.decoded, p.received], [0, p.total, p.total]);
  // Chunks that come after an empty read still arrive, all of them.
  assert.deepStrictEqual([s.late.body, s.late.code, s.late.decoded], ['part0.part1.part2.part3.part4.', 0, 30]);
  // A failure while a chunk is being written: -2 once it is written.
  assert.deepStrictEqual([s.failed.code, s.failed.body, s.failed.decoded], [-2, s.failed.big, s.failed.big]);
  // Text chunks are their UTF-8 bytes; other values fail the load.
  assert.deepStrictEqual([s.text.body, s.text.code, s.text.decoded],
    [s.text.expected, 0, Buffer.byteLength(s.text.expected)]);
  assert.strictEqual(s.objects.code, -2);
  // Abort: three unsubscribes and one destroy; after an end, no destroy.
  assert.deepStrictEqual(s.abortOpen, { unsubscribes: 3, destroys: 1, code: -2 });
  assert.deepStrictEqual(s.abortEnded, { unsubscribes: 3, destroys: 0, code: 0 });
});

test('request bodies: bytes, a file past 4 GiB, a pipe element read once by id, a chunked element', async () => {
  const b = (await results()).bodies;
  assert.deepStrictEqual(b.bytes, { code: 0, got: [{ type: 'rawData', text: 'raw bytes' }] });
  assert.deepStrictEqual(b.file, { code: 0, got: [{ type: 'file', offset: b.offset, length: 5, text: 'tail!' }] });
  assert.strictEqual(b.offset, 2 ** 32 + 5);
  assert.deepStrictEqual(b.pipe.got, [{
    type: 'blob', holder: T.kPipeHandleHolderTypeName, first: 'piped bytes',
    second: `rejected: ${T.kPipeBodyReadError}`,
  }]);
  // The buffer grows with the bytes, not to the getter's word: a told size
  // past what a buffer holds, or one the bytes do not match, fails the read.
  assert.deepStrictEqual(b.toldSizes, Array(3).fill(`rejected: ${T.kPipeBodyReadError}`));
  assert.deepStrictEqual(b.chunked, { code: 0, got: [{ type: 'stream', text: 'one two three' }] });
  assert.strictEqual(b.unknownId, T.kPipeBodyNotFoundError);
});
