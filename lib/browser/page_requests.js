'use strict';
// How a page's requests (an invoke, a synchronous message) reach the
// listeners of their event: each listener in the order it was added, as
// emit calls them, except that what one throws, or what a promise it
// returns rejects with, answers the request with an Error of the same kind
// and message (when nothing has answered it yet) and is logged here; the
// listeners after it still run. A request that no listener hears is
// answered at once with the no-listener Error. The Errors sent carry no
// stack of this process.
//
// Module form: requireBuiltin('browser/page_requests')(texts) gives
// dispatch(page, event, channel, reply, frameId, processId, eventObject,
// ...listenerArguments); the texts are the native side's: {replyMethod,
// noListenerFormat, failedLog, threwValueError, replyChannelKey, senderKey,
// frameIdKey, processIdKey}. The dispatcher writes the event object's
// reply channel, sender and (when frameId is not undefined) frame ids
// before anything else: its shape already has those keys.
//
// Parameters: exports, module.

// Built-in scripts see their internals through a scope that makes every
// free name a lookup by name at run time (`undefined` too: this module
// writes `void 0`): what each request needs is read once, as the module
// loads.
const { apply } = Reflect;
const PromiseClass = Promise;

const kinds = new Map([TypeError, RangeError, SyntaxError, ReferenceError, EvalError, URIError]
  .map((kind) => [kind.name, kind]));

const format = (text, ...parts) => {
  let i = 0;
  return text.replace(/%s/g, () => parts[i++]);
};

// An Error of ours to answer with, its stack only its first line.
function answerError(Kind, message) {
  const error = new Kind(message);
  error.stack = `${error.name}: ${error.message}`;
  return error;
}

module.exports = function makeDispatch({
  replyMethod, noListenerFormat, failedLog, threwValueError, replyChannelKey, senderKey, frameIdKey,
  processIdKey,
}) {
  function answerFor(thrown) {
    if (thrown instanceof Error) {
      let name;
      let message;
      try {
        name = thrown.name;
        message = thrown.message;
      } catch {}
      return answerError(kinds.get(name) ?? Error, typeof message === 'string' ? message : '');
    }
    let text;
    if (thrown === null || (typeof thrown !== 'object' && typeof thrown !== 'symbol' &&
                            typeof thrown !== 'function')) text = String(thrown);
    return answerError(Error, text ?? threwValueError);
  }

  function fail(event, channel, reply, thrown) {
    console.error(format(failedLog, event, channel), thrown);
    reply[replyMethod](answerFor(thrown));
  }

  return function dispatch(page, event, channel, reply, frameId, processId, ...args) {
    const eventObject = args[0];
    eventObject[replyChannelKey] = reply;
    eventObject[senderKey] = page;
    if (frameId !== void 0) {
      eventObject[frameIdKey] = frameId;
      eventObject[processIdKey] = processId;
    }
    const listeners = page.rawListeners(event);
    if (listeners.length === 0) {
      reply[replyMethod](answerError(Error, format(noListenerFormat, event, channel)));
      return;
    }
    for (const listener of listeners) {
      let result;
      try {
        result = apply(listener, page, args);
      } catch (thrown) {
        fail(event, channel, reply, thrown);
        continue;
      }
      if (result instanceof PromiseClass) result.then(void 0, (thrown) => fail(event, channel, reply, thrown));
    }
  };
};
