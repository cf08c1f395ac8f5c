// What the IndexedDB library calls back into when a transaction is about
// to complete: set by indexed_db.js. False: the changes could not be kept,
// and the transaction aborts instead.
export const hooks = {
  commit: () => true,
};
