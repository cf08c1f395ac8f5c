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
  if (!Array.isArray(done)) return false;
  // The copy is of the new generation when it was of the one just before;
  // otherwise the next refresh brings what came between (and this commit
  // again, which changes nothing).
  const [before, after] = done;
  if (before === db[GENERATION]) db[GENERATION] = after;
  return true;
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
// The browser is the one place a database lives; the document keeps a copy
// of each database it opened, of a generation the browser counts. A copy
// is brought up to date when the document opens the database and when a
// transaction starts while no other transaction of the document runs on
// it: the browser sends what changed since (or the database whole).

const GENERATION = Symbol('generation');
const CONNECTION = Symbol('connection');

function describe(db, schemaText) {
  const schema = JSON.parse(schemaText);
  for (const s of schema.stores) {
    let store = db.rawObjectStores.get(s.name);
    if (!store) {
      store = new ObjectStore(db, s.name, s.keyPath, s.autoIncrement);
      for (const i of s.indexes) {
        store.rawIndexes.set(i.name, new Index(store, i.name, i.keyPath, i.multiEntry, i.unique));
      }
      db.rawObjectStores.set(s.name, store);
    }
    if (store.keyGenerator && s.next > store.keyGenerator.num) store.keyGenerator.num = s.next;
  }
}

function indexRecord(store, record) {
  for (const index of store.rawIndexes.values()) {
    try {
      index.storeRecord(record);
    } catch {
      // A unique index the records break was refused when written.
    }
  }
}

function emptyStore(store) {
  store.records.clear();
  for (const index of store.rawIndexes.values()) index.records.clear();
}

// The database whole, into `db` (a new copy, or one whose records are
// replaced: its schema cannot have changed while the document holds it).
function fill(db, version, schemaText, stores, keys, values) {
  db.version = version;
  describe(db, schemaText);
  for (const store of db.rawObjectStores.values()) emptyStore(store);
  for (let i = 0; i < stores.length; i++) {
    const store = db.rawObjectStores.get(stores[i]);
    if (store) store.records.put({ key: decode(keys[i]), value: decode(values[i]) });
  }
  for (const store of db.rawObjectStores.values()) {
    for (const index of store.rawIndexes.values()) {
      for (const record of store.records.values()) {
        try {
          index.storeRecord(record);
        } catch {
          // As in indexRecord.
        }
      }
      index.initialized = true;
    }
  }
}

// What other documents changed, in order.
function apply(db, schemaText, kinds, stores, keys, values) {
  for (let i = 0; i < kinds.length; i++) {
    const store = db.rawObjectStores.get(stores[i]);
    if (!store) continue;
    const kind = kinds[i];
    if (kind === 'c') {
      emptyStore(store);
    } else if (kind === 'p') {
      const record = { key: decode(keys[i]), value: decode(values[i]) };
      const old = store.records.put(record);
      if (old) for (const index of store.rawIndexes.values()) index.deleteRecord(old);
      indexRecord(store, record);
    } else if (kind === 'd') {
      for (const old of store.records.delete(decode(keys[i]))) {
        for (const index of store.rawIndexes.values()) index.deleteRecord(old);
      }
    }
  }
  if (schemaText) describe(db, schemaText);
}

// Brings `db` (null: none yet) up to date. `replaceable`: no connection
// of the document holds it, so a database sent whole (its schema may have
// changed) comes as a new copy; otherwise the copy's records are replaced.
function refresh(place, name, db, replaceable) {
  const answer = place.native.idbRefresh(place.storageKey, name, db ? db[GENERATION] ?? 0 : 0);
  const fresh = () => {
    const made = new Database(name, 0);
    made[PLACE] = place;
    return made;
  };
  if (!answer) return db ?? fresh();
  const [generation, version, whole, found, schemaText, kinds, stores, keys, values] = answer;
  if (whole) {
    if (!db || replaceable) db = fresh();
    if (found) fill(db, version, schemaText, stores, keys, values);
    else for (const store of db.rawObjectStores.values()) emptyStore(store);
  } else {
    apply(db, schemaText, kinds, stores, keys, values);
  }
  db[GENERATION] = generation;
  return db;
}

// A transaction about to start sees what other documents committed, unless
// another of the document's transactions runs on the database meanwhile
// (the copy stays as that one sees it). Readwrite transactions take turns
// across the session: one at a time per database, each on a copy with
// every commit before it, so that none writes over what another wrote
// without having read it. False: the transaction waits for its turn (and
// is started again when it comes).
const TURN = Symbol('turn');
// The name under which a database's writing turns are asked for, apart
// from its turns at opening and deleting.
const WRITING = '\u{0}writing\u{0}';

hooks.start = (transaction) => {
  const db = transaction.db?._rawDatabase;
  const place = db?.[PLACE];
  if (!place || transaction.mode === 'versionchange') return true;
  if (transaction.mode === 'readwrite') {
    const turn = transaction[TURN];
    if (turn === undefined) {
      const answer = place.native.idbTurn(place.storageKey, WRITING + db.name);
      transaction[TURN] = answer ? { ticket: answer[0], granted: answer[1] } : null;
      if (answer && !answer[1]) {
        place.waiting.set(answer[0], () => {
          transaction[TURN].granted = true;
          if (transaction._state !== 'finished') transaction._start();
        });
        return false;
      }
    } else if (turn && !turn.granted) {
      return false;
    }
    refresh(place, db.name, db, false);
    return true;
  }
  const busy = db.transactions.some((t) => t !== transaction && t._started && t._state !== 'finished');
  if (!busy) refresh(place, db.name, db, false);
  return true;
};

// A finished transaction (committed, aborted, or aborted while it waited)
// gives its turn back.
const markFinished = FDBTransaction.prototype._markFinished;
FDBTransaction.prototype._markFinished = function (...args) {
  const result = markFinished.apply(this, args);
  const turn = this[TURN];
  const place = this.db?._rawDatabase?.[PLACE];
  if (turn && place) {
    this[TURN] = null;
    place.waiting.delete(turn.ticket);
    place.native.idbRelease(turn.ticket);
  }
  return result;
};

// ---- Connections of the session -------------------------------------------------
// Another document's open connection, as the document's own list of a
// database's connections holds it while the document opens or deletes the
// database (its turn): the library tells it of the version change (sent on
// through the browser) and waits for it to close.

class Peer {
  constructor(place, db, id) {
    this.place = place;
    // As the library's connections have it (an aborted upgrade drops the
    // database's connections by it).
    this._rawDatabase = db;
    this.name = db.name;
    this.id = id;
    this._closed = false;
    this._closePending = false;
    this.told = false;
    this.heard = false;
    this.peer = true;
  }
  dispatchEvent(event) {
    if (event.type !== 'versionchange' || this._closed) return;
    this.told = true;
    this.place.native.idbVersionChange(this.place.storageKey, this.name, this.id,
      event.oldVersion, event.newVersion ?? 0);
  }
  addEventListener() {}
  removeEventListener() {}
}

// The peers' part of the database's connections, as the browser has them now.
function takePeers(place, db) {
  for (const c of db.connections) if (c instanceof Peer) place.peers.delete(c.id);
  db.connections = db.connections.filter((c) => !(c instanceof Peer));
  const answer = place.native.idbConnect(false, place.storageKey, db.name);
  if (!answer) return;
  for (const id of answer[1]) {
    const peer = new Peer(place, db, id);
    place.peers.set(id, peer);
    db.connections.unshift(peer);
  }
}

hooks.connected = (connection) => {
  const place = connection._rawDatabase[PLACE];
  if (!place) return;
  const answer = place.native.idbConnect(true, place.storageKey, connection._rawDatabase.name);
  if (!answer || !answer[0]) return;
  connection[CONNECTION] = answer[0];
  place.connections.set(answer[0], connection);
};

hooks.closed = (connection) => {
  const place = connection._rawDatabase[PLACE];
  const id = connection[CONNECTION];
  if (!place || !id || !place.connections.delete(id)) return;
  place.native.idbChanged(true, id);
};

// How long the opener waits for other renderers to answer a version change
// before it tells the page it is blocked.
const PEER_ANSWER_MS = 1000;

// After the version change was told: on once every peer told has closed or
// answered that it stays open (or did not answer in time), so that
// `blocked` means a connection stayed open.
hooks.afterVersionChange = (connections, next) => {
  const since = Date.now();
  const wait = () => {
    const pending = connections.some((c) => c instanceof Peer && c.told && !c._closed && !c.heard);
    if (pending && Date.now() - since < PEER_ANSWER_MS) setImmediate(wait);
    else next();
  };
  setImmediate(wait);
};

// What the browser tells the document (the numbers of DocumentEngine's
// IndexedDBEvent).
export function dispatchEvent(place, event, id, a, b) {
  if (event === 0) {
    const connection = place.connections.get(id);
    if (!connection || connection._closePending) return;
    connection.dispatchEvent(new FDBVersionChangeEvent('versionchange', {
      oldVersion: a, newVersion: b === 0 ? null : b,
    }));
    if (!connection._closePending) place.native.idbChanged(false, id);
  } else if (event === 1 || event === 2) {
    const peer = place.peers.get(id);
    if (!peer) return;
    if (event === 1) {
      peer._closed = true;
      place.peers.delete(id);
    } else {
      peer.heard = true;
    }
  } else if (event === 3) {
    const granted = place.waiting.get(id);
    place.waiting.delete(id);
    granted?.();
  }
}

// The factory's databases: brought up to date when the document opens or
// deletes one (its turn at it), a new copy when none of its connections
// holds it; deleted in the browser too.
class StoredDatabases extends Map {
  constructor(place) {
    super();
    this.place = place;
  }
  get(name) {
    const held = super.get(name);
    const idle = held && held.connections.every((c) => c instanceof Peer || c._closed) &&
      held.transactions.every((t) => t._state === 'finished');
    const db = refresh(this.place, name, held ?? null, !held || idle);
    if (db !== held) super.set(name, db);
    takePeers(this.place, db);
    return db;
  }
  delete(name) {
    this.place.native.idbDelete(this.place.storageKey, name);
    return super.delete(name);
  }
}

// Opening and deleting take turns per database across the session: each
// task of the library's queue of a name waits for the document's turn at
// it in the browser, and gives the turn back when it is done.
class TurnQueues extends Map {
  constructor(place) {
    super();
    this.place = place;
    this.tickets = new Map();
  }
  get(name) {
    const before = super.get(name) ?? Promise.resolve();
    return before.then(() => {
      const answer = this.place.native.idbTurn(this.place.storageKey, name);
      if (!answer) return undefined;
      const [ticket, granted] = answer;
      this.tickets.set(name, ticket);
      return granted ? undefined : new Promise((resolve) => this.place.waiting.set(ticket, resolve));
    });
  }
  set(name, queue) {
    const release = () => {
      const ticket = this.tickets.get(name);
      this.tickets.delete(name);
      if (ticket) this.place.native.idbRelease(ticket);
    };
    return super.set(name, queue.then(release, release));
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
    const place = { native, storageKey, connections: new Map(), peers: new Map(), waiting: new Map() };
    factory._databases = new StoredDatabases(place);
    factory._connectionQueues = new TurnQueues(place);
    factory._place = place;
    // The session's databases of the origin, from the browser.
    factory.databases = function databases() {
      const list = native.idbList(storageKey) ?? [];
      return Promise.resolve(list.filter(([, version]) => version > 0)
        .map(([name, version]) => ({ name, version })));
    };
  }
  return factory;
}

export const interfaces = {
  IDBFactory: FDBFactory, IDBDatabase: FDBDatabase, IDBObjectStore: FDBObjectStore, IDBIndex: FDBIndex,
  IDBKeyRange: FDBKeyRange, IDBCursor: FDBCursor, IDBCursorWithValue: FDBCursorWithValue,
  IDBRequest: FDBRequest, IDBOpenDBRequest: FDBOpenDBRequest, IDBTransaction: FDBTransaction,
  IDBVersionChangeEvent: FDBVersionChangeEvent,
};
