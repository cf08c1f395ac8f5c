'use strict';
// A page context's initialisation script, where the page runs with Node.js:
// it puts the page's own globals back, publishes the renderer's API object,
// runs the page's preloads (whose paths it asks the main process for), then
// tells the frame that its document may load. The page's own scripts keep
// Node.js only where the page's preferences give it to them.
//
// Parameters: process, require (Node.js's internal require).

const path = require('path');
const { EventEmitter } = require('events');
const { Module } = require('internal/modules/cjs/loader');
const { pathToFileURL, fileURLToPath } = require('url');

// Node.js was handed this script's identifier as its second argument.
if (process.argv[1] === `${names.initScriptPrefix}${process.type}${names.initScriptSuffix}`) {
  process.argv.splice(1, 1);
}

const v8Util = process._linkedBinding(names.v8UtilModule);
const getHiddenValue = v8Util[names.getHiddenValueFunction];
const setHiddenValue = v8Util[names.setHiddenValueFunction];

// The page's fetch and its companions, kept aside while Node.js set up.
for (const name of names.pageGlobalNameList.split(',')) {
  const key = names.pageGlobalPrefix + name;
  if (!Object.prototype.hasOwnProperty.call(globalThis, key)) continue;
  const value = globalThis[key];
  delete globalThis[key];
  if (value !== undefined) globalThis[name] = value;
}

// The frame's page traffic: the native object sends, the script IPC object
// (kept where page script cannot reach it) receives.
const raw = process._linkedBinding(names.rendererIpcModule)[names.rendererIpcExport];
let scriptIpc = getHiddenValue(globalThis, names.scriptIpcHiddenKey);
if (scriptIpc === undefined) {
  scriptIpc = requireBuiltin(names.scriptIpcBuiltin);
  setHiddenValue(globalThis, names.scriptIpcHiddenKey, scriptIpc);
}

// The application's side of page traffic, the world bridge, through which
// a preload in its own world publishes to the page, the frame object and
// the file-path utility: the same keys the sandboxed road's preloads get.
// The last two are made on first use, as are the image, shell and
// clipboard modules, which only preloads with Node.js have.
const createPageIpc = requireBuiltin(names.pageIpcBuiltin);
const lazily = (make) => {
  let value;
  return () => (value === undefined ? (value = make()) : value);
};
const webFrame = lazily(() => process._linkedBinding(names.webFrameModule)[names.webFrameModuleExport]);
const filePathUtils = lazily(() => process._linkedBinding(names.filePathModule));
const imageModule = lazily(() => requireBuiltin('common/image'));
const shellModule = lazily(() => process._linkedBinding(names.shellModule));
// The clipboard: the browser's, reached through the frame that first asks.
const clipboard = lazily(() => process._linkedBinding(names.clipboardModule));
setHiddenValue(globalThis, names.publicApiKey, Object.freeze({
  [names.pageIpcExportKey]: createPageIpc(raw, scriptIpc, EventEmitter),
  [names.worldBridgeExportKey]: process._linkedBinding(names.worldBridgeModule),
  get [names.webFrameExportKey]() { return webFrame(); },
  get [names.filePathExportKey]() { return filePathUtils(); },
  get [names.imageModuleExportKey]() { return imageModule(); },
  get [names.shellPublicName]() { return shellModule(); },
  get [names.clipboardPublicName]() { return clipboard(); },
}));

// The preloads, in order. One that throws is reported in the page's
// console; the others and the page still run.
let preloads = [];
try {
  preloads = raw.sendSync(true, names.preloadPathsChannel, []);
} catch (error) {
  console.error(error);
}
for (const entry of Array.isArray(preloads) ? preloads : []) {
  const file = entry && entry[names.preloadEntryPathKey];
  if (typeof file !== 'string' || !path.isAbsolute(file)) continue;
  try {
    Module._load(file, null, false);
  } catch (error) {
    console.error(`${names.preloadErrorLog}${file}\n${error && error.stack ? error.stack : error}`);
  }
}

// A page with Node.js integration requires relative to its own file.
if (getHiddenValue(process, names.nodeIntegrationHiddenKey) === true) {
  let base = path.join(process.cwd(), 'index.html');
  try {
    const url = String(globalThis.location && globalThis.location.href);
    if (url.startsWith('file:')) base = fileURLToPath(url);
  } catch {}
  const pageModule = new Module(base, null);
  pageModule.filename = base;
  pageModule.paths = Module._nodeModulePaths(path.dirname(base));
  globalThis.require = Module.createRequire(pathToFileURL(base));
  globalThis.module = pageModule;
  globalThis.__filename = base;
  globalThis.__dirname = path.dirname(base);
} else if (!process[names.processContextIsolatedKey]) {
  // The preloads ran in the page's own world: what they kept, they keep;
  // the page's scripts get none of Node.js's globals.
  for (const name of ['process', 'Buffer', 'global', 'setImmediate', 'clearImmediate']) {
    delete globalThis[name];
  }
}

// The document may load now.
process[names.appCodeLoadedMethod]();
