'use strict';
// Download routes for the harness's http server (net_servers.js): a body
// made on the fly from its offsets (no big file on disk), with an ETag and
// Range / If-Range answers, a Content-Disposition, a pace, a cut after N
// bytes (the socket destroyed mid-body) and a hold until released. Each
// route counts the body bytes it sent.
const crypto = require('node:crypto');

// The byte at offset i of a generated body (changes with `seed`).
const byteAt = (i, seed) => ((i * 7) + (i >>> 12) + seed) & 0xff;

// Within a 4 KiB block the bytes depend only on (block + seed) mod 256, so
// a body is copied from 256 blocks made once rather than made byte by byte:
// the server then keeps up with a client on the loopback.
const BLOCK = 4096;
const blocks = new Map();
function blockOf(shift) {
  let block = blocks.get(shift);
  if (!block) {
    block = Buffer.allocUnsafe(BLOCK);
    for (let j = 0; j < BLOCK; ++j) block[j] = ((j * 7) + shift) & 0xff;
    blocks.set(shift, block);
  }
  return block;
}

function chunkOf(start, end, seed) {
  const out = Buffer.allocUnsafe(end - start);
  for (let at = start; at < end;) {
    const b = Math.floor(at / BLOCK);
    const j = at - b * BLOCK;
    const n = Math.min(BLOCK - j, end - at);
    blockOf((b + seed) & 0xff).copy(out, at - start, j, j + n);
    at += n;
  }
  return out;
}

// The SHA-256 of the whole generated body of `size` bytes.
function bodySha256(size, seed = 0) {
  const hash = crypto.createHash('sha256');
  for (let at = 0; at < size; at += 1 << 20) hash.update(chunkOf(at, Math.min(size, at + (1 << 20)), seed));
  return hash.digest('hex');
}

// A route: { size, etag, seed, disposition, type, cutAfter, holdAfter,
// chunkDelayMs, status, afterCut } (all but size optional; each may be changed on the
// returned route between requests). route.sent counts body bytes written,
// route.release() lets a held body go on, route.ranges the Range headers
// seen.
function generated(options) {
  const route = (req, res) => {
    const o = route.options;
    const seed = o.seed || 0;
    let start = 0;
    let status = o.status || 200;
    const headers = { 'Content-Type': o.type || 'application/octet-stream', 'Accept-Ranges': 'bytes' };
    if (o.etag) headers.ETag = o.etag;
    if (o.disposition) headers['Content-Disposition'] = o.disposition;
    const range = req.headers.range;
    route.ranges.push(range || null);
    route.ifRanges.push(req.headers['if-range'] || null);
    const match = range && /^bytes=(\d+)-$/.exec(range);
    const validatorOk = !req.headers['if-range'] || req.headers['if-range'] === o.etag;
    if (status === 200 && match && validatorOk && Number(match[1]) < o.size) {
      start = Number(match[1]);
      status = 206;
      headers['Content-Range'] = `bytes ${start}-${o.size - 1}/${o.size}`;
    }
    if (status >= 400) {
      res.writeHead(status, { 'Content-Type': 'text/plain' });
      res.end('no');
      return;
    }
    headers['Content-Length'] = o.size - start;
    res.writeHead(status, headers);
    let at = start;
    let sentHere = 0;
    const pump = () => {
      while (at < o.size) {
        if (o.cutAfter !== undefined && sentHere >= o.cutAfter) {
          // `afterCut`: what the entity becomes for later requests (no
          // more cuts unless it says so).
          if (o.afterCut) route.options = { ...o, cutAfter: undefined, afterCut: undefined, ...o.afterCut };
          res.socket.destroy();
          return;
        }
        if (o.holdAfter !== undefined && at >= o.holdAfter && !route.released) {
          route.waiting = pump;
          return;
        }
        let end = Math.min(o.size, at + 64 * 1024);
        if (o.cutAfter !== undefined) end = Math.min(end, at + (o.cutAfter - sentHere));
        if (o.holdAfter !== undefined && !route.released && at < o.holdAfter) end = Math.min(end, o.holdAfter);
        const chunk = chunkOf(at, end, seed);
        at = end;
        sentHere += chunk.length;
        route.sent += chunk.length;
        const more = res.write(chunk);
        if (o.chunkDelayMs) {
          setTimeout(pump, o.chunkDelayMs);
          return;
        }
        if (!more) {
          res.once('drain', pump);
          return;
        }
      }
      res.end();
    };
    res.on('error', () => {});
    pump();
  };
  route.options = { ...options };
  route.sent = 0;
  route.ranges = [];
  route.ifRanges = [];
  route.released = false;
  route.release = () => {
    route.released = true;
    const go = route.waiting;
    route.waiting = null;
    if (go) go();
  };
  return route;
}

module.exports = { generated, bodySha256, byteAt };
