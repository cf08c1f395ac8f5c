'use strict';
// A frame context's end of page traffic from the main process: the native
// receiver calls onMessage(internal, channel, ports, value) on this
// module's exports, which the runtime keeps on the context's global under
// a key script cannot reach; each listener of the channel is called with
// the same four values, in the order they were added. A listener that
// throws does not stop the others: its error is reported as uncaught once
// the delivery is over.
//
// Parameters: exports, module.

const listeners = new Map();

function on(channel, listener) {
  if (typeof channel !== 'string') throw new TypeError(names.ipcChannelTypeError);
  if (typeof listener !== 'function') throw new TypeError(names.ipcListenerTypeError);
  let list = listeners.get(channel);
  if (!list) listeners.set(channel, (list = []));
  list.push(listener);
}

function off(channel, listener) {
  const list = listeners.get(channel);
  if (!list) return;
  const index = list.lastIndexOf(listener);
  if (index !== -1) list.splice(index, 1);
  if (list.length === 0) listeners.delete(channel);
}

function onMessage(internal, channel, ports, value) {
  const list = listeners.get(channel);
  if (!list) return;
  for (const listener of list.slice()) {
    try {
      listener(internal, channel, ports, value);
    } catch (error) {
      queueMicrotask(() => {
        throw error;
      });
    }
  }
}

module.exports = { on, off, onMessage };
