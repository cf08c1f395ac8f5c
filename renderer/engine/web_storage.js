// localStorage and sessionStorage of a document. The browser keeps the
// areas; the document reads its area once (a sync call) and keeps a copy,
// so reads cost no round trip; each change goes to the browser without a
// wait, and other pages' changes come back as storage events that update
// the copy. Named properties (localStorage.foo) work as on the web: a
// Proxy over a Storage object.

const LOCAL = 0;
const SESSION = 1;
// Bytes of UTF-16 an origin's area may hold, keys and values together
// (the browser enforces the same).
export const QUOTA_BYTES = 5 * 1024 * 1024;
const WEB_SCHEMES = new Set(['http', 'https', 'ws', 'wss', 'ftp']);

// The storage key of a document at `href`, as the browser computes it:
// every file page shares "file://"; http(s) and the registered standard
// schemes have their tuple origin; anything else has none.
export function storageKeyOf(href, standardSchemes) {
  let url;
  try {
    url = new URL(href);
  } catch {
    return null;
  }
  if (url.protocol === 'file:') return 'file://';
  const scheme = url.protocol.slice(0, -1);
  if (!WEB_SCHEMES.has(scheme) && !standardSchemes.includes(scheme)) return null;
  if (!url.hostname) return null;
  return `${url.protocol}//${url.host}`;
}

const STATE = new WeakMap();

function stateOf(object) {
  const state = STATE.get(object);
  if (!state) throw new TypeError('Illegal invocation');
  return state;
}

function needs(count, given, method) {
  if (given < count) {
    throw new TypeError(`Storage.${method} needs ${count} argument${count > 1 ? 's' : ''}, got ${given}.`);
  }
}

export class Storage {
  constructor() {
    throw new TypeError('Illegal constructor');
  }
  get length() { return stateOf(this).load().size; }
  key(index) {
    needs(1, arguments.length, 'key');
    return stateOf(this).key(index);
  }
  getItem(key) {
    needs(1, arguments.length, 'getItem');
    const value = stateOf(this).load().get(String(key));
    return value === undefined ? null : value;
  }
  setItem(key, value) {
    needs(2, arguments.length, 'setItem');
    stateOf(this).set(String(key), String(value));
  }
  removeItem(key) {
    needs(1, arguments.length, 'removeItem');
    stateOf(this).remove(String(key));
  }
  clear() { stateOf(this).clear(); }
}
Object.defineProperty(Storage.prototype, Symbol.toStringTag, { value: 'Storage', configurable: true });

class Area {
  constructor(native, kind, storageKey) {
    this.native = native;
    this.kind = kind;
    this.storageKey = storageKey;
    this.map = null;
    this.bytes = 0;
    this.keys = null;
  }

  load() {
    if (this.map) return this.map;
    const map = new Map();
    let bytes = 0;
    const flat = this.native.storageOpen(this.kind, this.storageKey);
    if (flat) {
      for (let i = 0; i + 1 < flat.length; i += 2) {
        map.set(flat[i], flat[i + 1]);
        bytes += (flat[i].length + flat[i + 1].length) * 2;
      }
    }
    this.map = map;
    this.bytes = bytes;
    return map;
  }

  key(index) {
    const map = this.load();
    // WebIDL's unsigned long: taken modulo 2^32.
    const n = Number(index) >>> 0;
    if (n >= map.size) return null;
    if (!this.keys) this.keys = [...map.keys()];
    return this.keys[n];
  }

  set(key, value) {
    const map = this.load();
    const old = map.get(key);
    if (old === value) return;
    const delta = old === undefined ? (key.length + value.length) * 2 : (value.length - old.length) * 2;
    if (delta > 0 && this.bytes + delta > QUOTA_BYTES) {
      throw new DOMException(`Setting the value of '${key}' would take the storage over its quota.`,
        'QuotaExceededError');
    }
    if (old === undefined) this.keys = null;
    map.set(key, value);
    this.bytes += delta;
    this.native.storageSet(this.kind, this.storageKey, key, value);
  }

  remove(key) {
    const map = this.load();
    const old = map.get(key);
    if (old === undefined) return;
    map.delete(key);
    this.keys = null;
    this.bytes -= (key.length + old.length) * 2;
    this.native.storageRemove(this.kind, this.storageKey, key);
  }

  clear() {
    const map = this.load();
    if (map.size === 0) return;
    map.clear();
    this.keys = null;
    this.bytes = 0;
    this.native.storageClear(this.kind, this.storageKey);
  }

  // Another page's change; false when this document never read the area.
  apply(key, oldValue, newValue, reset) {
    if (!this.map) return false;
    this.keys = null;
    if (reset || key === null) {
      this.map.clear();
      this.bytes = 0;
      return !reset;
    }
    const old = this.map.get(key);
    if (old !== undefined) this.bytes -= (key.length + old.length) * 2;
    if (newValue === null) {
      this.map.delete(key);
    } else {
      this.map.set(key, newValue);
      this.bytes += (key.length + newValue.length) * 2;
    }
    return true;
  }
}

// A Storage object over `area` with the named properties of its items.
function makeStorage(area) {
  const target = Object.create(Storage.prototype);
  const isNamed = (target, property) => typeof property === 'string' && !(property in target);
  const proxy = new Proxy(target, {
    get(target, property, receiver) {
      if (isNamed(target, property)) return area.load().get(property);
      return Reflect.get(target, property, receiver);
    },
    // A string property is always an item, whatever the prototype has.
    set(target, property, value, receiver) {
      if (typeof property !== 'string') return Reflect.set(target, property, value, receiver);
      area.set(property, String(value));
      return true;
    },
    deleteProperty(target, property) {
      if (isNamed(target, property) && area.load().has(property)) {
        area.remove(property);
        return true;
      }
      return Reflect.deleteProperty(target, property);
    },
    has(target, property) {
      return property in target || (typeof property === 'string' && area.load().has(property));
    },
    ownKeys(target) {
      return [...area.load().keys(), ...Reflect.ownKeys(target)];
    },
    getOwnPropertyDescriptor(target, property) {
      if (isNamed(target, property)) {
        const value = area.load().get(property);
        if (value !== undefined) return { value, writable: true, enumerable: true, configurable: true };
      }
      return Reflect.getOwnPropertyDescriptor(target, property);
    },
    defineProperty(target, property, descriptor) {
      if (typeof property !== 'string') return Reflect.defineProperty(target, property, descriptor);
      if (!('value' in descriptor)) return false;
      area.set(property, String(descriptor.value));
      return true;
    },
  });
  STATE.set(proxy, area);
  STATE.set(target, area);
  return proxy;
}

// The document's two storages on `define` (the global's definer): each
// made on first use; a document of no storage key throws SecurityError.
// Returns the engine's side: storageChanged(kind, key, old, new, url,
// reset) and listening() (a storage listener was added).
// `keyOf()` gives the document's storage key (its origin's, which for
// about:blank and about:srcdoc is their creator's).
export function installStorage(window, native, define, keyOf) {
  let storageKey;
  const storages = [null, null];
  const areas = [null, null];
  const storageOf = (kind) => {
    if (storageKey === undefined) storageKey = keyOf();
    if (storageKey === null) {
      throw new DOMException('The document has no storage: its origin is opaque.', 'SecurityError');
    }
    if (!storages[kind] && !native.allowStorageAccess(kind)) {
      throw new DOMException('The document may not use storage here.', 'SecurityError');
    }
    if (!storages[kind]) {
      areas[kind] = new Area(native, kind, storageKey);
      storages[kind] = makeStorage(areas[kind]);
    }
    return storages[kind];
  };
  define('Storage', { configurable: true, writable: true, enumerable: false, value: Storage });
  define('localStorage', { configurable: true, enumerable: true, get: () => storageOf(LOCAL) });
  define('sessionStorage', { configurable: true, enumerable: true, get: () => storageOf(SESSION) });
  let side;
  // An onstorage handler listens as addEventListener does.
  define('onstorage', {
    configurable: true,
    enumerable: true,
    get: () => window.onstorage,
    set: (value) => {
      window.onstorage = value;
      if (typeof value === 'function') side.listening();
    },
  });
  side = {
    storageChanged(kind, key, oldValue, newValue, url, reset) {
      const area = areas[kind];
      if (!area || !area.apply(key, oldValue, newValue, reset)) return;
      window.dispatchEvent(new window.StorageEvent('storage', {
        key, oldValue, newValue, url, storageArea: storages[kind],
      }));
    },
    // A page listening for storage events hears other pages' changes
    // from now on, whether or not it read its storage yet.
    listening() {
      try {
        for (const kind of [LOCAL, SESSION]) {
          storageOf(kind);
          areas[kind].load();
        }
      } catch {
        // No storage, no events.
      }
    },
  };
  return side;
}
