// The WebSocket client the DOM library's WebSocket class drives, over the
// frame's natives: the browser makes the connection (with the frame's
// origin and the page's user agent, whatever the options say), and
// payloads come and go through the runtime's pipes. Only the part of the
// client's interface that the class uses is here.
import { Buffer } from './buffer.js';

let natives = null;

// The frame's natives, given by the engine before any page script runs.
export function setWebSocketNatives(native) {
  natives = native;
}

const CONNECTING = 0;
const OPEN = 1;
const CLOSING = 2;
const CLOSED = 3;

export default class WebSocket {
  #listeners = new Map();
  #id = 0;
  #state = CONNECTING;
  protocol = '';
  extensions = {};

  // The options (headers, certificate checks) are the browser's to decide.
  constructor(url, protocols) {
    const list = protocols === undefined ? [] : Array.isArray(protocols) ? protocols : [protocols];
    const id = natives?.webSocketOpen(String(url), list.map(String), (type, ...args) => this.#event(type, args));
    if (typeof id !== 'number') {
      // No frame to connect from: the attempt fails as a refused one does.
      queueMicrotask(() => this.#event('close', [false, 1006, '']));
      return;
    }
    this.#id = id;
  }

  get readyState() {
    return this.#state;
  }

  on(type, listener) {
    if (!this.#listeners.has(type)) this.#listeners.set(type, []);
    this.#listeners.get(type).push({ listener, once: false });
    return this;
  }

  once(type, listener) {
    if (!this.#listeners.has(type)) this.#listeners.set(type, []);
    this.#listeners.get(type).push({ listener, once: true });
    return this;
  }

  #emit(type, ...args) {
    const entries = this.#listeners.get(type);
    if (!entries) return;
    this.#listeners.set(type, entries.filter((entry) => !entry.once));
    for (const { listener } of entries) listener.apply(this, args);
  }

  #event(type, args) {
    if (this.#state === CLOSED) return;
    if (type === 'open') {
      const [protocol, extensions] = args;
      this.protocol = protocol;
      this.extensions = Object.fromEntries(
        String(extensions).split(',').map((item) => item.split(';')[0].trim()).filter(Boolean).map((name) => [name, true]));
      this.#state = OPEN;
      this.#emit('open');
    } else if (type === 'message') {
      const [binary, data] = args;
      this.#emit('message', binary ? Buffer.from(data) : data, binary);
    } else if (type === 'closing') {
      // The server's close frame: the page's class hears it too.
      if (this.#state !== OPEN) return;
      this.#state = CLOSING;
      this.#emit('closing');
    } else if (type === 'close') {
      const [clean, code, reason] = args;
      this.#state = CLOSED;
      if (!clean) this.#emit('error', new Error('WebSocket connection failed'));
      this.#emit('close', code, Buffer.from(String(reason)));
    }
  }

  send(data, options) {
    if (this.#state !== OPEN) return;
    const binary = options?.binary ?? typeof data !== 'string';
    // A message the runtime will not carry fails the connection.
    if (!natives.webSocketSend(this.#id, binary, binary && typeof data === 'string' ? Buffer.from(data) : data))
      this.terminate();
  }

  close(code, reason) {
    if (this.#state === CONNECTING) return this.terminate();
    if (this.#state !== OPEN) return;
    this.#state = CLOSING;
    const text = reason === undefined ? '' : String(reason);
    // A reason without a code goes with 1000.
    natives.webSocketClose(this.#id, code ?? (text ? 1000 : 0), text);
  }

  // Ends the connection without a closing handshake: error, then close
  // with 1006.
  terminate() {
    if (this.#state === CLOSED) return;
    if (this.#id) natives.webSocketClose(this.#id, 0, '');
    queueMicrotask(() => this.#event('close', [false, 1006, '']));
  }
}

export { WebSocket, CONNECTING, OPEN, CLOSING, CLOSED };
