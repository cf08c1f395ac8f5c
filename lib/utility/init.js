'use strict';
// A utility process's initialisation script: it makes the host port
// process.parentPort, publishes the public API object and leaves the host
// the function that runs the utility script as the main module, with
// process.argv = [executable, script, ...arguments]. The script starts
// through Node.js's entry point, so that an ES module (by its extension or
// its package's type) runs as one.
//
// Parameters: process, require (Node.js's internal require).

const path = require('path');
const { EventEmitter } = require('events');
const { executeUserEntryPoint } = require('internal/modules/run_main');

// Every event-emitting native object inherits from this prototype, so it is
// handed over before anything else can emit.
process._linkedBinding(names.eventEmitterModule)[names.setEventEmitterPrototypeFunction](
  EventEmitter.prototype);

const v8Util = process._linkedBinding(names.v8UtilModule);
const getHiddenValue = v8Util[names.getHiddenValueFunction];
const setHiddenValue = v8Util[names.setHiddenValueFunction];

// The port emits through the emitter's methods. It delivers while anyone
// listens for its messages, which wait in order until then; a delivering
// port keeps the process alive.
const parentPort = process._linkedBinding(names.hostPortModule)[names.hostPortFunction]();
EventEmitter.call(parentPort);
parentPort.on('newListener', (event) => {
  if (event === names.portMessageEvent && parentPort.listenerCount(event) === 0) parentPort.start();
});
parentPort.on('removeListener', (event) => {
  if (event === names.portMessageEvent && parentPort.listenerCount(event) === 0) parentPort.pause();
});
Object.defineProperty(process, names.parentPortProperty, {
  value: parentPort,
  enumerable: true,
});

// Of the browser's API a utility process has the net module, read when
// first used, the image, clipboard and shell modules, and the system
// settings.
const publicApi = {};
let netModule;
Object.defineProperty(publicApi, names.netPublicName, {
  enumerable: true,
  get() {
    if (!netModule) netModule = requireBuiltin('common/net');
    return netModule;
  },
});
let imageModule;
Object.defineProperty(publicApi, names.imageModuleExportKey, {
  enumerable: true,
  get() {
    if (!imageModule) imageModule = requireBuiltin('common/image');
    return imageModule;
  },
});
// The clipboard module: the browser's clipboard, which outlives this process.
let clipboardModule;
Object.defineProperty(publicApi, names.clipboardPublicName, {
  enumerable: true,
  get() {
    if (!clipboardModule) clipboardModule = process._linkedBinding(names.clipboardModule);
    return clipboardModule;
  },
});
// And the shell module, as the main process has it.
Object.defineProperty(publicApi, names.shellPublicName, {
  enumerable: true,
  value: process._linkedBinding(names.shellModule),
});
// The system settings: answers only; this process hears no changes.
let systemSettings;
Object.defineProperty(publicApi, names.systemSettingsExportKey, {
  enumerable: true,
  get() {
    if (!systemSettings) systemSettings = requireBuiltin('common/system_preferences');
    return systemSettings;
  },
});
setHiddenValue(globalThis, names.publicApiKey, Object.freeze(publicApi));

const mainPath = path.resolve(getHiddenValue(process, names.utilityScriptPathKey));
process.argv[1] = mainPath;

setHiddenValue(process, names.utilityMainKey, function runMain() {
  executeUserEntryPoint(mainPath);
});
