'use strict';
// After an error nothing caught in a Node.js context of a renderer or a
// worker: the async contexts the failed callback left on Node.js's stack
// are taken off (their after hooks run), then the stack is emptied, as
// Node.js itself does once its handler of uncaught exceptions is done.
const {
  afterHooksExist, clearAsyncIdStack, emitAfter, executionAsyncId, hasAsyncIdStack, popAsyncContext,
} = require('internal/async_hooks');

module.exports = function unwindAsyncContext() {
  if (afterHooksExist()) {
    do {
      const asyncId = executionAsyncId();
      if (asyncId === 0) popAsyncContext(0);
      else emitAfter(asyncId);
    } while (hasAsyncIdStack());
  }
  clearAsyncIdStack();
};
