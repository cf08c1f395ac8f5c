'use strict';
// Utility processes: Node.js scripts of the application, each in a
// process of its own. fork() starts one; the child object is the native
// object itself, an event emitter, with its piped standard streams as
// readable streams.

const { PassThrough } = require('stream');
const { Socket } = require('net');

const binding = process._linkedBinding(names.utilityProcessModule);
const forkNative = binding[names.forkFunction];

const stdioTexts = [names.stdioPipe, names.stdioInherit, names.stdioIgnore];

function normaliseStdio(stdio) {
  if (stdio === undefined) return undefined;
  if (typeof stdio === 'string') stdio = [stdio, stdio, stdio];
  if (!Array.isArray(stdio) || stdio.length !== 3 ||
      !stdio.every((entry) => stdioTexts.includes(entry))) {
    throw new TypeError(names.forkStdioError);
  }
  return stdio;
}

// A piped stream exists from the start; the pipe's descriptor arrives when
// the child runs, and its data flows through from then on.
function pipedStream(child, eventName) {
  const stream = new PassThrough();
  child.once(eventName, (fd) => {
    const socket = new Socket({ fd, readable: true, writable: false });
    socket.pipe(stream);
  });
  return stream;
}

function fork(modulePath, args, options) {
  if (typeof modulePath !== 'string') throw new TypeError(names.forkModulePathError);
  // fork(path, options)
  if (args !== null && typeof args === 'object' && !Array.isArray(args)) {
    options = args;
    args = undefined;
  }
  const request = { modulePath };
  if (args !== undefined) request.args = args;
  let stdio;
  if (options !== null && typeof options === 'object') {
    stdio = normaliseStdio(options.stdio);
    request.options = { ...options };
    if (stdio !== undefined) request.options.stdio = stdio;
  }
  const child = forkNative(request);
  child.stdout = stdio && stdio[1] === names.stdioPipe ? pipedStream(child, names.stdoutEvent) : null;
  child.stderr = stdio && stdio[2] === names.stdioPipe ? pipedStream(child, names.stderrEvent) : null;
  return child;
}

module.exports = { fork };
