// EventSource of a document: a server's event stream read as it comes,
// through the frame's loader (so the session's network, cookies and CORS
// hold as for fetch). A stream that ends or breaks is opened again after
// the reconnection time, asking with Last-Event-ID for what followed the
// last event seen; a response that is not an event stream ends it for good.

const CONNECTING = 0;
const OPEN = 1;
const CLOSED = 2;
// Milliseconds before a broken stream is opened again, until the server
// sets its own with a retry field.
const DEFAULT_RECONNECTION_MS = 3000;

const STATE = new WeakMap();

function stateOf(object) {
  const state = STATE.get(object);
  if (!state) throw new TypeError('Illegal invocation');
  return state;
}

// The MIME type of a Content-Type value, without its parameters.
function essence(value) {
  return String(value ?? '').split(';')[0].trim().toLowerCase();
}

// The event stream's lines and fields, fed the body's text as it comes.
// `dispatch(type, data, lastEventId)` gets each complete event.
export class EventStreamParser {
  constructor(dispatch, setRetry) {
    this.dispatch = dispatch;
    this.setRetry = setRetry;
    this.lastEventId = '';
    this.reset();
  }

  // A new connection: the buffers and the part line start afresh; the
  // last event ID is kept.
  reset() {
    this.pending = '';
    this.data = '';
    this.type = '';
    this.idBuffer = this.lastEventId;
    this.skipLF = false;
  }

  feed(text) {
    let start = 0;
    let i = 0;
    const input = this.pending + text;
    this.pending = '';
    if (this.skipLF && input.startsWith('\n')) {
      start = i = 1;
    }
    this.skipLF = false;
    for (; i < input.length; i++) {
      const c = input.charCodeAt(i);
      if (c !== 10 && c !== 13) continue;
      this.line(input.slice(start, i));
      if (c === 13) {
        if (i + 1 === input.length) this.skipLF = true;
        else if (input.charCodeAt(i + 1) === 10) i++;
      }
      start = i + 1;
    }
    this.pending = input.slice(start);
  }

  line(line) {
    if (line === '') return this.flush();
    if (line.startsWith(':')) return;
    const colon = line.indexOf(':');
    const field = colon < 0 ? line : line.slice(0, colon);
    let value = colon < 0 ? '' : line.slice(colon + 1);
    if (value.startsWith(' ')) value = value.slice(1);
    if (field === 'event') this.type = value;
    else if (field === 'data') this.data += `${value}\n`;
    else if (field === 'id') {
      if (!value.includes('\0')) this.idBuffer = value;
    } else if (field === 'retry') {
      if (/^[0-9]+$/.test(value)) this.setRetry(Number(value));
    }
  }

  flush() {
    this.lastEventId = this.idBuffer;
    if (this.data === '') {
      this.type = '';
      return;
    }
    const data = this.data.slice(0, -1);
    const type = this.type || 'message';
    this.data = '';
    this.type = '';
    this.dispatch(type, data, this.lastEventId);
  }
}

// An event handler attribute: one listener, replaced when set again.
function setHandler(target, type, value) {
  const state = stateOf(target);
  if (state.listeners[type]) target.removeEventListener(type, state.listeners[type]);
  state.listeners[type] = null;
  state.handlers[type] = typeof value === 'function' ? value : null;
  const fn = state.handlers[type];
  if (fn) {
    state.listeners[type] = (event) => fn.call(target, event);
    target.addEventListener(type, state.listeners[type]);
  }
}

// Installs EventSource on `define` (the global's definer); `engine` says
// what a file page may read. Returns the engine's side: shutdown() as the
// document goes, which ends every stream.
export function installEventSource(window, native, define, engine) {
  const live = new Set();

  const stop = (state) => {
    if (state.load !== null) native.fetchStreamCancel(state.load);
    state.load = null;
    if (state.timer !== null) window.clearTimeout(state.timer);
    state.timer = null;
    live.delete(state);
  };

  // Ends the stream for good: an error event, then nothing more.
  const fail = (target, state) => {
    stop(state);
    if (state.readyState === CLOSED) return;
    state.readyState = CLOSED;
    target.dispatchEvent(new window.Event('error'));
  };

  const reconnect = (target, state) => {
    stop(state);
    if (state.readyState === CLOSED) return;
    state.readyState = CONNECTING;
    target.dispatchEvent(new window.Event('error'));
    if (state.readyState !== CONNECTING) return;
    live.add(state);
    state.timer = window.setTimeout(() => {
      state.timer = null;
      if (state.readyState === CONNECTING) connect(target, state);
    }, state.retry);
  };

  const connect = (target, state) => {
    if (!engine.mayRead(state.url)) {
      window.setTimeout(() => fail(target, state), 0);
      return;
    }
    const headers = [['Accept', 'text/event-stream']];
    if (state.parser.lastEventId !== '') headers.push(['Last-Event-ID', state.parser.lastEventId]);
    state.parser.reset();
    const decoder = new TextDecoder('utf-8');
    live.add(state);
    const id = native.fetchStream(state.url, headers, 'cors',
      state.withCredentials ? 'include' : 'same-origin', window.location.origin, (kind, payload) => {
        if (state.load !== id) return;
        if (kind === 0) {
          const type = payload.headers?.find(([name]) => name.toLowerCase() === 'content-type')?.[1];
          if (payload.status !== 200 || essence(type) !== 'text/event-stream') return fail(target, state);
          state.readyState = OPEN;
          target.dispatchEvent(new window.Event('open'));
        } else if (kind === 1) {
          if (state.readyState !== OPEN) return;
          state.parser.feed(decoder.decode(payload, { stream: true }));
        } else {
          state.load = null;
          // An answer that never opened (refused, or failed before its
          // head) is tried again as a broken one is.
          reconnect(target, state);
        }
      });
    state.load = id ?? null;
    if (state.load === null) window.setTimeout(() => fail(target, state), 0);
  };

  class EventSource extends window.EventTarget {
    constructor(url, init = undefined) {
      if (arguments.length < 1) {
        throw new TypeError("Failed to construct 'EventSource': 1 argument required, but only 0 present.");
      }
      super();
      let resolved;
      try {
        resolved = new window.URL(String(url), window.document.baseURI).href;
      } catch {
        throw new window.DOMException(`Failed to construct 'EventSource': The URL '${url}' is invalid.`, 'SyntaxError');
      }
      const state = {
        url: resolved,
        withCredentials: !!(init && init.withCredentials),
        readyState: CONNECTING,
        retry: DEFAULT_RECONNECTION_MS,
        load: null,
        timer: null,
        listeners: {},
        handlers: {},
      };
      let origin = 'null';
      try {
        origin = new window.URL(resolved).origin;
      } catch {
        // Stays opaque.
      }
      state.parser = new EventStreamParser((type, data, lastEventId) => {
        if (state.readyState !== OPEN) return;
        this.dispatchEvent(new window.MessageEvent(type, { data, origin, lastEventId }));
      }, (ms) => { state.retry = ms; });
      STATE.set(this, state);
      connect(this, state);
    }

    get url() { return stateOf(this).url; }
    get withCredentials() { return stateOf(this).withCredentials; }
    get readyState() { return stateOf(this).readyState; }

    close() {
      const state = stateOf(this);
      stop(state);
      state.readyState = CLOSED;
    }

    get onopen() { return stateOf(this).handlers.open ?? null; }
    set onopen(value) { setHandler(this, 'open', value); }
    get onmessage() { return stateOf(this).handlers.message ?? null; }
    set onmessage(value) { setHandler(this, 'message', value); }
    get onerror() { return stateOf(this).handlers.error ?? null; }
    set onerror(value) { setHandler(this, 'error', value); }
  }
  for (const [name, value] of Object.entries({ CONNECTING, OPEN, CLOSED })) {
    Object.defineProperty(EventSource, name, { enumerable: true, value });
    Object.defineProperty(EventSource.prototype, name, { enumerable: true, value });
  }
  Object.defineProperty(EventSource.prototype, Symbol.toStringTag, {
    configurable: true, value: 'EventSource',
  });
  define('EventSource', { configurable: true, writable: true, enumerable: false, value: EventSource });

  return {
    shutdown() {
      for (const state of [...live]) {
        stop(state);
        state.readyState = CLOSED;
      }
    },
  };
}
