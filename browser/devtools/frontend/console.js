'use strict';
// The built-in DevTools front end: the "DevToolsAPI" object its embedder
// calls, a record of every call it received, and a protocol console whose
// input is evaluated in the inspected page. It talks to its embedder only
// through DevToolsHost, which the embedder gives to this page alone.
(() => {
  const host = window.DevToolsHost;
  const log = document.getElementById('log');
  const input = document.getElementById('input');
  const received = [];
  const pending = new Map();
  const chunks = [];
  let nextRequestId = 1;
  let nextProtocolId = 1;
  const protocolWaiters = new Map();

  const show = (text) => {
    const line = document.createElement('div');
    line.textContent = text;
    log.appendChild(line);
  };

  // A request to the embedder; resolves with its reply's value.
  const send = (method, params = []) => {
    const id = nextRequestId++;
    const message = { id, method, params };
    return new Promise((resolve) => {
      pending.set(id, resolve);
      if (host) host.sendMessageToEmbedder(JSON.stringify(message));
    });
  };
  // A message the embedder does not answer.
  const post = (method, params = []) => {
    if (host) host.sendMessageToEmbedder(JSON.stringify({ method, params }));
  };

  const onProtocolMessage = (text) => {
    let message;
    try {
      message = JSON.parse(text);
    } catch {
      return;
    }
    const waiter = protocolWaiters.get(message.id);
    if (waiter) {
      protocolWaiters.delete(message.id);
      waiter(message);
    }
    if (message.result && message.result.result) {
      const value = message.result.result;
      show('< ' + (value.value !== undefined ? JSON.stringify(value.value) : value.description ?? value.type));
    } else if (message.error) {
      show('! ' + message.error.message);
    }
  };

  // A protocol command to the inspected page; resolves with its reply.
  const command = (method, params = {}) => {
    const id = nextProtocolId++;
    return new Promise((resolve) => {
      protocolWaiters.set(id, resolve);
      post('dispatchProtocolMessage', [JSON.stringify({ id, method, params })]);
    });
  };

  const handlers = {
    dispatchMessage(text) {
      onProtocolMessage(text);
    },
    dispatchMessageChunk(piece, size) {
      // The first piece carries the whole message's size in bytes.
      if (size !== '0') {
        chunks.length = 0;
        chunks.total = Number(size);
        chunks.bytes = 0;
      }
      chunks.push(piece);
      chunks.bytes += new TextEncoder().encode(piece).length;
      if (chunks.bytes >= chunks.total) {
        const whole = chunks.join('');
        chunks.length = 0;
        onProtocolMessage(whole);
      }
    },
    embedderMessageAck(id, value) {
      const resolve = pending.get(id);
      if (!resolve) return;
      pending.delete(id);
      resolve(value);
    },
    setDockSide(state) {
      document.documentElement.dataset.dockSide = state;
      // Undocked means a window of its own; every other side docks.
      send('setIsDocked', [state !== 'undocked']);
    },
  };

  const record = (method, args) => received.push({ method, args: JSON.parse(JSON.stringify(args)) });

  // Every method name is answered: the known ones act, all are recorded.
  window.DevToolsAPI = new Proxy({ received, send, post, command }, {
    get(target, name) {
      if (typeof name !== 'string') return undefined;
      if (name in target) return target[name];
      return (...args) => {
        record(name, args);
        if (handlers[name]) return handlers[name](...args);
        return undefined;
      };
    },
  });

  input.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || !input.value) return;
    show('> ' + input.value);
    command('Runtime.evaluate', { expression: input.value, returnByValue: true });
    input.value = '';
  });

  window.addEventListener('load', () => post('loadCompleted'));
})();
