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
