// The web globals of a dedicated worker, which has no DOM library: URL and
// its search parameters, UTF-8 text coding, and fetch with Headers, Request
// and Response over the worker's own loader. Bundled on its own; its
// `install(native)` defines what the worker's global still lacks.
//
// native.fetch(url, method, headerPairs, bodyBytes | null, done) loads
// through the worker's loader; done gets {error} or {status, statusText,
// headers, body}. native.fetchFailed is the rejection's text before the
// network error's name; native.base the URL requests resolve against.
import { URL, URLSearchParams, setStandardSchemes } from './shims/url.js';
import { TextEncoder, TextDecoder } from './shims/util.js';
import { streamGlobals, setZlibNatives } from './shims/stream_web.js';
import { addLegacyCodes } from './dom_layer/dom_exception_codes.js';
import { installIndexedDB } from './indexed_db_install.js';

// A worker's DOMException (its global has none of its own).
class DOMException extends Error {
  #name;
  constructor(message = '', name = 'Error') {
    super(String(message));
    this.#name = String(name);
  }
  get name() { return this.#name; }
  get [Symbol.toStringTag]() { return 'DOMException'; }
}
addLegacyCodes(DOMException);

const encoder = new TextEncoder();

function toBytes(body) {
  if (body === undefined || body === null) return null;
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
}

function bodyWithType(body, headers) {
  if (body instanceof URLSearchParams) {
    if (!headers.has('content-type')) headers.set('content-type', 'application/x-www-form-urlencoded;charset=UTF-8');
    return toBytes(body.toString());
  }
  if (typeof body === 'string' && !headers.has('content-type')) headers.set('content-type', 'text/plain;charset=UTF-8');
  return toBytes(body);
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
  const globals = { URL, URLSearchParams, TextEncoder, TextDecoder, Headers, Request, Response, fetch,
    DOMException, ...streamGlobals };
  for (const [name, value] of Object.entries(globals)) {
    if (name in globalThis) continue;
    Object.defineProperty(globalThis, name, { value, writable: true, configurable: true, enumerable: false });
  }
  // IndexedDB, when the worker's page offers it: the databases of the
  // page's origin, which the worker's script is of (the browser checks
  // it against the page).
  if (!native.idbRefresh) return {};
  const key = own.protocol === 'file:' ? 'file://' : own.origin !== 'null' ? own.origin : null;
  const indexedDB = installIndexedDB(globalThis, native,
    (name, descriptor) => Object.defineProperty(globalThis, name, descriptor), () => key);
  return { indexedDBEvent: indexedDB.event };
}
