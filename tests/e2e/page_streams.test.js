'use strict';
// The Streams layer of pages and workers in real renderers: compression
// and text streams checked against Node.js's own on the same inputs, the
// DOM library's bodies on the layer, hostile chunks and compressed data
// that must error with TypeError and leave the renderer working, and a
// decompression bomb that must inflate only as fast as it is read.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
// Node.js 18's own text streams, to compare with.
const web = require('node:stream/web');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const T = require('./fixed_texts');

// Each step: {url, script} ('$DIR' is a temporary folder); `files` are
// served beside the pages (and written beside file pages).
async function inPages(steps, files = {}) {
  const dir = tempDir();
  const stepsFile = path.join(dir, 'steps.json');
  const fixed = steps.map((s) => ({ html: '<p>page</p>', ...s, url: s.url.replace('$DIR', dir) }));
  fs.writeFileSync(stepsFile, JSON.stringify({ steps: fixed, files }));
  const r = await run([fixture('page_crypto_app'), texts, stepsFile],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir }, timeoutMs: 120000 });
  return reportOf(r).results;
}

const PAGES = ['file://$DIR/page.html', 'app://host/page.html'];

// Helpers both sides define as text, so that a case runs unchanged in the
// page and in Node.js.
const PRELUDE = `
  const hex = (b) => Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
  const unhex = (h) => new Uint8Array((h.match(/../g) || []).map((x) => parseInt(x, 16)));
  const join = (parts) => { const n = parts.reduce((a, p) => a + p.length, 0); const o = new Uint8Array(n); let at = 0; for (const p of parts) { o.set(p, at); at += p.length; } return o; };
  // Writes the chunks into a transform pair, reads all out.
  async function through(pair, chunks) {
    const writer = pair.writable.getWriter();
    const wrote = (async () => { for (const c of chunks) await writer.write(c); await writer.close(); })();
    const parts = [];
    const reader = pair.readable.getReader();
    for (;;) { const { value, done } = await reader.read(); if (done) break; parts.push(value); }
    await wrote;
    return parts;
  }
  const pieces = (bytes, size) => { const out = []; for (let i = 0; i < bytes.length; i += size) out.push(bytes.subarray(i, i + size)); return out; };
`;

// Deterministic bytes that do not compress much.
function noise(n) {
  const out = Buffer.alloc(n);
  let x = 12345;
  for (let i = 0; i < n; i++) { x = (x * 1103515245 + 12345) >>> 0; out[i] = x >>> 24; }
  return out;
}

test("compression streams: what pages compress Node.js's zlib inflates and the reverse, every format", async () => {
  const inputs = {
    empty: Buffer.alloc(0),
    short: Buffer.from('hello, streams'),
    text: Buffer.from('The quick brown fox jumps over the lazy dog. '.repeat(5000)),
    noise: noise(150000),
  };
  const formats = ['gzip', 'deflate', 'deflate-raw'];
  // Node.js's zlib output of each input, for the page to inflate.
  const deflaters = { gzip: zlib.gzipSync, deflate: zlib.deflateSync, 'deflate-raw': zlib.deflateRawSync };
  const compressed = {};
  for (const format of formats) {
    for (const [name, bytes] of Object.entries(inputs)) compressed[`${format}/${name}`] = deflaters[format](bytes).toString('hex');
  }
  const I = { inputs: Object.fromEntries(Object.entries(inputs).map(([k, v]) => [k, v.toString('hex')])), compressed, formats };
  const script = `(async () => {
    ${PRELUDE}
    const I = ${JSON.stringify(I)};
    const out = { deflated: {}, inflated: {}, largest: 0 };
    for (const format of I.formats) {
      for (const [name, h] of Object.entries(I.inputs)) {
        // In chunks of odd sizes, so that coder state spans writes.
        const parts = await through(new CompressionStream(format), pieces(unhex(h), 7919));
        out.deflated[format + '/' + name] = hex(join(parts));
        const back = await through(new DecompressionStream(format), pieces(unhex(I.compressed[format + '/' + name]), 333));
        for (const p of back) out.largest = Math.max(out.largest, p.length);
        out.inflated[format + '/' + name] = hex(join(back));
      }
    }
    return out;
  })()`;
  const results = await inPages(PAGES.map((url) => ({ url, script })));
  for (const out of results) {
    assert.ok(!out.error, out.error);
    for (const format of formats) {
      for (const [name, bytes] of Object.entries(inputs)) {
        const key = `${format}/${name}`;
        const deflated = Buffer.from(out.deflated[key], 'hex');
        const inflate = { gzip: zlib.gunzipSync, deflate: zlib.inflateSync, 'deflate-raw': zlib.inflateRawSync }[format];
        assert.ok(inflate(deflated).equals(bytes), `Node.js inflates the page's ${key}`);
        assert.strictEqual(out.inflated[key], bytes.toString('hex'), `the page inflates Node.js's ${key}`);
      }
    }
    assert.ok(out.largest > 0 && out.largest <= 1 << 20, `pieces are bounded (${out.largest})`);
  }
});

test('compression streams: hostile formats, chunks and data error with TypeError, the renderer keeps working', async () => {
  const good = zlib.gzipSync(Buffer.from('x'.repeat(1000)));
  const corrupt = Buffer.from(good); corrupt[20] ^= 0xff; corrupt[21] ^= 0xff;
  const I = {
    good: good.toString('hex'),
    corrupt: corrupt.toString('hex'),
    truncated: good.subarray(0, good.length - 6).toString('hex'),
    trailing: Buffer.concat([good, Buffer.from('junk')]).toString('hex'),
    deflate: zlib.deflateSync(Buffer.from('abc')).toString('hex'),
    dictionary: zlib.deflateSync(Buffer.from('abcabc'), { dictionary: Buffer.from('abc') }).toString('hex'),
  };
  // Each case: [name, format, chunks (a function of I), decompress].
  const script = `(async () => {
    ${PRELUDE}
    const I = ${JSON.stringify(I)};
    const outcome = async (make, chunks) => {
      let pair;
      try { pair = make(); } catch (e) { return 'construct ' + e.name + ': ' + e.message; }
      try { await through(pair, chunks); return 'ok'; } catch (e) { return e.name + ': ' + e.message; }
    };
    const D = (f) => () => new DecompressionStream(f);
    const C = (f) => () => new CompressionStream(f);
    const detached = new ArrayBuffer(8); structuredClone(detached, { transfer: [detached] });
    const cases = {
      formatUnknown: [C('br'), []],
      formatCase: [D('GZIP'), []],
      formatObject: [C({ toString: () => 'gzip' }), [new Uint8Array(3)]],
      formatMissing: [() => new CompressionStream(), []],
      corrupt: [D('gzip'), [unhex(I.corrupt)]],
      truncated: [D('gzip'), [unhex(I.truncated)]],
      trailing: [D('gzip'), [unhex(I.trailing)]],
      trailingLater: [D('gzip'), [unhex(I.good), new Uint8Array([1])]],
      wrongFormat: [D('gzip'), [unhex(I.deflate)]],
      dictionary: [D('deflate'), [unhex(I.dictionary)]],
      chunkString: [C('gzip'), ['abc']],
      chunkNumber: [D('deflate'), [42]],
      chunkNull: [C('deflate'), [null]],
      chunkPlainObject: [D('gzip'), [{ byteLength: 1 << 30, buffer: 1 }]],
      chunkDetached: [C('gzip'), [detached]],
      chunkDataView: [C('gzip'), [new DataView(new ArrayBuffer(4))]],
      chunkEmpty: [D('gzip'), [new Uint8Array(0), unhex(I.good)]],
    };
    if (typeof SharedArrayBuffer === 'function') cases.chunkShared = [C('gzip'), [new Uint8Array(new SharedArrayBuffer(4))]];
    const out = {};
    for (const [name, [make, chunks]] of Object.entries(cases)) out[name] = await outcome(make, chunks);
    // Still working after all of them.
    out.after = new TextDecoder().decode(join(await through(new DecompressionStream('gzip'), [unhex(I.good)]))).length;
    return out;
  })()`;
  const [out] = await inPages([{ url: 'app://host/bad.html', script }]);
  const type = (text) => `TypeError: ${text}`;
  const expected = {
    formatUnknown: `construct ${type(T.kZlibBadFormat)}`,
    formatCase: `construct ${type(T.kZlibBadFormat)}`,
    formatObject: 'ok',
    corrupt: type(T.kZlibCorrupt),
    truncated: type(T.kZlibTruncated),
    trailing: type(T.kZlibTrailing),
    trailingLater: type(T.kZlibTrailing),
    wrongFormat: type(T.kZlibCorrupt),
    dictionary: type(T.kZlibCorrupt),
    chunkString: type(T.kZlibNotBufferSource),
    chunkNumber: type(T.kZlibNotBufferSource),
    chunkNull: type(T.kZlibNotBufferSource),
    chunkPlainObject: type(T.kZlibNotBufferSource),
    chunkDetached: 'ok',
    chunkDataView: 'ok',
    chunkEmpty: 'ok',
    after: 1000,
  };
  if ('chunkShared' in out) expected.chunkShared = type(T.kZlibNotBufferSource);
  assert.match(out.formatMissing, /^construct TypeError/);
  delete out.formatMissing;
  assert.deepStrictEqual(out, expected);
});

test('a decompression bomb inflates only as it is read, a bounded piece at a time', async () => {
  const size = 64 << 20;
  const bomb = zlib.gzipSync(Buffer.alloc(size), { level: 9 });
  const script = `(async () => {
    ${PRELUDE}
    const bomb = unhex(${JSON.stringify(bomb.toString('hex'))});
    const ds = new DecompressionStream('gzip');
    const writer = ds.writable.getWriter();
    let settled = false;
    writer.write(bomb).then(() => { settled = true; }, () => { settled = true; });
    const reader = ds.readable.getReader();
    const first = [];
    for (let i = 0; i < 4; i++) first.push((await reader.read()).value.length);
    await new Promise((r) => setTimeout(r, 300));
    const pendingWhileUnread = !settled;
    await reader.cancel('enough');
    // All of it, read through: every byte arrives, piece by piece.
    let total = 0, largest = 0, zeros = true;
    const all = new DecompressionStream('gzip');
    const w = all.writable.getWriter();
    w.write(bomb); w.close();
    const r = all.readable.getReader();
    for (;;) {
      const { value, done } = await r.read();
      if (done) break;
      total += value.length; largest = Math.max(largest, value.length);
      if (value[0] !== 0 || value[value.length - 1] !== 0) zeros = false;
    }
    return { first, pendingWhileUnread, total, largest, zeros };
  })()`;
  const [out] = await inPages([{ url: 'file://$DIR/bomb.html', script }]);
  assert.ok(!out.error, out.error);
  assert.strictEqual(out.pendingWhileUnread, true, 'the write waits while nobody reads');
  assert.ok(out.first.every((n) => n > 0 && n <= 1 << 20), `first pieces ${out.first}`);
  assert.strictEqual(out.total, size);
  assert.ok(out.largest <= 1 << 20);
  assert.strictEqual(out.zeros, true);
});

test('text streams decode and encode split sequences as Node.js does', async () => {
  const bytes = (...a) => a;
  // [name, decoder label, options, chunks of bytes]
  const decoding = [
    ['ascii', 'utf-8', {}, [bytes(104, 105)]],
    ['twoByteSplit', 'utf-8', {}, [bytes(0x68, 0xc3), bytes(0xa9, 0x6c)]],
    ['emojiAcrossThree', 'utf8', {}, [bytes(0xf0, 0x9f), bytes(0x98), bytes(0x80, 0x21)]],
    ['bomSplit', 'utf-8', {}, [bytes(0xef), bytes(0xbb, 0xbf, 0x41), bytes(0xef, 0xbb, 0xbf)]],
    ['bomKept', 'utf-8', { ignoreBOM: true }, [bytes(0xef, 0xbb, 0xbf, 0x41)]],
    ['invalid', 'utf-8', {}, [bytes(0x41, 0xff, 0x42), bytes(0xe0, 0x80, 0x43)]],
    ['cutAtEnd', 'utf-8', {}, [bytes(0x41, 0xe2, 0x82)]],
    ['fatal', 'utf-8', { fatal: true }, [bytes(0x41), bytes(0xc3)]],
    ['notBytes', 'utf-8', {}, ['text']],
    ['everyByteApart', 'utf-8', {}, [...Buffer.from('ça va? 日本語 🎉 ok')].map((b) => [b])],
  ];
  const encoding = [
    ['plain', ['abc', 'déf']],
    ['pairSplit', ['a\ud83d', '\ude00b']],
    ['loneHighAtEnd', ['x\ud83d']],
    ['loneLow', ['\ude00y']],
    ['highThenHigh', ['\ud83d', '\ud83d', '\ude00']],
    ['nonString', [42, null]],
  ];
  const fn = `async (TextDecoderStream, TextEncoderStream) => {
    const hex = (b) => Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
    const drain = async (pair, chunks) => {
      const w = pair.writable.getWriter();
      const wrote = (async () => { for (const c of chunks) await w.write(c); await w.close(); })().catch(() => {});
      const got = [];
      try { for await (const c of pair.readable) got.push(c); } catch (e) { got.push('error ' + e.name); }
      await wrote;
      return got;
    };
    const out = {};
    for (const [name, label, options, chunks] of ${JSON.stringify(decoding)}) {
      const s = new TextDecoderStream(label, options);
      out[name] = [s.encoding, s.fatal, s.ignoreBOM, (await drain(s, chunks.map((c) => (Array.isArray(c) ? new Uint8Array(c) : c)))).join('|')];
    }
    for (const [name, chunks] of ${JSON.stringify(encoding)}) {
      const s = new TextEncoderStream();
      out['enc ' + name] = [s.encoding, hex((await drain(s, chunks)).flatMap((c) => Array.from(c)))];
    }
    return out;
  }`;
  const here = await (eval(`(${fn})`))(web.TextDecoderStream, web.TextEncoderStream);
  const script = `(${fn})(TextDecoderStream, TextEncoderStream)`;
  const results = await inPages([{ url: 'file://$DIR/text.html', script }, { url: 'app://host/text.html', script }]);
  for (const out of results) assert.deepStrictEqual(out, here);
});

test("the DOM library's bodies and blobs are streams of the layer; the layer's own classes work together", async () => {
  const script = `(async () => {
    const out = {};
    const res = await fetch('data.txt');
    out.bodyIsStream = res.body instanceof ReadableStream;
    out.roundTrip = '';
    for await (const s of res.body.pipeThrough(new CompressionStream('deflate')).pipeThrough(new DecompressionStream('deflate')).pipeThrough(new TextDecoderStream())) out.roundTrip += s;
    out.responseOfStream = await new Response(new Blob(['from ', 'a blob']).stream()).text();
    const upper = new TransformStream({ transform(c, k) { k.enqueue(c.toUpperCase()); } });
    const sink = [];
    await new ReadableStream({ start(c) { c.enqueue('a'); c.enqueue('b'); c.close(); } })
      .pipeThrough(upper).pipeTo(new WritableStream({ write(c) { sink.push(c); } }, new CountQueuingStrategy({ highWaterMark: 2 })));
    out.piped = sink.join('');
    const [x, y] = new Blob(['tee']).stream().pipeThrough(new TextDecoderStream()).tee();
    out.tee = [(await x.getReader().read()).value, (await y.getReader().read()).value];
    out.names = [WritableStream.name, TransformStream.name, String(new TransformStream()), String(new CompressionStream('gzip'))];
    out.clone = [new ReadableStream(), new WritableStream(), new TransformStream(), new CompressionStream('gzip'),
      new DecompressionStream('deflate'), new TextEncoderStream(), new TextDecoderStream()].map((v) => {
      try { structuredClone({ inside: [v] }); return 'cloned ' + v; } catch (e) { return e.name; }
    });
    // Their objects are still what they are.
    const cs = new CompressionStream('gzip');
    out.still = [cs instanceof CompressionStream, Object.keys(cs).length, typeof cs.readable.getReader];
    return out;
  })()`;
  const files = { 'data.txt': 'line one\nline two\n'.repeat(100) };
  const results = await inPages([{ url: 'file://$DIR/dom.html', script }, { url: 'app://host/dom.html', script }],
    { 'data.txt': files['data.txt'], '/data.txt': files['data.txt'] });
  for (const out of results) {
    assert.deepStrictEqual(out, {
      bodyIsStream: true,
      roundTrip: files['data.txt'],
      responseOfStream: 'from a blob',
      piped: 'AB',
      tee: ['tee', 'tee'],
      names: ['WritableStream', 'TransformStream', '[object TransformStream]', '[object CompressionStream]'],
      clone: Array(7).fill(T.kDataCloneErrorName),
      still: [true, 0, 'function'],
    });
  }
});

test('workers have the same streams', async () => {
  const worker = `(async () => {
    const source = new ReadableStream({ start(c) { c.enqueue(new TextEncoder().encode('worker ')); c.enqueue(new TextEncoder().encode('data')); c.close(); } });
    const cs = source.pipeThrough(new CompressionStream('gzip'))
      .pipeThrough(new DecompressionStream('gzip')).pipeThrough(new TextDecoderStream());
    let s = '';
    for await (const c of cs) s += c;
    let bad;
    try { new DecompressionStream('zip'); } catch (e) { bad = e.name; }
    postMessage([s, bad, typeof WritableStream, typeof TextEncoderStream, String(new ReadableStream())]);
  })().catch((e) => postMessage(['error ' + e]));`;
  const script = `new Promise((resolve) => {
    const w = new Worker('sw.js');
    w.onmessage = (e) => resolve(e.data);
    w.onerror = (e) => resolve('worker error ' + e.message);
  })`;
  const results = await inPages([{ url: 'file://$DIR/w.html', script }, { url: 'app://host/w.html', script }],
    { 'sw.js': worker, '/sw.js': worker });
  for (const out of results) {
    assert.deepStrictEqual(out, ['worker data', 'TypeError', 'function', 'function', '[object ReadableStream]']);
  }
});
