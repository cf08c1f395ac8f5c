// BroadcastChannel of a document. Channels of one name and origin hear
// each other's messages: those of this document straight from here, those
// of other documents (in this renderer or another, of the same session)
// through the browser, which holds each frame to the origin of the URL it
// committed there. The document tells the browser once per name that it
// holds such a channel, and again once it holds none.

const STATE = new WeakMap();

function stateOf(object) {
  const state = STATE.get(object);
  if (!state) throw new TypeError('Illegal invocation');
  return state;
}

// An event handler attribute: one listener, replaced when set again.
function setHandler(target, type, value) {
  const state = stateOf(target);
  const listeners = state.listeners ?? (state.listeners = {});
  if (listeners[type]) target.removeEventListener(type, listeners[type]);
  listeners[type] = null;
  state[`on${type}`] = typeof value === 'function' ? value : null;
  const fn = state[`on${type}`];
  if (fn) {
    listeners[type] = (event) => fn.call(target, event);
    target.addEventListener(type, listeners[type]);
  }
}

// Installs BroadcastChannel on `define` (the global's definer). Returns the
// engine's side: message(name, data, failed) for a message from elsewhere,
// and shutdown() as the document goes.
// `documentKey()` gives the document's storage key.
export function installBroadcastChannel(window, native, define, documentKey) {
  let origin;
  // The browser's key of the document's origin; null: an opaque origin,
  // whose channels hear nothing from other documents.
  const keyOf = () => {
    if (origin === undefined) origin = documentKey();
    return origin;
  };
  // name -> the open channels of the document, in the order they were made.
  const open = new Map();
  let gone = false;

  const deliver = (target, data, failed) => {
    if (stateOf(target).closed) return;
    const event = failed
      ? new window.MessageEvent('messageerror', { origin: window.location.origin })
      : new window.MessageEvent('message', { data, origin: window.location.origin });
    target.dispatchEvent(event);
  };

  class BroadcastChannel extends window.EventTarget {
    constructor(name) {
      if (arguments.length < 1) {
        throw new TypeError("Failed to construct 'BroadcastChannel': 1 argument required, but only 0 present.");
      }
      super();
      const state = { name: String(name), closed: false, onmessage: null, onmessageerror: null };
      STATE.set(this, state);
      if (gone) {
        state.closed = true;
        return;
      }
      let channels = open.get(state.name);
      if (!channels) {
        channels = [];
        open.set(state.name, channels);
        const key = keyOf();
        if (key) native.broadcastJoin(key, state.name);
      }
      channels.push(this);
    }

    get name() { return stateOf(this).name; }

    postMessage(message) {
      const state = stateOf(this);
      if (arguments.length < 1) {
        throw new TypeError("Failed to execute 'postMessage' on 'BroadcastChannel': 1 argument required, but only 0 present.");
      }
      if (state.closed) {
        throw new window.DOMException('Channel is closed', 'InvalidStateError');
      }
      const key = keyOf();
      // Serialised now, whatever the value does later; this throws
      // DataCloneError for what cannot be cloned.
      if (key) native.broadcastPost(key, state.name, message);
      const others = (open.get(state.name) ?? []).filter((channel) => channel !== this);
      const copies = others.map(() => globalThis.structuredClone(message));
      window.setTimeout(() => {
        others.forEach((channel, i) => deliver(channel, copies[i], false));
      }, 0);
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
        const key = keyOf();
        if (key && !gone) native.broadcastLeave(key, state.name);
      }
    }

    get onmessage() { return stateOf(this).onmessage; }
    set onmessage(value) { setHandler(this, 'message', value); }
    get onmessageerror() { return stateOf(this).onmessageerror; }
    set onmessageerror(value) { setHandler(this, 'messageerror', value); }
  }
  Object.defineProperty(BroadcastChannel.prototype, Symbol.toStringTag, {
    configurable: true, value: 'BroadcastChannel',
  });
  define('BroadcastChannel', { configurable: true, writable: true, enumerable: false, value: BroadcastChannel });

  return {
    message(name, data, failed) {
      const channels = open.get(String(name));
      if (!channels || gone) return;
      // Each channel reads its own copy, as if each had been sent one.
      channels.slice().forEach((channel, i) => {
        deliver(channel, i === 0 || failed ? data : globalThis.structuredClone(data), failed);
      });
    },
    shutdown() {
      if (gone) return;
      gone = true;
      const key = keyOf();
      for (const [name, channels] of open) {
        for (const channel of channels) stateOf(channel).closed = true;
        if (key) native.broadcastLeave(key, name);
      }
      open.clear();
    },
  };
}
