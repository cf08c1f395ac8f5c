// The web globals of a dedicated worker, which has no DOM library: URL and
// its search parameters, UTF-8 text coding, Blob and File with blob: URLs,
// and fetch with Headers, Request and Response over the worker's own loader. Bundled on its own; its
// `install(native)` defines what the worker's global still lacks.
//
// native.broadcastJoin(name), broadcastLeave(name) and broadcastPost(name,
// value) reach the broadcast channels of the worker's origin (its page's,
// native.origin) through its page; install() returns what the native side
// calls with a message from elsewhere: broadcastMessage(name, data, failed).
// native.createObjectURL(bytes, type) and native.revokeObjectURL(url) keep
// the renderer's table of blob: URLs under the worker's origin (its page's).
// native.fetch(url, method, headerPairs, bodyBytes | null, done) loads
// through the worker's loader; done gets {error} or {status, statusText,
// headers, body}. native.fetchFailed is the rejection's text before the
// network error's name; native.base the URL requests resolve against.
import { URL, URLSearchParams, setStandardSchemes } from './shims/url.js';
import { TextEncoder, TextDecoder } from './shims/util.js';
import { streamGlobals, setZlibNatives } from './shims/stream_web.js';
import { installEventSource } from './event_source.js';

const encoder = new TextEncoder();

// A blob's bytes, which no script can reach but through its methods.
const blobBytes = new WeakMap();
const blobTypes = new WeakMap();

function bytesOf(blob) {
  const bytes = blobBytes.get(blob);
  if (!bytes) throw new TypeError('Illegal invocation');
  return bytes;
}

function normalizedType(type) {
  const text = type === undefined ? '' : String(type);
  return /^[\x20-\x7e]*$/.test(text) ? text.toLowerCase() : '';
}

function relativeIndex(value, size, fallback) {
  if (value === undefined) return fallback;
  const n = Math.trunc(Number(value)) || 0;
  return n < 0 ? Math.max(size + n, 0) : Math.min(n, size);
}

class Blob {
  constructor(parts = undefined, options = undefined) {
    const chunks = [];
    if (parts !== undefined) {
      if (parts === null || typeof parts !== 'object' || typeof parts[Symbol.iterator] !== 'function') {
        throw new TypeError("Failed to construct 'Blob': The provided value cannot be converted to a sequence.");
      }
      const endings = options?.endings === undefined ? 'transparent' : String(options.endings);
      if (endings !== 'transparent' && endings !== 'native') {
        throw new TypeError(`Failed to construct 'Blob': '${endings}' is not a valid value for endings.`);
      }
      for (const part of parts) {
        if (blobBytes.has(part)) chunks.push(blobBytes.get(part));
        else if (part instanceof ArrayBuffer) chunks.push(new Uint8Array(part.slice(0)));
        else if (ArrayBuffer.isView(part)) {
          chunks.push(new Uint8Array(part.buffer.slice(part.byteOffset, part.byteOffset + part.byteLength)));
        } else {
          let text = String(part);
          if (endings === 'native') text = text.replace(/\r\n|\r/g, '\n');
          chunks.push(encoder.encode(text));
        }
      }
    }
    const bytes = new Uint8Array(chunks.reduce((n, c) => n + c.byteLength, 0));
    let at = 0;
    for (const chunk of chunks) { bytes.set(chunk, at); at += chunk.byteLength; }
    blobBytes.set(this, bytes);
    blobTypes.set(this, normalizedType(options?.type));
  }
  get size() { return bytesOf(this).byteLength; }
  get type() { bytesOf(this); return blobTypes.get(this); }
  slice(start = undefined, end = undefined, type = undefined) {
    const bytes = bytesOf(this);
    const from = relativeIndex(start, bytes.byteLength, 0);
    const to = relativeIndex(end, bytes.byteLength, bytes.byteLength);
    return new Blob([bytes.subarray(from, Math.max(from, to))], { type });
  }
  arrayBuffer() {
    try {
      const bytes = bytesOf(this);
      return Promise.resolve(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
    } catch (e) { return Promise.reject(e); }
  }
  bytes() { return this.arrayBuffer().then((buffer) => new Uint8Array(buffer)); }
  text() { return this.arrayBuffer().then((buffer) => new TextDecoder().decode(buffer)); }
  stream() {
    const bytes = new Uint8Array(bytesOf(this));
    return new streamGlobals.ReadableStream({
      pull(controller) {
        if (bytes.byteLength) controller.enqueue(bytes);
        controller.close();
      },
    });
  }
  get [Symbol.toStringTag]() { return 'Blob'; }
}

class File extends Blob {
  #name; #lastModified;
  constructor(parts, name, options = undefined) {
    if (arguments.length < 2) {
      throw new TypeError(`Failed to construct 'File': 2 arguments required, but only ${arguments.length} present.`);
    }
    super(parts, options);
    this.#name = String(name);
    this.#lastModified = options?.lastModified === undefined ? Date.now() : Math.trunc(Number(options.lastModified)) || 0;
  }
  get name() { return this.#name; }
  get lastModified() { return this.#lastModified; }
  get [Symbol.toStringTag]() { return 'File'; }
}

function toBytes(body) {
  if (body === undefined || body === null) return null;
  if (blobBytes.has(body)) return new Uint8Array(blobBytes.get(body));
  if (body instanceof Uint8Array) return new Uint8Array(body);
  if (ArrayBuffer.isView(body)) return new Uint8Array(body.buffer.slice(body.byteOffset, body.byteOffset + body.byteLength));
  if (body instanceof ArrayBuffer) return new Uint8Array(body.slice(0));
  return encoder.encode(String(body));
}

function checkName(name) {
  const text = String(name);
  if (!/^[!#$%&'*+\-.^_`|~0-9A-Za-z]+$/.test(text)) throw new TypeError(`Invalid header name: ${text}`);
  return text.toLowerCase();
}

class Headers {
  #list = [];
  constructor(init = undefined) {
    if (init === undefined || init === null) return;
    if (init instanceof Headers) init.forEach((value, name) => this.append(name, value));
    else if (typeof init[Symbol.iterator] === 'function') {
      for (const pair of init) {
        const entry = [...pair];
        if (entry.length !== 2) throw new TypeError('A header entry needs a name and a value');
        this.append(entry[0], entry[1]);
      }
    } else if (typeof init === 'object') {
      for (const name of Object.keys(init)) this.append(name, init[name]);
    } else throw new TypeError('Headers need an object or a list of pairs');
  }
  append(name, value) { this.#list.push([checkName(name), String(value).trim()]); }
  set(name, value) {
    const key = checkName(name);
    this.#list = this.#list.filter(([n]) => n !== key);
    this.#list.push([key, String(value).trim()]);
  }
  get(name) {
    const key = checkName(name);
    const values = this.#list.filter(([n]) => n === key).map(([, v]) => v);
    return values.length ? values.join(', ') : null;
  }
  has(name) { const key = checkName(name); return this.#list.some(([n]) => n === key); }
  delete(name) { const key = checkName(name); this.#list = this.#list.filter(([n]) => n !== key); }
  *entries() {
    const names = [...new Set(this.#list.map(([n]) => n))].sort();
    for (const name of names) yield [name, this.get(name)];
  }
  keys() { return [...this.entries()].map(([n]) => n)[Symbol.iterator](); }
  values() { return [...this.entries()].map(([, v]) => v)[Symbol.iterator](); }
  forEach(callback, thisArg = undefined) {
    for (const [name, value] of this.entries()) callback.call(thisArg, value, name, this);
  }
  [Symbol.iterator]() { return this.entries(); }
}

// What Request and Response share: a body read once.
const bodyBytes = new WeakMap();
const responseUrls = new WeakMap();

class Body {
  #bytes;
  #used = false;
  constructor(bytes) { this.#bytes = bytes; bodyBytes.set(this, bytes); }
  get bodyUsed() { return this.#used; }
  #take() {
    if (this.#used) return Promise.reject(new TypeError('The body has already been read'));
    this.#used = true;
    return Promise.resolve(this.#bytes || new Uint8Array(0));
  }
  arrayBuffer() { return this.#take().then((b) => b.buffer.slice(b.byteOffset, b.byteOffset + b.byteLength)); }
  bytes() { return this.#take().then((b) => new Uint8Array(b)); }
  text() { return this.#take().then((b) => new TextDecoder().decode(b)); }
  json() { return this.text().then((t) => JSON.parse(t)); }
  blob() {
    const type = this.headers?.get('content-type') ?? '';
    return this.#take().then((b) => new Blob([b], { type }));
  }
}

function bodyWithType(body, headers) {
  if (body instanceof URLSearchParams) {
    if (!headers.has('content-type')) headers.set('content-type', 'application/x-www-form-urlencoded;charset=UTF-8');
    return toBytes(body.toString());
  }
  if (typeof body === 'string' && !headers.has('content-type')) headers.set('content-type', 'text/plain;charset=UTF-8');
  if (blobBytes.has(body) && body.type && !headers.has('content-type')) headers.set('content-type', body.type);
  return toBytes(body);
}

// The events of a worker's own objects (EventSource): what the DOM's event
// target does for a target with no parent.
class Event {
  #type; #cancelable; #canceled = false; #stopped = false;
  constructor(type, init = undefined) {
    if (arguments.length < 1) throw new TypeError("Failed to construct 'Event': 1 argument required, but only 0 present.");
    this.#type = String(type);
    this.#cancelable = !!init?.cancelable;
    this.bubbles = !!init?.bubbles;
    this.target = null;
    this.currentTarget = null;
    this.timeStamp = globalThis.performance ? performance.now() : 0;
  }
  get type() { return this.#type; }
  get cancelable() { return this.#cancelable; }
  get defaultPrevented() { return this.#canceled; }
  preventDefault() { if (this.#cancelable) this.#canceled = true; }
  stopPropagation() {}
  stopImmediatePropagation() { this.#stopped = true; }
  static stopped(event) { return event.#stopped; }
  get [Symbol.toStringTag]() { return 'Event'; }
}

class MessageEvent extends Event {
  #data; #origin; #lastEventId; #source; #ports;
  constructor(type, init = undefined) {
    super(type, init);
    this.#data = init?.data === undefined ? null : init.data;
    this.#origin = init?.origin === undefined ? '' : String(init.origin);
    this.#lastEventId = init?.lastEventId === undefined ? '' : String(init.lastEventId);
    this.#source = init?.source ?? null;
    this.#ports = Object.freeze([...(init?.ports ?? [])]);
  }
  get data() { return this.#data; }
  get origin() { return this.#origin; }
  get lastEventId() { return this.#lastEventId; }
  get source() { return this.#source; }
  get ports() { return this.#ports; }
  get [Symbol.toStringTag]() { return 'MessageEvent'; }
}

class EventTarget {
  #listeners = new Map();
  addEventListener(type, listener, options = undefined) {
    if (listener == null) return;
    const once = typeof options === 'object' && !!options?.once;
    const list = this.#listeners.get(String(type)) ?? [];
    if (!list.some((entry) => entry.listener === listener)) list.push({ listener, once });
    this.#listeners.set(String(type), list);
  }
  removeEventListener(type, listener) {
    const list = this.#listeners.get(String(type));
    const at = list ? list.findIndex((entry) => entry.listener === listener) : -1;
    if (at >= 0) list.splice(at, 1);
  }
  dispatchEvent(event) {
    if (!(event instanceof Event)) throw new TypeError("Failed to execute 'dispatchEvent' on 'EventTarget': parameter 1 is not of type 'Event'.");
    event.target = this;
    event.currentTarget = this;
    for (const entry of [...(this.#listeners.get(event.type) ?? [])]) {
      if (Event.stopped(event)) break;
      if (entry.once) this.removeEventListener(event.type, entry.listener);
      try {
        if (typeof entry.listener === 'function') entry.listener.call(this, event);
        else entry.listener.handleEvent(event);
      } catch (e) {
        // Reported as any uncaught exception; the other listeners still run.
        setTimeout(() => { throw e; }, 0);
      }
    }
    event.currentTarget = null;
    return !event.defaultPrevented;
  }
  get [Symbol.toStringTag]() { return 'EventTarget'; }
}

// BroadcastChannel of a worker: as a document's, with the worker's own
// small event target. Channels of one name in this worker hear each other
// from here; the page carries the rest.
function installBroadcastChannel(native) {
  const states = new WeakMap();
  const stateOf = (object) => {
    const state = states.get(object);
    if (!state) throw new TypeError('Illegal invocation');
    return state;
  };
  const open = new Map();
  const deliver = (target, data, failed) => {
    const state = states.get(target);
    if (!state || state.closed) return;
    const event = { type: failed ? 'messageerror' : 'message', data: failed ? null : data,
      origin: native.origin, lastEventId: '', source: null, ports: [], target, currentTarget: target,
      bubbles: false, cancelable: false, defaultPrevented: false,
      timeStamp: globalThis.performance ? performance.now() : 0 };
    let stopped = false;
    event.stopImmediatePropagation = () => { stopped = true; };
    event.stopPropagation = () => {};
    event.preventDefault = () => {};
    const handler = state[`on${event.type}`];
    const listeners = [...(state.listeners.get(event.type) ?? [])];
    for (const listener of handler ? [handler, ...listeners] : listeners) {
      if (stopped) break;
      try {
        if (typeof listener === 'function') listener.call(target, event);
        else listener.handleEvent(event);
      } catch (e) {
        // Reported as any uncaught exception, the other listeners still run.
        setTimeout(() => { throw e; }, 0);
      }
    }
  };
  class BroadcastChannel {
    constructor(name) {
      if (arguments.length < 1) {
        throw new TypeError("Failed to construct 'BroadcastChannel': 1 argument required, but only 0 present.");
      }
      const state = { name: String(name), closed: false, onmessage: null, onmessageerror: null, listeners: new Map() };
      states.set(this, state);
      let channels = open.get(state.name);
      if (!channels) {
        channels = [];
        open.set(state.name, channels);
        native.broadcastJoin(state.name);
      }
      channels.push(this);
    }
    get name() { return stateOf(this).name; }
    postMessage(message) {
      const state = stateOf(this);
      if (arguments.length < 1) {
        throw new TypeError("Failed to execute 'postMessage' on 'BroadcastChannel': 1 argument required, but only 0 present.");
      }
      if (state.closed) throw new DOMException('Channel is closed', 'InvalidStateError');
      native.broadcastPost(state.name, message);
      const others = (open.get(state.name) ?? []).filter((channel) => channel !== this);
      const copies = others.map(() => structuredClone(message));
      setTimeout(() => others.forEach((channel, i) => deliver(channel, copies[i], false)), 0);
    }
    close() {
      const state = stateOf(this);
      if (state.closed) return;
      state.closed = true;
      const channels = open.get(state.name);
      if (!channels) return;
      channels.splice(channels.indexOf(this), 1);
      if (channels.length === 0) {
        open.delete(state.name);
        native.broadcastLeave(state.name);
      }
    }
    addEventListener(type, listener) {
      if (listener == null) return;
      const listeners = stateOf(this).listeners;
      const list = listeners.get(String(type)) ?? [];
      if (!list.includes(listener)) list.push(listener);
      listeners.set(String(type), list);
    }
    removeEventListener(type, listener) {
      const list = stateOf(this).listeners.get(String(type));
      const at = list ? list.indexOf(listener) : -1;
      if (at >= 0) list.splice(at, 1);
    }
    get onmessage() { return stateOf(this).onmessage; }
    set onmessage(value) { stateOf(this).onmessage = typeof value === 'function' ? value : null; }
    get onmessageerror() { return stateOf(this).onmessageerror; }
    set onmessageerror(value) { stateOf(this).onmessageerror = typeof value === 'function' ? value : null; }
    get [Symbol.toStringTag]() { return 'BroadcastChannel'; }
  }
  return {
    BroadcastChannel,
    message(name, data, failed) {
      const channels = open.get(String(name));
      if (!channels) return;
      channels.slice().forEach((channel, i) => {
        deliver(channel, i === 0 || failed ? data : structuredClone(data), failed);
      });
    },
  };
}

export function install(native) {
  class Request extends Body {
    #url; #method; #headers;
    constructor(input, init = {}) {
      const from = input instanceof Request ? input : null;
      const headers = new Headers(init.headers !== undefined ? init.headers : from ? from.headers : undefined);
      const method = String(init.method !== undefined ? init.method : from ? from.method : 'GET').toUpperCase();
      const body = init.body !== undefined ? bodyWithType(init.body, headers) : from ? bodyBytes.get(from) : null;
      if (body !== null && (method === 'GET' || method === 'HEAD'))
        throw new TypeError(`A ${method} request cannot have a body`);
      super(body);
      this.#url = from ? from.url : new URL(String(input), native.base).href;
      this.#method = method;
      this.#headers = headers;
    }
    get url() { return this.#url; }
    get method() { return this.#method; }
    get headers() { return this.#headers; }
    clone() { return new Request(this); }
  }

  class Response extends Body {
    #status; #statusText; #headers;
    constructor(body = null, init = {}) {
      const headers = new Headers(init.headers);
      const status = init.status === undefined ? 200 : Number(init.status);
      if (!Number.isInteger(status) || status < 200 || status > 599)
        throw new RangeError(`Not a response status: ${init.status}`);
      super(bodyWithType(body, headers));
      this.#status = status;
      this.#statusText = init.statusText === undefined ? '' : String(init.statusText);
      this.#headers = headers;
    }
    get status() { return this.#status; }
    get statusText() { return this.#statusText; }
    get ok() { return this.#status >= 200 && this.#status <= 299; }
    get headers() { return this.#headers; }
    get url() { return responseUrls.get(this) ?? ''; }
    get type() { return responseUrls.has(this) ? 'basic' : 'default'; }
    get redirected() { return false; }
    clone() {
      if (this.bodyUsed) throw new TypeError('The body has already been read');
      const copy = new Response(bodyBytes.get(this), { status: this.#status, statusText: this.#statusText, headers: this.#headers });
      responseUrls.set(copy, this.url);
      return copy;
    }
    static json(data, init = {}) {
      const headers = new Headers(init.headers);
      if (!headers.has('content-type')) headers.set('content-type', 'application/json');
      return new Response(JSON.stringify(data), { ...init, headers });
    }
  }

  function fetch(input, init = undefined) {
    let request;
    try {
      request = new Request(input, init || {});
    } catch (e) {
      return Promise.reject(e);
    }
    if (request.url.startsWith('data:')) return Promise.resolve().then(() => fromDataUrl(request));
    const pairs = [];
    request.headers.forEach((value, name) => pairs.push([name, value]));
    return new Promise((resolve, reject) => {
      native.fetch(request.url, request.method, pairs, bodyBytes.get(request), (result) => {
        if (result.error !== undefined) {
          reject(new TypeError(native.fetchFailed + result.error));
          return;
        }
        const bodyless = request.method === 'HEAD' || result.status === 204 || result.status === 304;
        resolve(loadedResponse(bodyless ? null : result.body, result, request.url));
      });
    });
  }

  // A data: URL is read here, as a page's fetch reads one: the frame's
  // loader serves none.
  function fromDataUrl(request) {
    const text = request.url.slice('data:'.length);
    const comma = text.indexOf(',');
    if (comma < 0) throw new TypeError(native.fetchFailed + 'not a data URL');
    const meta = text.slice(0, comma).split(';');
    const base64 = meta[meta.length - 1].trim().toLowerCase() === 'base64';
    if (base64) meta.pop();
    const type = meta.join(';').trim() || 'text/plain;charset=US-ASCII';
    const body = text.slice(comma + 1);
    let bytes;
    if (base64) {
      const binary = atob(decodeURIComponent(body).replace(/\s/g, ''));
      bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
    } else {
      bytes = Uint8Array.from(unescape(body), (c) => c.charCodeAt(0) & 0xff);
    }
    const result = { status: 200, statusText: 'OK', headers: [['content-type', type]] };
    return loadedResponse(request.method === 'HEAD' ? null : bytes, result, request.url);
  }

  // A loader's status outside the constructor's range (a scheme handler's
  // 0) reads as 200.
  function loadedResponse(body, result, url) {
    const status = result.status >= 200 && result.status <= 599 ? result.status : 200;
    const response = new Response(body, { status, statusText: result.statusText, headers: result.headers });
    responseUrls.set(response, url);
    return response;
  }

  setZlibNatives(native);
  // The worker's location as a browser gives it: the parts of its script's
  // URL, the origin a tuple also for the application's standard schemes.
  setStandardSchemes(native.standardSchemes ?? []);
  const own = new URL(native.base);
  const location = Object.freeze({
    href: own.href, origin: own.origin, protocol: own.protocol, host: own.host,
    hostname: own.hostname, port: own.port, pathname: own.pathname, search: own.search,
    hash: own.hash, toString: () => own.href,
  });
  Object.defineProperty(globalThis, 'location', { value: location, writable: true, configurable: true, enumerable: true });
  Object.defineProperty(globalThis, 'origin', { value: own.origin, writable: true, configurable: true, enumerable: true });
  // blob: URLs the worker makes: its page and it read them, no other
  // origin does; they go when the worker ends.
  const defineStatic = (name, value) => Object.defineProperty(URL, name, {
    configurable: true, enumerable: true, writable: true, value,
  });
  defineStatic('createObjectURL', function createObjectURL(object) {
    if (arguments.length < 1 || !blobBytes.has(object)) {
      throw new TypeError("Failed to execute 'createObjectURL' on 'URL': parameter 1 is not a Blob.");
    }
    return native.createObjectURL(blobBytes.get(object), object.type);
  });
  defineStatic('revokeObjectURL', function revokeObjectURL(url) {
    if (arguments.length < 1) throw new TypeError("Failed to execute 'revokeObjectURL' on 'URL': 1 argument required.");
    native.revokeObjectURL(String(url));
  });
  const broadcast = installBroadcastChannel(native);
  const { BroadcastChannel } = broadcast;
  // EventSource as a document has it, over the worker's loader; the worker
  // reads what its fetch reads.
  const window = {
    EventTarget, Event, MessageEvent, URL, DOMException: globalThis.DOMException,
    setTimeout: (...args) => setTimeout(...args), clearTimeout: (id) => clearTimeout(id),
    location: { origin: native.origin }, document: { baseURI: native.base },
  };
  let EventSource;
  installEventSource(window, native, (name, descriptor) => { EventSource = descriptor.value; }, { mayRead: () => true });
  const globals = { BroadcastChannel, EventSource, EventTarget, Event, MessageEvent, URL, URLSearchParams, TextEncoder, TextDecoder, Blob, File, Headers, Request, Response, fetch, ...streamGlobals };
  for (const [name, value] of Object.entries(globals)) {
    if (name in globalThis) continue;
    Object.defineProperty(globalThis, name, { value, writable: true, configurable: true, enumerable: false });
  }
  return { broadcastMessage: broadcast.message };
}
