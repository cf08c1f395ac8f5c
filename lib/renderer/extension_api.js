// Runs in an extension's script context (one of its own pages, its
// background page, or a content-script world) before any of its script,
// with `extensionNatives`: the context's road to the browser (`request`
// calls a function, `send` sends any other message, `setHandler` takes
// the browser's messages) and `info`, the JSON of what the context is.
// Defines the one global of the extension API. The browser checks every
// call and message again: nothing here is a boundary.
'use strict';

const natives = extensionNatives;
const global = globalThis;
const { parse, stringify } = JSON;
const { defineProperty, freeze, create, keys } = Object;
const { apply } = Reflect;
const ErrorClass = Error;
const TypeErrorClass = TypeError;
const PromiseClass = Promise;
const MapClass = Map;
const arrayPush = Array.prototype.push;
const arrayIndexOf = Array.prototype.indexOf;
const arraySplice = Array.prototype.splice;
const stringSplit = String.prototype.split;
const stringStartsWith = String.prototype.startsWith;
const promiseThen = Promise.prototype.then;
const mapGet = Map.prototype.get;
const mapSet = Map.prototype.set;
const mapDelete = Map.prototype.delete;
const queueTask = typeof global.queueMicrotask === 'function' ? global.queueMicrotask : null;

const info = parse(natives.info);
const contentScript = info.contentScript === true;
const extensionId = info.extensionId;
const baseUrl = info.baseUrl;

// ---- Messages to and from the browser ---------------------------------------

const send = (message) => natives.send(stringify(message));
const handlers = create(null);

natives.setHandler((json) => {
  let message;
  try {
    message = parse(json);
  } catch {
    return;
  }
  const handler = handlers[message.type];
  if (handler) handler(message);
});

// ---- lastError and calls --------------------------------------------------

let lastError;
const runtime = {};

function runWithLastError(error, callback, args) {
  lastError = error === undefined ? undefined : freeze({ message: error });
  try {
    apply(callback, undefined, args);
  } finally {
    lastError = undefined;
  }
}

function call(name, args) {
  let callback;
  if (args.length > 0 && typeof args[args.length - 1] === 'function') {
    callback = args[args.length - 1];
    args = apply(Array.prototype.slice, args, [0, args.length - 1]);
  }
  // Trailing undefined arguments are absent ones.
  while (args.length > 0 && args[args.length - 1] === undefined)
    args = apply(Array.prototype.slice, args, [0, args.length - 1]);
  let json;
  try {
    json = stringify(args);
  } catch {
    throw new TypeErrorClass(names.extensionArgumentsNotJsonError);
  }
  if (json === undefined) throw new TypeErrorClass(names.extensionArgumentsNotJsonError);
  const promise = callback ? null : new PromiseClass((resolve, reject) => {
    callback = (error, results) => {
      if (error !== undefined) reject(new ErrorClass(error));
      else resolve(results[0]);
    };
  });
  const settle = promise ? callback : (error, results) => {
    if (error !== undefined) runWithLastError(error, callback, []);
    else runWithLastError(undefined, callback, results);
  };
  natives.request(name, json, (outcome, results, error) => {
    if (outcome === 1) {
      let values;
      try {
        values = parse(results);
      } catch {
        values = [];
      }
      settle(undefined, values);
    } else {
      settle(outcome === 0 ? names.extensionCallDroppedError : error, []);
    }
  });
  return promise || undefined;
}

// ---- Events ---------------------------------------------------------------

function makeEvent(name) {
  const listeners = [];
  const event = {
    addListener(listener) {
      if (typeof listener !== 'function') throw new TypeErrorClass(names.extensionListenerTypeError);
      if (apply(arrayIndexOf, listeners, [listener]) !== -1) return;
      apply(arrayPush, listeners, [listener]);
      if (listeners.length === 1) send({ type: names.extensionAddListenerMessage, event: name });
    },
    removeListener(listener) {
      const at = apply(arrayIndexOf, listeners, [listener]);
      if (at === -1) return;
      apply(arraySplice, listeners, [at, 1]);
      if (listeners.length === 0) send({ type: names.extensionRemoveListenerMessage, event: name });
    },
    hasListener(listener) {
      return apply(arrayIndexOf, listeners, [listener]) !== -1;
    },
    hasListeners() {
      return listeners.length > 0;
    },
  };
  // Each listener on its own copy of the list: one removing itself or
  // another does not skip anyone; what one throws is reported, the next
  // still runs.
  const dispatch = (args) => {
    const results = [];
    for (const listener of apply(Array.prototype.slice, listeners, [])) {
      try {
        apply(arrayPush, results, [apply(listener, undefined, args)]);
      } catch (error) {
        reportError(error);
      }
    }
    return results;
  };
  return { event: freeze(event), dispatch, listeners };
}

function reportError(error) {
  if (queueTask) queueTask(() => { throw error; });
}

const events = new MapClass();
function eventFor(name) {
  let made = apply(mapGet, events, [name]);
  if (!made) {
    made = makeEvent(name);
    apply(mapSet, events, [name, made]);
  }
  return made;
}

handlers[names.extensionEventMessage] = (message) => {
  const made = apply(mapGet, events, [message.event]);
  if (made) made.dispatch(message.args || []);
};

// ---- Messaging ------------------------------------------------------------

let nextRequestId = 1;
// By request id: an open the browser has not answered yet.
const opening = new MapClass();
// By channel id: what this end of an open channel does with its messages.
const channels = new MapClass();

function serialise(message) {
  let json;
  try {
    json = stringify(message);
  } catch {
    throw new TypeErrorClass(names.extensionArgumentsNotJsonError);
  }
  return json === undefined ? null : parse(json);
}

function openChannel(target, oneShot, message, name) {
  const requestId = nextRequestId++;
  const request = { type: names.extensionOpenChannelMessage, requestId, oneShot };
  if (target.extensionId !== undefined) request.extensionId = target.extensionId;
  if (target.tabId !== undefined) request.tabId = target.tabId;
  if (target.frameId !== undefined) request.frameId = target.frameId;
  if (target.documentId !== undefined) request.documentId = target.documentId;
  if (oneShot) request.message = message;
  if (name !== undefined) request.name = String(name);
  send(request);
  return requestId;
}

function sendOneShot(target, message, callback) {
  const body = serialise(message);
  const promise = callback ? null : new PromiseClass((resolve, reject) => {
    callback = (error, response) => (error !== undefined ? reject(new ErrorClass(error)) : resolve(response));
  });
  const settle = promise ? callback : (error, response) =>
    runWithLastError(error, callback, error !== undefined ? [] : [response]);
  const requestId = openChannel(target, true, body);
  apply(mapSet, opening, [requestId, {
    opened(channelId) {
      apply(mapSet, channels, [channelId, {
        message(response) { settle(undefined, response); },
        closed() { settle(undefined, undefined); },
      }]);
    },
    failed(error) { settle(error); },
  }]);
  return promise || undefined;
}

function makePort(name, sender) {
  const onMessage = makeEvent(null);
  const onDisconnect = makeEvent(null);
  let channelId = null;
  let connected = true;
  let queued = [];
  const port = {
    name,
    postMessage(message) {
      if (!connected) throw new ErrorClass(names.extensionPortClosedError);
      const body = serialise(message);
      if (channelId === null) apply(arrayPush, queued, [body]);
      else send({ type: names.extensionPostMessage, channelId, message: body });
    },
    disconnect() {
      if (!connected) return;
      connected = false;
      if (channelId !== null) {
        send({ type: names.extensionClosePortMessage, channelId });
        apply(mapDelete, channels, [channelId]);
      }
    },
    onMessage: freeze({ __proto__: null, addListener: onMessage.event.addListener, removeListener: onMessage.event.removeListener, hasListener: onMessage.event.hasListener, hasListeners: onMessage.event.hasListeners }),
    onDisconnect: freeze({ __proto__: null, addListener: onDisconnect.event.addListener, removeListener: onDisconnect.event.removeListener, hasListener: onDisconnect.event.hasListener, hasListeners: onDisconnect.event.hasListeners }),
  };
  if (sender !== undefined) port.sender = sender;
  const end = {
    attach(id) {
      channelId = id;
      apply(mapSet, channels, [id, {
        message(body) { onMessage.dispatch([body, port]); },
        closed(error) {
          if (!connected) return;
          connected = false;
          apply(mapDelete, channels, [id]);
          if (error !== undefined) runWithLastError(error, () => onDisconnect.dispatch([port]), []);
          else onDisconnect.dispatch([port]);
        },
      }]);
      // Whatever was posted before the channel opened goes now, in order.
      const pending = queued;
      queued = [];
      if (!connected) {
        send({ type: names.extensionClosePortMessage, channelId: id });
        apply(mapDelete, channels, [id]);
        return;
      }
      for (const body of pending) send({ type: names.extensionPostMessage, channelId: id, message: body });
    },
  };
  return { port, end };
}

function connect(target, connectInfo) {
  const name = connectInfo && connectInfo.name !== undefined ? String(connectInfo.name) : '';
  const { port, end } = makePort(name);
  const requestId = openChannel(target, false, undefined, name);
  apply(mapSet, opening, [requestId, {
    opened(channelId) { end.attach(channelId); },
    failed(error) {
      end.attach(-requestId);
      const ending = apply(mapGet, channels, [-requestId]);
      if (ending) ending.closed(error);
    },
  }]);
  return port;
}

handlers[names.extensionChannelOpenedMessage] = (message) => {
  const pending = apply(mapGet, opening, [message.requestId]);
  if (!pending) return;
  apply(mapDelete, opening, [message.requestId]);
  if (message.error !== undefined) pending.failed(message.error);
  else pending.opened(message.channelId);
};

handlers[names.extensionPostMessage] = (message) => {
  const channel = apply(mapGet, channels, [message.channelId]);
  if (channel) channel.message(message.message);
};

handlers[names.extensionClosePortMessage] = (message) => {
  const channel = apply(mapGet, channels, [message.channelId]);
  if (!channel) return;
  apply(mapDelete, channels, [message.channelId]);
  channel.closed();
};

const onMessageEvent = eventFor(names.extensionMessageEvent);
const onConnectEvent = eventFor(names.extensionConnectEvent);

// A channel opened towards this context.
handlers[names.extensionConnectMessage] = (message) => {
  const channelId = message.channelId;
  const sender = message.sender;
  if (message.oneShot) {
    let answered = false;
    const respond = (response) => {
      if (answered) return;
      answered = true;
      let body = null;
      try {
        body = serialise(response);
      } catch (error) {
        reportError(error);
      }
      send({ type: names.extensionPostMessage, channelId, message: body });
      apply(mapDelete, channels, [channelId]);
    };
    apply(mapSet, channels, [channelId, { message() {}, closed() { answered = true; } }]);
    const results = onMessageEvent.dispatch([message.message, sender, respond]);
    let waits = false;
    for (const result of results) {
      if (result === true) waits = true;
      else if (result !== null && typeof result === 'object' && typeof result.then === 'function') {
        waits = true;
        apply(promiseThen, PromiseClass.resolve(result), [respond, (error) => {
          reportError(error);
          respond(undefined);
        }]);
      }
    }
    if (!waits && !answered) {
      answered = true;
      apply(mapDelete, channels, [channelId]);
      send({ type: names.extensionClosePortMessage, channelId });
    }
    return;
  }
  const { port, end } = makePort(message.name || '', sender);
  end.attach(channelId);
  onConnectEvent.dispatch([port]);
};

// ---- The API object --------------------------------------------------------

const api = {};
function namespace(path) {
  let node = api;
  for (const part of apply(stringSplit, path, ['.'])) {
    if (node[part] === undefined) node[part] = {};
    node = node[part];
  }
  return node;
}

// The functions this context may call, by their registry names.
for (const name of info.functions) {
  const parts = apply(stringSplit, name, ['.']);
  if (parts.length < 2) continue;
  const member = parts[parts.length - 1];
  const owner = namespace(apply(Array.prototype.join, apply(Array.prototype.slice, parts, [0, -1]), ['.']));
  owner[member] = function (...args) { return call(name, args); };
}

const getURL = (path) => {
  const text = String(path === undefined ? '' : path);
  return baseUrl + (apply(stringStartsWith, text, ['/']) ? apply(String.prototype.slice, text, [1]) : text);
};

const rt = namespace('runtime');
rt.id = extensionId;
rt.getURL = getURL;
// The manifest is the browser's copy, read at once as callers expect.
rt.getManifest = () => parse(stringify(info.manifest));
defineProperty(rt, 'lastError', { get: () => lastError, enumerable: true });
rt.sendMessage = function (...args) {
  let callback;
  if (args.length > 0 && typeof args[args.length - 1] === 'function') callback = args.pop();
  let target = {};
  let message;
  if (args.length >= 2 && (typeof args[0] === 'string' || args[0] === null || args[0] === undefined)) {
    if (typeof args[0] === 'string') target = { extensionId: args[0] };
    message = args[1];
  } else {
    message = args[0];
  }
  return sendOneShot(target, message, callback);
};
rt.connect = function (first, second) {
  if (typeof first === 'string') return connect({ extensionId: first }, second);
  return connect({}, first);
};
rt.onMessage = onMessageEvent.event;
rt.onConnect = onConnectEvent.event;
rt.onInstalled = eventFor(names.extensionInstalledEvent).event;
rt.onStartup = eventFor(names.extensionStartupEvent).event;

if (!contentScript) {
  const tabs = namespace('tabs');
  tabs.sendMessage = function (tabId, message, options, callback) {
    if (typeof options === 'function') {
      callback = options;
      options = undefined;
    }
    if (typeof tabId !== 'number') throw new TypeErrorClass(names.extensionTabIdTypeError);
    const target = { tabId, frameId: -1 };
    if (options && options.frameId !== undefined) target.frameId = options.frameId;
    if (options && options.documentId !== undefined) target.documentId = String(options.documentId);
    return sendOneShot(target, message, callback);
  };
  tabs.connect = function (tabId, connectInfo) {
    if (typeof tabId !== 'number') throw new TypeErrorClass(names.extensionTabIdTypeError);
    const target = { tabId, frameId: -1 };
    if (connectInfo && connectInfo.frameId !== undefined) target.frameId = connectInfo.frameId;
    if (connectInfo && connectInfo.documentId !== undefined) target.documentId = String(connectInfo.documentId);
    return connect(target, connectInfo);
  };
  namespace('scripting');
}

const storage = namespace('storage');
namespace('storage.local');
storage.onChanged = eventFor(names.extensionStorageChangedEvent).event;
namespace('extension').getURL = getURL;

function freezeDeep(node) {
  for (const key of keys(node)) {
    const value = node[key];
    if (value !== null && typeof value === 'object' && key !== 'lastError') freezeDeep(value);
  }
  return freeze(node);
}

defineProperty(global, names.extensionApiGlobal, {
  value: freezeDeep(api), writable: false, enumerable: false, configurable: false,
});
