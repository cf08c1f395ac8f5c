// UTF-8 text coding (a bare page context has none) and a small inspect.
export class TextEncoder {
  get encoding() { return 'utf-8'; }
  encode(input = '') {
    const text = String(input);
    const out = [];
    for (let i = 0; i < text.length; i++) {
      let c = text.charCodeAt(i);
      if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
        const d = text.charCodeAt(i + 1);
        if (d >= 0xdc00 && d <= 0xdfff) { c = 0x10000 + ((c - 0xd800) << 10) + (d - 0xdc00); i++; } else c = 0xfffd;
      } else if (c >= 0xd800 && c <= 0xdfff) c = 0xfffd;
      if (c < 0x80) out.push(c);
      else if (c < 0x800) out.push(0xc0 | (c >> 6), 0x80 | (c & 63));
      else if (c < 0x10000) out.push(0xe0 | (c >> 12), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
      else out.push(0xf0 | (c >> 18), 0x80 | ((c >> 12) & 63), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
    }
    return new Uint8Array(out);
  }
  encodeInto(input, dest) {
    const bytes = this.encode(input);
    const n = Math.min(bytes.length, dest.length);
    dest.set(bytes.subarray(0, n));
    return { read: String(input).length, written: n };
  }
}

export class TextDecoder {
  constructor(label = 'utf-8', options = {}) {
    const l = String(label).toLowerCase();
    if (l !== 'utf-8' && l !== 'utf8' && l !== 'unicode-1-1-utf-8') throw new RangeError(`The "${label}" encoding is not supported`);
    this.fatal = !!options.fatal;
    this.ignoreBOM = !!options.ignoreBOM;
  }
  get encoding() { return 'utf-8'; }
  #pending = null;   // a sequence cut by a streaming call's end
  #started = false;  // a streaming decode is under way (its BOM is behind)
  decode(input, options = undefined) {
    const stream = !!(options && options.stream);
    if (input !== undefined && !(input instanceof ArrayBuffer) && !ArrayBuffer.isView(input)
        && Object.prototype.toString.call(input) !== '[object SharedArrayBuffer]') {
      throw new TypeError('The input is not an ArrayBuffer or an ArrayBufferView');
    }
    let b = input === undefined ? new Uint8Array(0) : ArrayBuffer.isView(input)
      ? new Uint8Array(input.buffer, input.byteOffset, input.byteLength) : new Uint8Array(input);
    if (this.#pending) {
      const joined = new Uint8Array(this.#pending.length + b.length);
      joined.set(this.#pending);
      joined.set(b, this.#pending.length);
      b = joined;
      this.#pending = null;
    }
    if (stream) {
      const cut = incompleteTail(b);
      if (cut) { this.#pending = b.slice(b.length - cut); b = b.subarray(0, b.length - cut); }
    }
    const atStart = !this.#started;
    this.#started = stream && (this.#started || b.length > 0);
    let out = '';
    let i = 0;
    if (atStart && !this.ignoreBOM && b[0] === 0xef && b[1] === 0xbb && b[2] === 0xbf) i = 3;
    const bad = () => { if (this.fatal) throw new TypeError('The encoded data was not valid for encoding utf-8'); return 0xfffd; };
    const chunk = [];
    for (; i < b.length; ) {
      const c = b[i];
      let cp; let n = 0;
      if (c < 0x80) { cp = c; n = 1; }
      else if (c >= 0xc2 && c < 0xe0) { cp = c & 31; n = 2; }
      else if (c >= 0xe0 && c < 0xf0) { cp = c & 15; n = 3; }
      else if (c >= 0xf0 && c < 0xf5) { cp = c & 7; n = 4; }
      else { chunk.push(bad()); i++; continue; }
      // A broken sequence is one U+FFFD for its longest valid start (the
      // second byte's range excludes overlong forms, surrogates and code
      // points past U+10FFFF), then decoding goes on at the first bad byte.
      let lower = c === 0xe0 ? 0xa0 : c === 0xf0 ? 0x90 : 0x80;
      let upper = c === 0xed ? 0x9f : c === 0xf4 ? 0x8f : 0xbf;
      let k = 1;
      for (; k < n; k++) {
        const d = b[i + k];
        if (i + k >= b.length || d < lower || d > upper) break;
        cp = (cp << 6) | (d & 63);
        lower = 0x80; upper = 0xbf;
      }
      if (k < n) { chunk.push(bad()); i += k; continue; }
      i += n;
      if (cp >= 0x10000) { cp -= 0x10000; chunk.push(0xd800 + (cp >> 10), 0xdc00 + (cp & 1023)); } else chunk.push(cp);
      if (chunk.length > 8192) { out += String.fromCharCode.apply(null, chunk); chunk.length = 0; }
    }
    return out + String.fromCharCode.apply(null, chunk);
  }
}

// How many bytes at the end of `b` begin a sequence that the next bytes
// may complete.
function incompleteTail(b) {
  for (let k = 1; k <= Math.min(3, b.length); k++) {
    const c = b[b.length - k];
    if ((c & 0xc0) === 0x80) continue;
    const need = c >= 0xf0 && c < 0xf5 ? 4 : c >= 0xe0 && c < 0xf0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
    return need > k ? k : 0;
  }
  return 0;
}

export function inspect(value) {
  if (typeof value === 'string') return `'${value}'`;
  try { return JSON.stringify(value) ?? String(value); } catch { return String(value); }
}
export function promisify(fn) { return (...args) => new Promise((resolve, reject) => fn(...args, (e, v) => (e ? reject(e) : resolve(v)))); }
export default { TextEncoder, TextDecoder, inspect, promisify };
