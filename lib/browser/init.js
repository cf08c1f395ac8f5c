'use strict';
// The browser process's initialisation script: it finds the application,
// applies its name and version, publishes the public API object and runs
// the application's main script as the main module.
//
// Parameters: process, require (Node.js's internal require).

const fs = require('fs');
const path = require('path');
const { EventEmitter } = require('events');
const { Module } = require('internal/modules/cjs/loader');
const { executeUserEntryPoint } = require('internal/modules/run_main');
const esmLoader = require('internal/process/esm_loader');
const { getOptionValue } = require('internal/options');

// Node.js was handed this script's identifier as its second argument; the
// application sees the command line as given: the executable, then the
// application and its own arguments.
// (Where Node.js runs an inspector, that argument is the main script, after
// which Node.js names the inspector's target.)
const v8Util = process._linkedBinding(names.v8UtilModule);
const getHiddenValue = v8Util[names.getHiddenValueFunction];
const setHiddenValue = v8Util[names.setHiddenValueFunction];
const inserted = getHiddenValue(process, names.insertedArgumentKey) ??
  `${names.initScriptPrefix}${process.type}${names.initScriptSuffix}`;
if (process.argv[1] === inserted) {
  process.argv.splice(1, 1);
}

// Every event-emitting native object inherits from this prototype, so it is
// handed over before anything else can emit.
process._linkedBinding(names.eventEmitterModule)[names.setEventEmitterPrototypeFunction](
  EventEmitter.prototype);

const locations = getHiddenValue(globalThis, names.appLookupPathsKey);
const onlyFromArchive = getHiddenValue(globalThis, names.onlyArchiveFuseKey);
const identity = getHiddenValue(globalThis, names.appIdentityKey);

// A failure the user can act on: reported as it is, and the process ends.
class StartupError extends Error {}

function isArchive(file) {
  const where = requireBuiltin('common/vesk_fs').locate(file);
  return where !== null && where.archive !== null && where.inner === '';
}

// Why the file, named like an archive, cannot be opened as one; null when
// it is no archive or opens.
function archiveFailure(file) {
  const binding = process._linkedBinding(names.veskModule);
  const N = binding[names.veskNamesExport];
  const split = binding[N.splitPath](file);
  if (!split || !split[N.isArchiveKey] || split[N.innerPathKey] !== '') return null;
  return binding[names.veskOpenErrorFunction](file);
}

function statOrNull(file) {
  try {
    return fs.statSync(file);
  } catch {
    return null;
  }
}

// The application's folder: the first location in the resources folder
// that holds one; past the listed locations, the built-in application.
function findApplication() {
  for (const location of locations) {
    const candidate = path.join(process.resourcesPath, location);
    // An archive reads as a folder.
    const stat = statOrNull(candidate);
    if (stat && stat.isDirectory()) {
      // With the archive-only fuse, a folder that carries the archive's name
      // is no archive.
      if (onlyFromArchive && !isArchive(candidate)) {
        throw new StartupError(`${candidate} is not an application archive`);
      }
      return candidate;
    }
    if (stat) {
      const reason = archiveFailure(candidate);
      throw new StartupError(
        `Cannot open the application archive ${candidate}${reason === null ? '' : `: ${reason}`}`);
    }
    if (location === names.defaultAppLocation && !onlyFromArchive) {
      const defaultApp = requireBuiltin('browser/default_app');
      const folder = defaultApp.findApplication(process.argv);
      if (folder === null) throw new StartupError(defaultApp.usage);
      return folder;
    }
  }
  throw new StartupError(
    `No application found in ${process.resourcesPath} (looked for ${locations.join(', ')})`);
}

function readPackage(folder) {
  const stat = statOrNull(folder);
  if (!stat || !stat.isDirectory()) {
    // An archive that does not open says why, not that it is no folder.
    const reason = archiveFailure(folder);
    if (reason !== null) throw new StartupError(`Cannot open the application archive ${folder}: ${reason}`);
    throw new StartupError(`No application found at ${folder}: it is not a folder`);
  }
  const file = path.join(folder, 'package.json');
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (error) {
    throw new StartupError(`Cannot read ${file}: ${error.message}`);
  }
  let manifest;
  try {
    manifest = JSON.parse(text);
  } catch (error) {
    throw new StartupError(`Cannot parse ${file}: ${error.message}`);
  }
  if (manifest === null || typeof manifest !== 'object' || Array.isArray(manifest)) {
    throw new StartupError(`Cannot use ${file}: it does not hold a JSON object`);
  }
  if (manifest.main !== undefined && typeof manifest.main !== 'string') {
    throw new StartupError(`Cannot use ${file}: "main" is not a string`);
  }
  return { file, manifest };
}

function resolveMain(folder, file, manifest) {
  const main = path.resolve(folder, manifest.main || 'index.js');
  try {
    return Module._resolveFilename(main, null, true);
  } catch (error) {
    throw new StartupError(`Cannot find the main script ${main} named by ${file}: ${error.message}`);
  }
}

function fail(message) {
  process._rawDebug(message);
  process.exit(1);
}

let mainPath;
try {
  const folder = findApplication();
  const { file, manifest } = readPackage(folder);
  // Before anything resolves the user-data folder, which is named after
  // the application.
  if (typeof manifest.name === 'string' && manifest.name) identity[names.setNameMethod](manifest.name);
  if (typeof manifest.version === 'string' && manifest.version) {
    identity[names.setVersionMethod](manifest.version);
  }
  mainPath = resolveMain(folder, file, manifest);
  // The application object exists from here on (it follows the lifecycle
  // whether or not the application asks for it) and knows its folder.
  requireBuiltin('browser/api/app')[names.setAppPathMethod](folder);
} catch (error) {
  if (!(error instanceof StartupError)) throw error;
  fail(error.message);
}

setHiddenValue(globalThis, names.publicApiKey, requireBuiltin('browser/api/exports'));
// Pages reach script before anything asks for their class (a window's
// page, a child window's): the page prototype's script members come now.
requireBuiltin('browser/api/web_page');
// The guest-page element's requests have their handler from the start.
requireBuiltin('browser/guest_pages');

let appCodeLoaded = false;
function reportAppCodeLoaded() {
  if (appCodeLoaded) return;
  appCodeLoaded = true;
  process[names.appCodeLoadedMethod]();
}

function mainThrew(error) {
  const detail = error instanceof Error && error.stack ? error.stack : String(error);
  fail(`The main script ${mainPath} threw: ${detail}`);
}

// Calls `done` once the module job's graph has run its synchronous part:
// the job evaluates its module right after instantiating the graph, and the
// evaluation returns when all that is left is top-level await. (The module
// object itself cannot be extended, so the job sees a stand-in for the one
// call, which puts the module back.)
function onceEvaluated(job, done) {
  const instantiate = job.instantiate;
  job.instantiate = async function instantiateThenWatch() {
    delete job.instantiate;
    await Reflect.apply(instantiate, this, []);
    const module = job.module;
    job.module = {
      evaluate(...args) {
        job.module = module;
        try {
          return Reflect.apply(module.evaluate, module, args);
        } finally {
          done();
        }
      },
    };
  };
}

// An ES-module main script (by its extension or its package's type) goes
// through Node.js's module loader, asynchronously. The application code
// counts as loaded once its module graph has run synchronously, so that a
// handler for the ready event added there still sees the event, while a
// top-level await goes on; anything the graph throws, at any step, fails
// the start as a throwing CommonJS main script does.
let asModule = false;
const originalLoadESM = esmLoader.loadESM;
esmLoader.loadESM = function loadESM(callback) {
  esmLoader.loadESM = originalLoadESM;
  asModule = true;
  return Reflect.apply(originalLoadESM, this, [async (loader) => {
    const getModuleJob = loader.getModuleJob;
    loader.getModuleJob = async function getMainModuleJob(...args) {
      delete loader.getModuleJob;
      const job = await Reflect.apply(getModuleJob, this, args);
      onceEvaluated(job, reportAppCodeLoaded);
      return job;
    };
    try {
      await callback(loader);
    } catch (error) {
      mainThrew(error);
    } finally {
      reportAppCodeLoaded();
    }
  }]);
};

// Under --inspect-brk Node.js pauses on the first line of the CommonJS
// module that process.argv[1] names, resolving that argument as it
// compiles a module. Here process.argv[1] is whatever the command line has
// there (a switch, the application's folder), so as the main script is
// compiled that one resolution gives the main script. (An ES-module main
// script pauses by Node.js's own rule for the loader's entry point.)
const compile = Module.prototype._compile;
let compileMain = null;
if (getOptionValue('--inspect-brk')) {
  compileMain = function compileMain(content, filename) {
    if (filename !== mainPath) return Reflect.apply(compile, this, arguments);
    if (Module.prototype._compile === compileMain) Module.prototype._compile = compile;
    const resolve = Module._resolveFilename;
    const argument = process.argv[1];
    const resolveFirstArgument = function resolveFirstArgument(request, parent, ...rest) {
      if (request === argument && parent === null) {
        Module._resolveFilename = resolve;
        return mainPath;
      }
      return Reflect.apply(resolve, this, [request, parent, ...rest]);
    };
    Module._resolveFilename = resolveFirstArgument;
    try {
      return Reflect.apply(compile, this, arguments);
    } finally {
      if (Module._resolveFilename === resolveFirstArgument) Module._resolveFilename = resolve;
    }
  };
  Module.prototype._compile = compileMain;
}

try {
  executeUserEntryPoint(mainPath);
} catch (error) {
  mainThrew(error);
} finally {
  esmLoader.loadESM = originalLoadESM;
  // An ES-module main script is compiled by no CommonJS compile (and what
  // the application put in its place stays).
  if (compileMain !== null && Module.prototype._compile === compileMain) {
    Module.prototype._compile = compile;
  }
  if (!asModule) reportAppCodeLoaded();
}
