// The Streams layer of pages and workers (a bare context has none): the
// pinned web-streams-polyfill, and on it the text and compression streams.
export {
  ReadableStream, ReadableStreamDefaultReader, ReadableStreamBYOBReader, ReadableStreamBYOBRequest,
  ReadableStreamDefaultController, ReadableByteStreamController, WritableStream, WritableStreamDefaultWriter,
  WritableStreamDefaultController, TransformStream, TransformStreamDefaultController,
  ByteLengthQueuingStrategy, CountQueuingStrategy,
} from 'web-streams-polyfill';
import {
  ReadableStream, ReadableStreamDefaultReader, ReadableStreamBYOBReader, ReadableStreamBYOBRequest,
  ReadableStreamDefaultController, ReadableByteStreamController, WritableStream, WritableStreamDefaultWriter,
  WritableStreamDefaultController, TransformStream, TransformStreamDefaultController,
  ByteLengthQueuingStrategy, CountQueuingStrategy,
} from 'web-streams-polyfill';
import { TextDecoder } from './util.js';

// The zlib natives (zlibOpen, zlibWrite, zlibRead), handed over when the
// context starts; they never sit on the global.
let zlib = null;
export function setZlibNatives(native) { zlib = native; }

// A readable/writable pair over one zlib coder. The coder's output is taken
// a bounded piece at a time and only while the readable side has room, so a
// small input that inflates to gigabytes holds one piece, not all of it.
function coderPair(format, decompress) {
  const coder = zlib.zlibOpen(`${format}`, decompress);
  let out;
  let demand = null;      // settles the readable side's pending pull
  let room = null;        // resolves when the readable side is pulled
  let gone = null;        // the reason the readable side was cancelled
  let writableController;
  const waitForRoom = () => {
    if (gone !== null) return Promise.reject(gone);
    if (demand || out.desiredSize > 0) return Promise.resolve();
    return new Promise((resolve, reject) => { room = { resolve, reject }; });
  };
  const drain = async (finish) => {
    for (;;) {
      const piece = zlib.zlibRead(coder, finish);
      if (piece === undefined) return;
      await waitForRoom();
      out.enqueue(piece);
      if (demand) { const d = demand; demand = null; d(); }
    }
  };
  const fail = (error) => { try { out.error(error); } catch {} throw error; };
  const readable = new ReadableStream({
    start(controller) { out = controller; },
    // The pull stays pending until a piece is enqueued, so that the stream
    // asks again only once that piece is taken.
    pull() {
      return new Promise((resolve) => {
        demand = resolve;
        if (room) { const r = room; room = null; r.resolve(); }
      });
    },
    cancel(reason) {
      gone = reason ?? new TypeError('The readable side was cancelled');
      if (room) { const r = room; room = null; r.reject(gone); }
      writableController.error(gone);
    },
  }, { highWaterMark: 0 });
  const writable = new WritableStream({
    start(controller) { writableController = controller; },
    async write(chunk) {
      try {
        zlib.zlibWrite(coder, chunk);
        await drain(false);
      } catch (error) { fail(error); }
    },
    async close() {
      try {
        await drain(true);
        out.close();
      } catch (error) { fail(error); }
    },
    abort(reason) { try { out.error(reason); } catch {} },
  }, { highWaterMark: 1 });
  return { readable, writable };
}

// Instances of the stream pairs are, as in browsers, not cloneable: their
// objects come from the natives, which the structured clone refuses.
class Uncloneable {
  constructor() {
    if (zlib) return zlib.uncloneable(new.target.prototype);
  }
}

class CoderStream extends Uncloneable {
  #pair;
  constructor(pair) { super(); this.#pair = pair; }
  get readable() { return this.#pair.readable; }
  get writable() { return this.#pair.writable; }
}

export class CompressionStream extends CoderStream {
  constructor(format) {
    if (arguments.length < 1) throw new TypeError("Failed to construct 'CompressionStream': 1 argument required");
    super(coderPair(format, false));
  }
}
export class DecompressionStream extends CoderStream {
  constructor(format) {
    if (arguments.length < 1) throw new TypeError("Failed to construct 'DecompressionStream': 1 argument required");
    super(coderPair(format, true));
  }
}

// Strings in, UTF-8 bytes out; a high surrogate at a chunk's end waits for
// the next chunk's low one.
export class TextEncoderStream extends Uncloneable {
  #transform;
  #pending = '';
  constructor() {
    super();
    this.#transform = new TransformStream({
      transform: (chunk, controller) => {
        let text = this.#pending + `${chunk}`;
        this.#pending = '';
        const last = text.charCodeAt(text.length - 1);
        if (last >= 0xd800 && last <= 0xdbff) { this.#pending = text.slice(-1); text = text.slice(0, -1); }
        if (text.length) controller.enqueue(encode(text));
      },
      flush: (controller) => { if (this.#pending) controller.enqueue(new Uint8Array([0xef, 0xbf, 0xbd])); },
    });
  }
  get encoding() { return 'utf-8'; }
  get readable() { return this.#transform.readable; }
  get writable() { return this.#transform.writable; }
}

let encoder = null;
function encode(text) {
  encoder ??= new globalThis.TextEncoder();
  return encoder.encode(text);
}

// UTF-8 bytes in, strings out, through the decoder's streaming mode.
export class TextDecoderStream extends Uncloneable {
  #transform;
  #decoder;
  constructor(label = 'utf-8', options = {}) {
    super();
    this.#decoder = new TextDecoder(label, options);
    const decoder = this.#decoder;
    this.#transform = new TransformStream({
      transform(chunk, controller) {
        const text = decoder.decode(chunk, { stream: true });
        if (text) controller.enqueue(text);
      },
      flush(controller) {
        const text = decoder.decode();
        if (text) controller.enqueue(text);
      },
    });
  }
  get encoding() { return this.#decoder.encoding; }
  get fatal() { return this.#decoder.fatal; }
  get ignoreBOM() { return this.#decoder.ignoreBOM; }
  get readable() { return this.#transform.readable; }
  get writable() { return this.#transform.writable; }
}

// Every interface of the layer, by its global name.
export const streamGlobals = {
  ReadableStream, ReadableStreamDefaultReader, ReadableStreamBYOBReader, ReadableStreamBYOBRequest,
  ReadableStreamDefaultController, ReadableByteStreamController, WritableStream, WritableStreamDefaultWriter,
  WritableStreamDefaultController, TransformStream, TransformStreamDefaultController,
  ByteLengthQueuingStrategy, CountQueuingStrategy,
  CompressionStream, DecompressionStream, TextEncoderStream, TextDecoderStream,
};
// The bundle is minified: the interfaces' names are given back.
for (const [name, cls] of Object.entries(streamGlobals)) {
  Object.defineProperty(cls, 'name', { value: name, configurable: true });
  if (!Object.prototype.hasOwnProperty.call(cls.prototype, Symbol.toStringTag)) {
    Object.defineProperty(cls.prototype, Symbol.toStringTag, { value: name, configurable: true });
  }
}
export default streamGlobals;
