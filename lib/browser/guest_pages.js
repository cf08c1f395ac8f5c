'use strict';
// The browser's side of the guest-page element: each element of a page
// allowed to embed guests asks, through its frame's internal guest
// requests, for a guest page shown in its inner frame; this script makes
// the guest (a webview page of the partition's session, embedded by the
// asking page), records it in the session's registry, attaches it into
// the inner frame and loads its source. The guest's events queue up for
// the element, which fetches them with an events request answered once
// there are some. Removing the element (or the embedder's end) detaches,
// destroys and forgets the guest.
//
// Everything a request carries comes from a renderer: it is checked here,
// and a page reaches only the guests it embeds.
//
// Parameters: exports, module.

const binding = process._linkedBinding(names.webviewModule);
const WebPage = requireBuiltin('browser/api/web_page');
const PageWindow = requireBuiltin('browser/api/page_window');

const callable = new Set(names.guestCallableMembers.split(','));
// Guest ids are the browser's: no page can name another page's guest.
let lastId = 0;
const guests = new Map();
// Pages the guests opened, by their registry id.
const popups = new Map();

function answer(reply, ok, value) {
  try {
    reply.sendReply([ok, value]);
  } catch {
    // An answer that cannot be cloned (a function, a native object) fails
    // the element's call rather than the main process.
    try {
      reply.sendReply([false, names.guestAnswerError]);
    } catch {}
  }
}

// The guest's events that reach the element, and the details each carries.
const forwarded = [
  [names.guestAttachedEvent, names.guestAttachedEvent, () => ({})],
  [names.pageStartLoadingEvent, names.pageStartLoadingEvent, () => ({})],
  [names.pageStopLoadingEvent, names.pageStopLoadingEvent, () => ({})],
  [names.pageLoadFinishedEvent, names.pageLoadFinishedEvent, () => ({})],
  [names.pageDocumentReadyEvent, names.pageDocumentReadyEvent, () => ({})],
  [names.pageTitleEvent, names.pageTitleEvent, (title, explicitSet) => ({
    [names.guestTitleKey]: title, [names.guestExplicitSetKey]: explicitSet,
  })],
  [names.pageNavigatedEvent, names.pageNavigatedEvent, (url) => ({ [names.navigationUrlKey]: url })],
  [names.pageWebviewCommitEvent, names.pageWebviewCommitEvent, (url, isMainFrame) => ({
    [names.navigationUrlKey]: url, [names.navigationMainFrameKey]: isMainFrame,
  })],
  [names.pageConsoleEvent, names.pageConsoleEvent, (level, message, line, sourceId) => ({
    [names.guestLevelKey]: level, [names.guestMessageKey]: message,
    [names.guestLineKey]: line, [names.guestSourceKey]: sourceId,
  })],
  [names.pageHostMessageEvent, names.guestHostMessageEvent, (channel, args) => ({
    [names.guestChannelKey]: channel, [names.guestArgsKey]: Array.isArray(args) ? args : [],
  })],
  [names.pageRenderProcessGoneEvent, names.pageRenderProcessGoneEvent, (details) => ({
    [names.guestDetailsKey]: details,
  })],
  [names.pageFoundInPageEvent, names.pageFoundInPageEvent, (result) => ({ [names.guestResultKey]: result })],
  [names.pageDestroyedEvent, names.pageDestroyedEvent, () => ({})],
];

// The element's size attributes: a whole number of DIPs from 1, anything
// else keeps that side.
function side(value) {
  const number = Number(value);
  return Number.isFinite(number) && number >= 1 ? Math.min(Math.floor(number), 16384) : 0;
}

// The element's box origin as its page's renderer reports it: only a
// number reaches the binding, which keeps the position for anything not
// finite or beyond 32 bits.
const coordinate = (value) => (typeof value === 'number' ? value : NaN);

function applyBounds(entry) {
  binding[names.setGuestSizeFunction](entry.embedder, entry.guest, entry.bounds.width, entry.bounds.height);
  binding[names.setGuestPositionFunction](entry.embedder, entry.guest, entry.bounds.x, entry.bounds.y);
}

// A window the guest's page asks for opens only where its element allows
// popups; the element hears of each request either way. The guest's
// delegate makes the new page, a guest of the same embedder: it is
// recorded with that embedder and shown in a window of its own over the
// embedder's window, unless it starts hidden (a background tab).
function watchWindows(entry) {
  entry.guest.on(names.pageChildWindowCheckEvent, (event, url, frameName, features, disposition) => {
    if (!entry.popups) event.preventDefault();
    entry.queue.push([names.guestWindowRequestEvent, {
      [names.navigationUrlKey]: text(url), [names.guestFrameNameKey]: text(frameName),
      [names.guestDispositionKey]: text(disposition), [names.guestAllowedKey]: entry.popups,
    }]);
    flush(entry);
  });
  entry.guest.on(names.pageNewContentsEvent, (event, child, disposition, userGesture, x, y, width, height) => {
    queueMicrotask(() => {
      if (event.defaultPrevented || child[names.isDestroyedMethod]()) return;
      if (!entry.popups) {
        child[names.webPageDestroyMember]();
        return;
      }
      adopt(entry.embedder, child);
      const options = {
        [names.contentPageKey]: child,
        [names.windowShowOption]: text(disposition) !== names.dispositionBackgroundTab,
      };
      const parent = entry.embedder[names.pageOwnerWindowMethod]();
      if (parent) options[names.windowParentOption] = parent;
      if (Number.isFinite(x)) options[names.windowXOption] = x;
      if (Number.isFinite(y)) options[names.windowYOption] = y;
      if (width >= 1) options[names.windowWidthOption] = width;
      if (height >= 1) options[names.windowHeightOption] = height;
      try {
        new PageWindow(options); // eslint-disable-line no-new
      } catch {
        // No window to show it in: the page goes rather than live unseen.
        child[names.webPageDestroyMember]();
      }
    });
  });
}

// A guest's new page: in the session's registry with the embedder of the
// guest that opened it, until it ends or the embedder does.
function adopt(embedder, child) {
  const id = ++lastId;
  popups.set(id, { embedder, child });
  binding[names.addGuestFunction](id, embedder, child, {});
  child.once(names.pageDestroyedEvent, () => forgetPopup(id));
  watchEmbedder(embedder);
}

function forgetPopup(id) {
  const popup = popups.get(id);
  if (!popup) return;
  popups.delete(id);
  try {
    binding[names.removeGuestFunction](popup.embedder, id);
  } catch {}
}

// The element's send: a message on the guest's main frame, as the page's
// own send would give it.
function sendToGuest(guest, args) {
  const [channel, ...rest] = args;
  if (typeof channel !== 'string') throw new TypeError(names.guestChannelError);
  const frame = guest[names.webPageMainFrameProperty];
  if (!frame) throw new Error(names.frameGoneError);
  frame[names.frameSendMethod](false, channel, rest);
}

function flush(entry) {
  if (!entry.waiting || entry.queue.length === 0) return;
  const reply = entry.waiting;
  entry.waiting = null;
  const events = entry.queue;
  entry.queue = [];
  answer(reply, true, events);
}

function forget(id) {
  const entry = guests.get(id);
  if (!entry) return;
  guests.delete(id);
  try {
    binding[names.removeGuestFunction](entry.embedder, id);
  } catch {}
  // The element's last fetch ends with what is left.
  if (entry.waiting) {
    answer(entry.waiting, true, entry.queue);
    entry.waiting = null;
  }
  try {
    entry.guest[names.webPageDetachMember]();
  } catch {}
  try {
    entry.guest[names.webPageDestroyMember]();
  } catch {}
}

// An embedder's end ends its guests (one listener per embedder, however
// many guests it shows).
const watched = new WeakSet();
function watchEmbedder(embedder) {
  if (watched.has(embedder)) return;
  watched.add(embedder);
  embedder.once(names.pageDestroyedEvent, () => {
    for (const [id, entry] of [...guests]) if (entry.embedder === embedder) forget(id);
    for (const [id, popup] of [...popups]) if (popup.embedder === embedder) forgetPopup(id);
  });
}

const text = (value) => (typeof value === 'string' ? value : '');

function attach(embedder, reply, request) {
  const [, routingId, source, partition, preload, popups, width, height, x, y] = request;
  if (!Number.isInteger(routingId)) throw new TypeError(names.guestUnknownError);
  // A guest runs no Node.js and is isolated from its preload, whatever the
  // embedder's page asks: its attributes come from page script.
  const options = {
    [names.pageKindOption]: names.pageKindWebview,
    [names.pageEmbedderOption]: embedder,
    [names.pageSandboxPreference]: true,
    [names.pageContextIsolationPreference]: true,
    [names.pageNodeIntegrationPreference]: false,
  };
  if (text(partition)) options[names.pagePartitionOption] = text(partition);
  // Only a local file's URL names a preload.
  try {
    const url = new URL(text(preload));
    if (url.protocol === 'file:' && url.host === '') {
      options[names.pagePreloadPreference] = decodeURIComponent(url.pathname);
    }
  } catch {}
  const guest = new WebPage(options);
  const id = ++lastId;
  const entry = {
    guest, embedder, queue: [], waiting: null, popups: popups === true,
    bounds: { width: side(width), height: side(height), x: coordinate(x), y: coordinate(y) },
  };
  watchWindows(entry);
  for (const [event, name, details] of forwarded) {
    guest.on(event, (e, ...args) => {
      entry.queue.push([name, details(...args)]);
      flush(entry);
      if (event === names.pageDestroyedEvent) forget(id);
    });
  }
  guests.set(id, entry);
  binding[names.addGuestFunction](id, embedder, guest, {});
  try {
    guest[names.webPageAttachMember](embedder, routingId);
  } catch (error) {
    forget(id);
    throw error;
  }
  watchEmbedder(embedder);
  applyBounds(entry);
  if (text(source)) guest[names.webPageNavigateMember](text(source));
  answer(reply, true, [id, guest[names.webPageIdMember]]);
}

function handle(embedder, reply, frameRoutingId, request) {
  if (!Array.isArray(request)) throw new TypeError(names.guestUnknownError);
  const kind = request[0];
  if (kind === names.guestRequestAttach) return attach(embedder, reply, request);
  const entry = guests.get(request[1]);
  if (!entry || entry.embedder !== embedder) throw new Error(names.guestUnknownError);
  const id = request[1];
  switch (kind) {
    case names.guestRequestEvents:
      // One fetch waits at a time: an earlier one ends empty.
      if (entry.waiting) answer(entry.waiting, true, []);
      entry.waiting = reply;
      flush(entry);
      return;
    case names.guestRequestCall: {
      const member = request[2];
      const args = Array.isArray(request[3]) ? request[3] : [];
      if (typeof member !== 'string' || !callable.has(member)) throw new Error(names.guestMemberError);
      if (member === names.guestSendMember) {
        sendToGuest(entry.guest, args);
        answer(reply, true);
        return;
      }
      Promise.resolve(entry.guest[member](...args)).then(
        (value) => answer(reply, true, value),
        (error) => answer(reply, false, String(error && error.message)));
      return;
    }
    case names.guestRequestUpdate: {
      const [, , attribute, value] = request;
      if (attribute === names.guestSourceAttribute && text(value)) {
        entry.guest[names.webPageNavigateMember](text(value));
      } else if (attribute === names.guestWidthAttribute) {
        entry.bounds.width = side(value);
        applyBounds(entry);
      } else if (attribute === names.guestHeightAttribute) {
        entry.bounds.height = side(value);
        applyBounds(entry);
      } else if (attribute === names.guestPopupsAttribute) {
        entry.popups = value !== null && value !== undefined;
      }
      answer(reply, true);
      return;
    }
    case names.guestRequestMove: {
      const [, , x, y] = request;
      entry.bounds.x = coordinate(x);
      entry.bounds.y = coordinate(y);
      binding[names.setGuestPositionFunction](entry.embedder, entry.guest, entry.bounds.x, entry.bounds.y);
      answer(reply, true);
      return;
    }
    case names.guestRequestDetach:
      answer(reply, true);
      forget(id);
      return;
    default:
      throw new Error(names.guestUnknownError);
  }
}

binding[names.setGuestRequestHandlerFunction]((embedder, reply, frameRoutingId, request) => {
  try {
    handle(embedder, reply, frameRoutingId, request);
  } catch (error) {
    answer(reply, false, String(error && error.message));
  }
});

module.exports = { guests };
