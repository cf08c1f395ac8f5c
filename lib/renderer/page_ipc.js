'use strict';
// The application's side of a frame's page traffic, as `require('brivanel')`
// offers it to preloads on both renderer roads: everything it sends is the
// application's own (never the runtime's internal traffic), and only the
// application's messages reach its listeners, as (event, ...arguments).
//
// Module form: requireBuiltin('renderer/page_ipc')(raw, scriptIpc,
// EventEmitter), where `raw` is the renderer IPC module's object of the
// frame, `scriptIpc` the context's receiving object (lib/renderer/ipc.js)
// and EventEmitter the road's own emitter class.
//
// Parameters: exports, module.

module.exports = function createPageIpc(raw, scriptIpc, EventEmitter) {
  const emitter = new EventEmitter();
  const heard = new Set();
  let pageIpc;
  function hear(channel) {
    if (heard.has(channel)) return;
    scriptIpc.on(channel, (internal, name, ports, value) => {
      if (internal) return;
      const args = Array.isArray(value) ? value : [value];
      emitter.emit(name, { sender: pageIpc, ports: ports || [] }, ...args);
    });
    heard.add(channel);
  }
  pageIpc = {
    send(channel, ...args) {
      raw.send(false, channel, args);
    },
    sendSync(channel, ...args) {
      return raw.sendSync(false, channel, args);
    },
    invoke(channel, ...args) {
      return raw.invoke(false, channel, args);
    },
    postMessage(channel, message, transfer) {
      return transfer === undefined ? raw.postMessage(channel, message)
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
      if (channel === undefined) emitter.removeAllListeners();
      else emitter.removeAllListeners(channel);
      return this;
    },
  };
  return Object.freeze(pageIpc);
};
