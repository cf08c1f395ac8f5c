// The DevTools front end's host object: only the front end's own document
// gets it (the frame decides from its committed URL), and through it only
// text reaches the embedder.
export function installFrontEndHost(window, native) {
  if (typeof native.frontEndMessage !== 'function') return;
  const send = native.frontEndMessage;
  const host = Object.freeze({
    sendMessageToEmbedder(message) {
      send(String(message));
    },
  });
  Object.defineProperty(window, 'DevToolsHost', {
    configurable: false, enumerable: false, writable: false, value: host,
  });
}

// A built-in page's host object: only a main frame whose document is one
// of the engine's built-in pages gets it; it sends a message name and its
// arguments (as JSON) to the page's browser end.
export function installWebUIHost(window, native) {
  if (typeof native.webUISend !== 'function') return;
  const send = native.webUISend;
  const host = Object.freeze({
    send(message, args = []) {
      send(String(message), JSON.stringify(Array.isArray(args) ? args : [args]));
    },
  });
  Object.defineProperty(window, 'webUIHost', {
    configurable: false, enumerable: false, writable: false, value: host,
  });
}
