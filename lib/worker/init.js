'use strict';
// A dedicated worker's initialisation script, when its page allows Node.js
// in workers: the worker's script gets `require`, resolving from the
// worker script's folder when it is a file (from the working folder
// otherwise), and `module` globals are not made (the worker's script is
// not a module of Node.js).
//
// Parameters: process, require (Node.js's internal require).

// The worker's own fetch and its companions, kept aside while Node.js set
// up: back under their names, the copies gone.
if (typeof names.pageGlobalPrefix === 'string') {
  for (const name of names.pageGlobalNameList.split(',')) {
    const key = names.pageGlobalPrefix + name;
    if (!Object.prototype.hasOwnProperty.call(globalThis, key)) continue;
    const value = globalThis[key];
    delete globalThis[key];
    if (value !== undefined) globalThis[name] = value;
  }
}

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
