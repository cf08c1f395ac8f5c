// Node's streams are only named by the DOM library's network and file code,
// which pages never reach here (their loads go through the runtime).
class Stream {
  pipe(destination) { return destination; }
  on() { return this; }
  once() { return this; }
  destroy() {}
}
export class Readable extends Stream {}
export class Writable extends Stream {}
export class Duplex extends Stream {}
export class Transform extends Duplex {}
export class PassThrough extends Transform {}
export function pipeline(...streams) { return streams[streams.length - 2]; }
export default { Stream, Readable, Writable, Duplex, Transform, PassThrough, pipeline };
