'use strict';
// Runs in every process kind once Node.js has bootstrapped, before the
// kind's own initialisation script. Applications reach the public API
// object that the kind's script publishes with require('brivanel').
//
// Parameters: process, require (Node.js's internal require; in a Worker
// thread, the Worker's own require with Node.js's internals exposed).

const { Module } = require('internal/modules/cjs/loader');

// Files inside archives read as a read-only folder, for fs, require and
// import; Workers start with this layer too.
requireBuiltin('common/vesk_fs');
requireBuiltin('common/worker_threads');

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
