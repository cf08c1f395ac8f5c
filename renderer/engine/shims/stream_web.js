// A small ReadableStream (a bare page context has none): a queue of chunks
// with one reader at a time, pull on demand, tee and async iteration.
class ReadableStreamDefaultController {
  constructor(stream) { this._stream = stream; }
  get desiredSize() { return this._stream._queue.length ? 0 : 1; }
  enqueue(chunk) { this._stream._push({ value: chunk, done: false }); }
  close() { this._stream._closed = true; this._stream._flush(); }
  error(error) { this._stream._error = error ?? new Error('stream errored'); this._stream._flush(); }
}

class ReadableStreamDefaultReader {
  constructor(stream) {
    if (stream._reader) throw new TypeError('ReadableStream is locked');
    stream._reader = this;
    this._stream = stream;
    this.closed = new Promise((resolve) => { this._resolveClosed = resolve; });
  }
  read() {
    const s = this._stream;
    if (!s) return Promise.reject(new TypeError('The reader was released'));
    return new Promise((resolve, reject) => { s._waiting.push({ resolve, reject }); s._flush(); s._pullIfNeeded(); });
  }
  releaseLock() { if (this._stream) { this._stream._reader = null; this._stream = null; } }
  cancel(reason) { return this._stream ? this._stream.cancel(reason) : Promise.resolve(); }
}

export class ReadableStream {
  constructor(source = {}) {
    this._source = source;
    this._queue = [];
    this._waiting = [];
    this._closed = false;
    this._error = null;
    this._reader = null;
    this._pulling = false;
    this._controller = new ReadableStreamDefaultController(this);
    this._started = Promise.resolve(source.start ? source.start(this._controller) : undefined)
      .then(() => { this._started = null; this._pullIfNeeded(); }, (e) => this._controller.error(e));
  }
  get locked() { return !!this._reader; }
  _push(entry) { if (!this._closed) { this._queue.push(entry); this._flush(); } }
  _flush() {
    while (this._waiting.length && this._queue.length) this._waiting.shift().resolve(this._queue.shift());
    if (this._error) while (this._waiting.length) this._waiting.shift().reject(this._error);
    if (this._closed && !this._queue.length) {
      while (this._waiting.length) this._waiting.shift().resolve({ value: undefined, done: true });
      if (this._reader) this._reader._resolveClosed();
    }
  }
  _pullIfNeeded() {
    if (this._started || this._pulling || this._closed || this._error || !this._source.pull || !this._waiting.length) return;
    this._pulling = true;
    Promise.resolve(this._source.pull(this._controller)).then(() => { this._pulling = false; this._pullIfNeeded(); },
      (e) => { this._pulling = false; this._controller.error(e); });
  }
  getReader() { return new ReadableStreamDefaultReader(this); }
  cancel(reason) {
    this._closed = true;
    this._queue = [];
    this._flush();
    return Promise.resolve(this._source.cancel ? this._source.cancel(reason) : undefined);
  }
  tee() {
    const reader = this.getReader();
    let a; let b;
    const pump = () => reader.read().then(({ value, done }) => {
      if (done) { a.close(); b.close(); return; }
      a.enqueue(value); b.enqueue(value); return pump();
    }, (e) => { a.error(e); b.error(e); });
    const one = new ReadableStream({ start(c) { a = c; } });
    const two = new ReadableStream({ start(c) { b = c; } });
    pump();
    return [one, two];
  }
  async *[Symbol.asyncIterator]() {
    const reader = this.getReader();
    try {
      for (;;) { const { value, done } = await reader.read(); if (done) return; yield value; }
    } finally { reader.releaseLock(); }
  }
}
export class WritableStream {}
export class TransformStream {}
export default { ReadableStream, WritableStream, TransformStream };
