'use strict';
// Runs in every process kind once Node.js has bootstrapped, before the
// kind's own initialisation script. Applications reach the public API
// object that the kind's script publishes with require('brivanel').
//
// Parameters: process, require (Node.js's internal require; in a Worker
// thread, the Worker's own require with Node.js's internals exposed).

const { Module } = require('internal/modules/cjs/loader');

const whenLoaded = requireBuiltin('common/builtin_loaded');

// Files inside archives read as a read-only folder, for fs, require and
// import; Workers start with this layer too.
requireBuiltin('common/vesk_fs');
// Forked children of this executable run as Node.js.
requireBuiltin('common/child_spawn');
whenLoaded('worker_threads', () => requireBuiltin('common/worker_threads'));
// The interpreter passes its command line to Node.js whole; elsewhere
// Node.js's warning hint would name an option that does not get through.
if (!process._linkedBinding(names.workerThreadModule)[names.runsAsNodeFunction]()) {
  requireBuiltin('common/warning_hint');
}

const v8Util = process._linkedBinding(names.v8UtilModule);
const getHiddenValue = v8Util[names.getHiddenValueFunction];

function publicApi() {
  return getHiddenValue(globalThis, names.publicApiKey);
}

const originalLoad = Module._load;
Module._load = function load(request, parent, isMain) {
  if (request === names.publicModuleName) {
    const api = publicApi();
    if (api !== undefined) return api;
  }
  return Reflect.apply(originalLoad, this, arguments);
};

const originalResolveFilename = Module._resolveFilename;
Module._resolveFilename = function resolveFilename(request, ...rest) {
  if (request === names.publicModuleName && publicApi() !== undefined) return request;
  return Reflect.apply(originalResolveFilename, this, [request, ...rest]);
};

// ES modules reach the same object: 'brivanel' resolves to a generated
// module that re-exports its keys. The resolver is replaced as its module
// loads, before Node.js's loader can take it.
const identifier = /^[A-Za-z_$][\w$]*$/;
whenLoaded('internal/modules/esm/resolve', (esmResolve) => {
  const originalDefaultResolve = esmResolve.defaultResolve;
  esmResolve.defaultResolve = function defaultResolve(specifier, context) {
    if (specifier === names.publicModuleName) {
      const api = publicApi();
      if (api !== undefined) return { url: publicApiModuleUrl(api), format: 'module' };
    }
    return Reflect.apply(originalDefaultResolve, this, arguments);
  };
});

function publicApiModuleUrl(api) {
  const keys = Object.keys(api).filter((key) => identifier.test(key) && key !== 'default');
  const source = [
    "import { createRequire } from 'node:module';",
    `const api = createRequire(${JSON.stringify(process.execPath)})(${JSON.stringify(names.publicModuleName)});`,
    'export default api;',
    ...keys.map((key) => `export const ${key} = api.${key};`),
  ].join('\n');
  return `data:text/javascript,${encodeURIComponent(source)}`;
}

// A fork needs this executable to run as Node.js, which its fuse may
// forbid: then fork fails at once, saying so, rather than starting the
// browser on the script.
const runAsNodeFuse = getHiddenValue(process, names.runAsNodeFuseKey);
whenLoaded('child_process', (childProcess) => {
  const originalFork = childProcess.fork;
  childProcess.fork = function fork(modulePath, args, options) {
    const given = args !== null && typeof args === 'object' && !Array.isArray(args) ? args : options;
    const execPath = (given !== null && typeof given === 'object' && given.execPath) || process.execPath;
    if (execPath === process.execPath && typeof runAsNodeFuse === 'function' && !runAsNodeFuse()) {
      throw new Error(names.forkWithoutRunAsNodeError);
    }
    return Reflect.apply(originalFork, this, arguments);
  };
});
