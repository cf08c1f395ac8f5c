// What the IndexedDB library calls back into (set by indexed_db.js):
// `commit` when a transaction is about to complete (false: the changes
// could not be kept, and the transaction aborts instead); `start` when a
// transaction starts; `connected` and `closed` for each connection;
// `afterVersionChange` once the library told the open connections of a
// version change, before it looks at which stayed open.
export const hooks = {
  commit: () => true,
  start: () => {},
  connected: () => {},
  closed: () => {},
  afterVersionChange: (connections, next) => { setImmediate(next); },
};
