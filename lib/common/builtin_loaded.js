'use strict';
// Changes to Node.js's own modules, made when the module first loads rather
// than by loading it at start-up: most applications never ask for
// child_process, worker_threads, fs.promises or the ES-module resolver, and
// each of them brings further modules to compile. The change runs the moment
// the module has loaded, before its exports reach whoever asked for it
// (Node.js's own modules as much as the application), so nothing ever sees
// the module unchanged. Where Node.js's module records are out of reach (a
// Worker's layer runs with the public require), or the module has loaded
// already, the change is made at once, as it always was.
//
// Module form: requireBuiltin('common/builtin_loaded')(id, change), where
// change(exports) is called once, with the module's exports.

function moduleRecords() {
  try {
    return require('internal/bootstrap/realm').BuiltinModule.map;
  } catch {
    return null;
  }
}

const records = moduleRecords();
// Changes not made yet, by module id, in the order they were asked for.
const pending = new Map();

module.exports = function whenLoaded(id, change) {
  const record = records === null ? undefined : records.get(id);
  if (record === undefined || record.loaded || typeof record.compileForInternalLoader !== 'function') {
    change(require(id));
    return;
  }
  let changes = pending.get(id);
  if (changes === undefined) {
    changes = [];
    pending.set(id, changes);
    // Every road to a built-in module's exports (Node.js's internal require,
    // require and import in the application) goes through this method of its
    // record; an own property shadows the shared one for this module alone.
    const compile = record.compileForInternalLoader;
    Object.defineProperty(record, 'compileForInternalLoader', {
      configurable: true,
      writable: true,
      value: function compileForInternalLoader() {
        const exports = Reflect.apply(compile, this, arguments);
        // A module that requires this one while it loads gets its exports
        // as they stand, as Node.js gives them; the changes wait for the end.
        if (this.loaded && pending.get(id) === changes) {
          pending.delete(id);
          delete this.compileForInternalLoader;
          for (const each of changes) each(exports);
        }
        return exports;
      },
    });
  }
  changes.push(change);
};
