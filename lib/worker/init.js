'use strict';
// A dedicated worker's initialisation script, when its page allows Node.js
// in workers: the worker's script gets `require`, resolving from the
// worker script's folder when it is a file (from the working folder
// otherwise), and `module` globals are not made (the worker's script is
// not a module of Node.js).
//
// Parameters: process, require (Node.js's internal require).

const { createRequire } = require('module');
const { fileURLToPath } = require('url');
const path = require('path');

const href = globalThis.location && globalThis.location.href;
const base = typeof href === 'string' && href.startsWith('file:')
  ? fileURLToPath(href)
  : path.join(process.cwd(), 'worker.js');
Object.defineProperty(globalThis, 'require', {
  value: createRequire(base), writable: true, configurable: true, enumerable: false,
});
