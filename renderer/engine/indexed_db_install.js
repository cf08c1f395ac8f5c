// indexedDB and the IDB interfaces of a document. The library behind them
// derives its errors from the document's DOMException, which exists only
// once the document does: it is loaded (indexed_db.js, evaluated on its
// first require) when the page first touches one of them.
const INTERFACE_NAMES = [
  'IDBFactory', 'IDBDatabase', 'IDBObjectStore', 'IDBIndex', 'IDBKeyRange', 'IDBCursor',
  'IDBCursorWithValue', 'IDBRequest', 'IDBOpenDBRequest', 'IDBTransaction', 'IDBVersionChangeEvent',
];

let loaded;
const library = () => {
  // eslint-disable-next-line global-require
  loaded ??= require('./indexed_db.js');
  return loaded;
};

// On `define` (the global's definer); `storageKeyOf()` the document's
// storage key (null: an opaque origin); `native.allowStorageAccess(2)`, where
// a frame has it, whether the frame may use it.
// Returns what the document's engine hands the browser's IndexedDB events to.
export function installIndexedDB(window, native, define, storageKeyOf) {
  let factory;
  define('indexedDB', {
    configurable: true,
    enumerable: true,
    // A frame its content settings keep from storage gets the refusing
    // factory of an origin without storage.
    get: () => (factory ??= library().makeFactory(native, (native.allowStorageAccess?.(2) ?? true) ? storageKeyOf() : null)),
  });
  for (const name of INTERFACE_NAMES) {
    // Replaceable as WebIDL's interface objects are.
    let value;
    let set = false;
    define(name, {
      configurable: true,
      enumerable: false,
      get: () => (set ? value : library().interfaces[name]),
      set: (v) => { value = v; set = true; },
    });
  }
  return {
    event: (event, id, a, b) => {
      if (factory?._place) library().dispatchEvent(factory._place, event, id, a, b);
    },
  };
}
