// The sandboxed renderer's preload runner, bundled with the npm `events`
// package into one built-in script. It is called with `binding` (the
// native module getter, the preload compiler and a `process` object) and
// sees the runtime's fixed texts as `names` and the other built-ins
// through `requireBuiltin`. Node.js does not run here:
// preloads get a `require` that gives only the modules listed below.
import { EventEmitter } from 'events';

const v8Util = binding.get(names.v8UtilModule);

function noModule(name) {
  return new Error(names.sandboxNoModuleFormat.replace('%s', String(name)));
}

// The preload's `process`: an emitter carrying what the native side set.
const process = new EventEmitter();
for (const key of Reflect.ownKeys(binding.process)) {
  Object.defineProperty(process, key, Object.getOwnPropertyDescriptor(binding.process, key));
}

// Process events come from the native side through this one callback.
v8Util[names.setHiddenValueFunction](globalThis, names.sandboxEventCallbackKey, (event) => {
  process.emit(event);
});

const timers = {
  setTimeout: globalThis.setTimeout,
  clearTimeout: globalThis.clearTimeout,
  setInterval: globalThis.setInterval,
  clearInterval: globalThis.clearInterval,
};
// The frame's page traffic, as on the Node.js road: the native object
// sends, the script IPC object (kept where page script cannot reach it,
// and where the runtime's receiver delivers the main process's messages)
// receives.
const ipc = () => binding.get(names.rendererIpcModule)[names.rendererIpcExport];
let scriptIpc = v8Util[names.getHiddenValueFunction](globalThis, names.scriptIpcHiddenKey);
if (scriptIpc === undefined) {
  scriptIpc = requireBuiltin(names.scriptIpcBuiltin);
  v8Util[names.setHiddenValueFunction](globalThis, names.scriptIpcHiddenKey, scriptIpc);
}

// The runtime's renderer API as a sandboxed preload has it: page traffic,
// the world bridge, through which an isolated preload publishes to the
// page, the frame object and the file-path utility. Made on first use,
// then the same object every time (the frame object too).
let publicApi;
let webFrame;
function runtimeApi() {
  if (!publicApi) {
    publicApi = Object.freeze({
      [names.pageIpcExportKey]: requireBuiltin(names.pageIpcBuiltin)(ipc(), scriptIpc, EventEmitter),
      [names.worldBridgeExportKey]: binding.get(names.worldBridgeModule),
      get [names.webFrameExportKey]() {
        if (webFrame === undefined) webFrame = binding.get(names.webFrameModule)[names.webFrameModuleExport];
        return webFrame;
      },
      get [names.filePathExportKey]() { return binding.get(names.filePathModule); },
    });
  }
  return publicApi;
}

const allowed = new Map([
  [names.publicModuleName, runtimeApi],
  ['events', () => EventEmitter],
  ['timers', () => timers],
  ['url', () => ({ URL: globalThis.URL, URLSearchParams: globalThis.URLSearchParams })],
]);

function preloadRequire(name) {
  const load = typeof name === 'string' ? allowed.get(name) : undefined;
  if (!load) throw noModule(name);
  return load();
}

// A preload's source runs as the body of a function of these names, its
// first line on the wrapper's, so that its lines keep their numbers.
const preloadParameters = ['require', 'process', 'exports', 'module'];

function runPreload(path, source) {
  const wrapper = binding[names.sandboxCreatePreloadScript](
    `(function (${preloadParameters.join(', ')}) {${source}\n})`, path);
  if (typeof wrapper !== 'function') {
    console.error(`${names.sandboxPreloadErrorText} ${path}`);
    return;
  }
  const module = { exports: {} };
  try {
    wrapper.call(globalThis, preloadRequire, process, module.exports, module);
  } catch (error) {
    console.error(`${names.sandboxPreloadErrorText} ${path}`);
    console.error(error);
  }
}

// The preloads' sources come from the main process, which reads them, as
// [{path, source}] (or {path, error} for one it could not read).
function fetchPreloads() {
  return ipc().sendSync(true, names.preloadPathsChannel, []);
}

let preloads;
try {
  preloads = fetchPreloads();
} catch (error) {
  console.error(error);
}
if (Array.isArray(preloads)) {
  for (const entry of preloads) {
    const file = entry && entry[names.preloadEntryPathKey];
    if (typeof file !== 'string') continue;
    const source = entry[names.preloadEntrySourceKey];
    if (typeof source === 'string') runPreload(file, source);
    else console.error(`${names.sandboxPreloadErrorText} ${file}`);
  }
}
