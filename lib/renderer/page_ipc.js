'use strict';
// The application's side of a frame's page traffic, as `require('brivanel')`
// offers it to preloads on both renderer roads: everything it sends is the
// application's own (never the runtime's internal traffic), and only the
// application's messages reach its listeners, as (event, ...arguments).
// A request whose answer is a failure rejects (invoke) or throws
// (sendSync) with it.
//
// Module form: requireBuiltin('renderer/page_ipc')(raw, scriptIpc,
// EventEmitter), where `raw` is the renderer IPC module's object of the
// frame, `scriptIpc` the context's receiving object (lib/renderer/ipc.js)
// and EventEmitter the road's own emitter class.
//
// Parameters: exports, module.

// Built-in scripts see their internals through a scope that makes every
// free name a lookup by name at run time (`undefined` too: this module
// writes `void 0`), and in a page's own world the globals are the page's
// to replace: what each answer needs is read once, here, as the module
// loads, before any page script has run.
const { getPrototypeOf, keys } = Object;
const ObjectPrototype = Object.prototype;
const ErrorClass = Error;
const { isArray } = Array;
const {
  ipcErrorKey, replyNeverSentError, ipcPageGoneError, pageIpcRequestFailedFormat,
} = names;

// The failure an answer stands for, or undefined for an answer: an Error
// (what a listener threw or rejected with, one it sent, the runtime's
// "no listener"), or one of the runtime's own error answers, {error: text}
// with one of its texts (a reply channel collected unanswered, a page
// going away).
function failureOf(channel, answer) {
  if (answer === null || typeof answer !== 'object') return void 0;
  if (answer instanceof ErrorClass) return answer;
  const text = answer[ipcErrorKey];
  if ((text !== replyNeverSentError && text !== ipcPageGoneError) ||
      getPrototypeOf(answer) !== ObjectPrototype || keys(answer).length !== 1)
    return void 0;
  return new ErrorClass(pageIpcRequestFailedFormat.replace('%s', channel).replace('%s', text));
}

module.exports = function createPageIpc(raw, scriptIpc, EventEmitter) {
  const emitter = new EventEmitter();
  const heard = new Set();
  let pageIpc;
  function hear(channel) {
    if (heard.has(channel)) return;
    scriptIpc.on(channel, (internal, name, ports, value) => {
      if (internal) return;
      const args = isArray(value) ? value : [value];
      emitter.emit(name, { sender: pageIpc, ports: ports || [] }, ...args);
    });
    heard.add(channel);
  }
  pageIpc = {
    send(channel, ...args) {
      raw.send(false, channel, args);
    },
    sendSync(channel, ...args) {
      const answer = raw.sendSync(false, channel, args);
      const failure = failureOf(channel, answer);
      if (failure !== void 0) throw failure;
      return answer;
    },
    // The native object checks the answer with failureOf before it
    // settles its promise: a failure rejects it, with no promise chained.
    invoke(channel, ...args) {
      return raw.invoke(false, channel, args, (answer) => failureOf(channel, answer));
    },
    postMessage(channel, message, transfer) {
      return transfer === void 0 ? raw.postMessage(channel, message)
        : raw.postMessage(channel, message, transfer);
    },
    sendToHost(channel, ...args) {
      raw.sendToHost(channel, args);
    },
    on(channel, listener) {
      hear(channel);
      emitter.on(channel, listener);
      return this;
    },
    once(channel, listener) {
      hear(channel);
      emitter.once(channel, listener);
      return this;
    },
    off(channel, listener) {
      emitter.off(channel, listener);
      return this;
    },
    removeAllListeners(channel) {
      if (channel === void 0) emitter.removeAllListeners();
      else emitter.removeAllListeners(channel);
      return this;
    },
  };
  return Object.freeze(pageIpc);
};
