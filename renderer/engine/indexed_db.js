// IndexedDB of a document. The API's semantics are the pinned library's
// (fake-indexeddb), run in the page; the databases live in the browser
// (one SQLite file per session), reached by the document's frame. A
// database is read whole from the browser when the document opens it
// while no connection of the document holds it; each finished readwrite
// transaction sends the records it changed, and a version change the
// whole database, before `complete` fires: the browser writes them in one
// SQLite transaction, and when it cannot, the transaction aborts.
import FDBFactory from 'fake-indexeddb/lib/FDBFactory';
import FDBCursor from 'fake-indexeddb/lib/FDBCursor';
import FDBCursorWithValue from 'fake-indexeddb/lib/FDBCursorWithValue';
import FDBDatabase from 'fake-indexeddb/lib/FDBDatabase';
import FDBIndex from 'fake-indexeddb/lib/FDBIndex';
import FDBKeyRange from 'fake-indexeddb/lib/FDBKeyRange';
import FDBObjectStore from 'fake-indexeddb/lib/FDBObjectStore';
import FDBOpenDBRequest from 'fake-indexeddb/lib/FDBOpenDBRequest';
import FDBRequest from 'fake-indexeddb/lib/FDBRequest';
import FDBTransaction from 'fake-indexeddb/lib/FDBTransaction';
import FDBVersionChangeEvent from 'fake-indexeddb/lib/FDBVersionChangeEvent';
import Database from '../../node_modules/fake-indexeddb/build/esm/lib/Database.js';
import ObjectStore from '../../node_modules/fake-indexeddb/build/esm/lib/ObjectStore.js';
import Index from '../../node_modules/fake-indexeddb/build/esm/lib/Index.js';
import { hooks } from './indexed_db_hooks.js';

// ---- Keys and values as text ------------------------------------------------
// JSON of a tree in which strings, finite numbers, booleans and null stand
// for themselves and everything else is an array led by its tag. Objects
// met again (shared or cyclic) are back-references, so a value reads back
// as the structured clone it was stored as.

const TYPED = {
  Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array, Uint32Array,
  Float32Array, Float64Array, BigInt64Array, BigUint64Array, DataView,
};

function bytesToText(bytes) {
  let out = '';
  for (let i = 0; i < bytes.length; i += 8192) {
    out += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  }
  return out;
}

function textToBytes(text) {
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

function cloneError(what) {
  return new DOMException(`${what} could not be cloned.`, 'DataCloneError');
}

export function encode(value) {
  const seen = new Map();
  const walk = (v) => {
    switch (typeof v) {
      case 'string': case 'boolean': return v;
      case 'undefined': return ['u'];
      case 'bigint': return ['bi', v.toString()];
      case 'number':
        if (Number.isFinite(v) && !Object.is(v, -0)) return v;
        return ['n', Object.is(v, -0) ? '-0' : String(v)];
      case 'object': break;
      default: throw cloneError(String(typeof v === 'symbol' ? 'A symbol' : 'A function'));
    }
    if (v === null) return null;
    if (seen.has(v)) return ['#', seen.get(v)];
    const id = seen.size;
    seen.set(v, id);
    const tag = Object.prototype.toString.call(v).slice(8, -1);
    if (Array.isArray(v)) {
      const items = [];
      for (let i = 0; i < v.length; i++) items.push(walk(v[i]));
      return ['a', items];
    }
    if (v instanceof Date) return ['d', v.getTime()];
    if (v instanceof RegExp) return ['r', v.source, v.flags];
    if (v instanceof ArrayBuffer) return ['ab', bytesToText(new Uint8Array(v))];
    if (ArrayBuffer.isView(v)) {
      const name = Object.keys(TYPED).find((n) => v instanceof TYPED[n]);
      if (!name) throw cloneError('A view');
      return ['t', name, bytesToText(new Uint8Array(v.buffer, v.byteOffset, v.byteLength))];
    }
    if (v instanceof Map) return ['m', [...v].map(([k, x]) => [walk(k), walk(x)])];
    if (v instanceof Set) return ['s', [...v].map(walk)];
    if (v instanceof Error) return ['e', String(v.name), String(v.message)];
    if (tag === 'Boolean' || tag === 'Number' || tag === 'String' || tag === 'BigInt') {
      return ['w', tag, walk(v.valueOf())];
    }
    if (tag !== 'Object') throw cloneError(`A ${tag}`);
    const entries = [];
    for (const k of Object.keys(v)) entries.push([k, walk(v[k])]);
    return ['o', entries];
  };
  return JSON.stringify(walk(value));
}

export function decode(text) {
  const refs = [];
  const walk = (v) => {
    if (v === null || typeof v !== 'object') return v;
    const [tag, a, b] = v;
    let out;
    switch (tag) {
      case 'u': return undefined;
      case 'bi': return BigInt(a);
      case 'n': return a === '-0' ? -0 : Number(a);
      case '#': return refs[a];
      case 'a':
        out = [];
        refs.push(out);
        for (const item of a) out.push(walk(item));
        return out;
      case 'd': out = new Date(a); break;
      case 'r': out = new RegExp(a, b); break;
      case 'ab': out = textToBytes(a).buffer; break;
      case 't': {
        const buffer = textToBytes(b).buffer;
        const View = TYPED[a];
        out = View === DataView ? new DataView(buffer)
          : new View(buffer, 0, buffer.byteLength / View.BYTES_PER_ELEMENT);
        break;
      }
      case 'm':
        out = new Map();
        refs.push(out);
        for (const [k, x] of a) out.set(walk(k), walk(x));
        return out;
      case 's':
        out = new Set();
        refs.push(out);
        for (const x of a) out.add(walk(x));
        return out;
      case 'e': {
        const Kind = { EvalError, RangeError, ReferenceError, SyntaxError, TypeError, URIError }[a] ?? Error;
        out = new Kind(b);
        break;
      }
      case 'w': out = Object(walk(b)); break;
      case 'o':
        out = {};
        refs.push(out);
        for (const [k, x] of a) {
          Object.defineProperty(out, k, { value: walk(x), writable: true, enumerable: true, configurable: true });
        }
        return out;
      default: throw new Error(`unknown stored value tag ${tag}`);
    }
    refs.push(out);
    return out;
  };
  return walk(JSON.parse(text));
}

// ---- Changes of a transaction ---------------------------------------------------
// Each object store notes what its records became since the last commit:
// puts and removals by encoded key, and whether it was cleared first.
// An aborted transaction's notes are dropped (the library has put the
// records back as they were).

const NOTES = Symbol('changes');
const PLACE = Symbol('place');

function notesOf(store) {
  if (!store[NOTES]) store[NOTES] = { cleared: false, puts: new Map(), removed: new Set() };
  return store[NOTES];
}

const storeRecord = ObjectStore.prototype.storeRecord;
ObjectStore.prototype.storeRecord = function (newRecord, noOverwrite, rollbackLog) {
  if (!this.rawDatabase[PLACE]) return storeRecord.call(this, newRecord, noOverwrite, rollbackLog);
  // Refused before anything is stored: the request fails, nothing is half-done.
  let value = encode(newRecord.value);
  const hadKey = newRecord.key !== undefined;
  const key = storeRecord.call(this, newRecord, noOverwrite, rollbackLog);
  if (!hadKey && this.keyPath !== null) value = encode(newRecord.value);
  const notes = notesOf(this);
  const k = encode(key);
  notes.removed.delete(k);
  notes.puts.set(k, value);
  return key;
};

const deleteRecord = ObjectStore.prototype.deleteRecord;
ObjectStore.prototype.deleteRecord = function (key, rollbackLog) {
  if (!this.rawDatabase[PLACE]) return deleteRecord.call(this, key, rollbackLog);
  const range = key instanceof FDBKeyRange ? key : FDBKeyRange.only(key);
  const notes = notesOf(this);
  for (const record of this.records.values(range)) {
    const k = encode(record.key);
    notes.puts.delete(k);
    notes.removed.add(k);
  }
  return deleteRecord.call(this, key, rollbackLog);
};

const clear = ObjectStore.prototype.clear;
ObjectStore.prototype.clear = function (rollbackLog) {
  if (this.rawDatabase[PLACE]) this[NOTES] = { cleared: true, puts: new Map(), removed: new Set() };
  return clear.call(this, rollbackLog);
};

function schemaOf(db) {
  return JSON.stringify({
    stores: [...db.rawObjectStores.values()].map((store) => ({
      name: store.name,
      keyPath: store.keyPath,
      autoIncrement: store.autoIncrement === true,
      next: store.keyGenerator ? store.keyGenerator.num : 0,
      indexes: [...store.rawIndexes.values()].map((index) => ({
        name: index.name, keyPath: index.keyPath, multiEntry: index.multiEntry, unique: index.unique,
      })),
    })),
  });
}

hooks.commit = (transaction) => {
  const db = transaction.db._rawDatabase;
  const place = db[PLACE];
  if (!place || transaction.mode === 'readonly') return true;
  const whole = transaction.mode === 'versionchange';
  const cleared = [], stores = [], keys = [], values = [], removedStores = [], removedKeys = [];
  const touched = whole ? [...db.rawObjectStores.values()]
    : [...transaction._scope].map((name) => db.rawObjectStores.get(name)).filter(Boolean);
  for (const store of touched) {
    if (whole) {
      for (const record of store.records.values()) {
        stores.push(store.name);
        keys.push(encode(record.key));
        values.push(encode(record.value));
      }
      continue;
    }
    const notes = store[NOTES];
    if (!notes) continue;
    if (notes.cleared) cleared.push(store.name);
    for (const [k, v] of notes.puts) {
      stores.push(store.name);
      keys.push(k);
      values.push(v);
    }
    for (const k of notes.removed) {
      removedStores.push(store.name);
      removedKeys.push(k);
    }
  }
  const done = place.native.idbCommit(place.storageKey, db.name, db.version, whole, schemaOf(db),
    cleared, stores, keys, values, removedStores, removedKeys);
  for (const store of db.rawObjectStores.values()) store[NOTES] = undefined;
  return done === true;
};

// The notes of an aborted transaction go with it.
const abort = FDBTransaction.prototype._abort;
FDBTransaction.prototype._abort = function (...args) {
  const result = abort.apply(this, args);
  const db = this.db?._rawDatabase;
  if (db?.[PLACE]) {
    for (const name of this.mode === 'versionchange' ? db.rawObjectStores.keys() : this._scope) {
      const store = db.rawObjectStores.get(name);
      if (store) store[NOTES] = undefined;
    }
  }
  return result;
};

// ---- Databases as the browser keeps them --------------------------------------

function loadDatabase(place, name) {
  const stored = place.native.idbOpen(place.storageKey, name);
  const db = new Database(name, 0);
  db[PLACE] = place;
  if (!stored || !stored[0]) return db;
  const [version, schemaText, stores, keys, values] = stored;
  db.version = version;
  const schema = JSON.parse(schemaText);
  for (const s of schema.stores) {
    const store = new ObjectStore(db, s.name, s.keyPath, s.autoIncrement);
    if (store.keyGenerator) store.keyGenerator.num = s.next;
    for (const i of s.indexes) {
      store.rawIndexes.set(i.name, new Index(store, i.name, i.keyPath, i.multiEntry, i.unique));
    }
    db.rawObjectStores.set(s.name, store);
  }
  for (let i = 0; i < stores.length; i++) {
    const store = db.rawObjectStores.get(stores[i]);
    if (!store) continue;
    store.records.put({ key: decode(keys[i]), value: decode(values[i]) });
  }
  for (const store of db.rawObjectStores.values()) {
    for (const index of store.rawIndexes.values()) {
      for (const record of store.records.values()) {
        try {
          index.storeRecord(record);
        } catch {
          // A unique index the records break was refused when written.
        }
      }
      index.initialized = true;
    }
  }
  return db;
}

// The factory's databases: read from the browser when the document opens
// one that none of its connections holds (another page may have changed
// it meanwhile), deleted there too.
class StoredDatabases extends Map {
  constructor(place) {
    super();
    this.place = place;
  }
  get(name) {
    const held = super.get(name);
    const idle = held && held.connections.every((c) => c._closed) &&
      held.transactions.every((t) => t._state === 'finished');
    if (held && !idle) return held;
    const db = loadDatabase(this.place, name);
    super.set(name, db);
    return db;
  }
  delete(name) {
    this.place.native.idbDelete(this.place.storageKey, name);
    return super.delete(name);
  }
}

// The document's factory: over the browser's databases of `storageKey`;
// null (an opaque origin): one whose open() throws SecurityError.
export function makeFactory(native, storageKey) {
  const factory = new FDBFactory();
  if (storageKey === null) {
    const refuse = () => {
      throw new DOMException('The document has no storage: its origin is opaque.', 'SecurityError');
    };
    factory.open = refuse;
    factory.deleteDatabase = refuse;
    factory.databases = () => Promise.reject(
      new DOMException('The document has no storage: its origin is opaque.', 'SecurityError'));
  } else {
    factory._databases = new StoredDatabases({ native, storageKey });
  }
  return factory;
}

export const interfaces = {
  IDBFactory: FDBFactory, IDBDatabase: FDBDatabase, IDBObjectStore: FDBObjectStore, IDBIndex: FDBIndex,
  IDBKeyRange: FDBKeyRange, IDBCursor: FDBCursor, IDBCursorWithValue: FDBCursorWithValue,
  IDBRequest: FDBRequest, IDBOpenDBRequest: FDBOpenDBRequest, IDBTransaction: FDBTransaction,
  IDBVersionChangeEvent: FDBVersionChangeEvent,
};
