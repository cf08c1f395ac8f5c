'use strict';
// worker_threads Workers with the built-in layer, so that a Worker's script,
// and what it requires or imports, may lie inside an archive as anywhere
// else. Node.js starts a Worker's environment itself, without the runtime's
// start-up; a Worker on a file or on code therefore starts from a small
// script of ours, given to Node.js as the code of an eval Worker, which sets
// the layer up (the Worker-thread module runs common/node_init there) and
// then starts the file as Node.js would (Module.runMain) or evaluates the
// code as Node.js would (evalScript). The layer needs Node.js's internal
// modules, so the Worker gets --expose-internals, which the script takes
// back out of the Worker's process.execArgv. Workers on data: URLs and
// everything Node.js refuses are left to Node.js. So is, in run-as-Node
// mode, every Worker but one on a file inside an archive: an interpreter's
// Workers inherit its options as Node.js's do, which options given
// explicitly could not (Node.js refuses process-wide ones there).
//
// Module form: requireBuiltin('common/worker_threads').

const path = require('path');
const workerThreads = require('worker_threads');
const { isURL, fileURLToPath } = require('internal/url');

const workerThread = process._linkedBinding(names.workerThreadModule);
const NodeWorker = workerThreads.Worker;
const runsAsNode = workerThread[names.runsAsNodeFunction]();

function inArchive(file) {
  const where = requireBuiltin('common/vesk_fs').locate(file);
  return where !== null && typeof where === 'object';
}

// Runs first in the Worker. It is handed over as text, so it uses nothing
// but its argument and what an eval Worker's code sees.
function start(plan) {
  const load = require;
  if (plan.added) {
    const at = process.execArgv.lastIndexOf(plan.flag);
    if (at !== -1) process.execArgv.splice(at, 1);
  }
  process._linkedBinding(plan.module)[plan.setUp](process, load);
  if (plan.file === undefined) {
    Object.defineProperty(process, '_eval', {
      configurable: true, enumerable: true, value: plan.code,
    });
    load('internal/process/execution').evalScript('[worker eval]', plan.code);
    return;
  }
  // A Worker on a file has neither the eval's globals nor its name.
  for (const name of ['module', 'exports', '__dirname', '__filename', 'require']) {
    delete globalThis[name];
  }
  delete process._eval;
  process.argv[1] = plan.file;
  load('internal/modules/cjs/loader').Module.runMain(plan.file);
}

// What the Worker is to run: { file } or { code }; null for what Node.js
// is left to start (or to refuse) itself.
function planFor(filename, options) {
  if (options.eval) return typeof filename === 'string' ? { code: filename } : null;
  if (isURL(filename)) return filename.protocol === 'file:' ? { file: fileURLToPath(filename) } : null;
  if (typeof filename !== 'string') return null;
  if (path.isAbsolute(filename) || /^\.\.?[\\/]/.test(filename)) {
    return { file: path.resolve(filename) };
  }
  return null;
}

// The options a Worker inherits when it is given none: the process's in
// the main thread, its own in a Worker (which are what it was given).
function inheritedExecArgv() {
  return workerThreads.isMainThread ? workerThread[names.inheritedExecArgvFunction]() :
    Array.from(process.execArgv);
}

class Worker extends NodeWorker {
  constructor(filename, options = {}) {
    let plan = options !== null && typeof options === 'object' ? planFor(filename, options) : null;
    if (plan !== null && runsAsNode && (plan.file === undefined || !inArchive(plan.file))) plan = null;
    const given = plan === null ? undefined : options.execArgv;
    if (plan === null || (given !== undefined && !Array.isArray(given))) {
      super(filename, options);
      return;
    }
    const execArgv = given === undefined ? inheritedExecArgv() : Array.from(given, String);
    const flag = names.exposeInternalsOption;
    const added = !execArgv.includes(flag);
    if (added) execArgv.push(flag);
    const bootstrap = JSON.stringify({
      ...plan, added, flag, module: names.workerThreadModule,
      setUp: names.setUpWorkerThreadFunction,
    });
    super(`(${start})(${bootstrap});`, { ...options, eval: true, execArgv });
  }
}

workerThreads.Worker = Worker;
