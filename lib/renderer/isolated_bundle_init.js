// Runs in the main world of a page that may define guest-page elements,
// before any of the page's own script, with `isolatedApi`: the functions
// that allow the guest element's definition, mark a guest element's inner
// frame, send the element's requests to the browser and give the routing
// id of a child frame's window.
//
// The element shows a guest page (a page of its own, in a renderer of its
// own) in its inner element, a child frame of this page: connecting it
// asks the browser for the guest; the guest's events become DOM events on
// the element; its methods call the guest's; removing it ends the guest.
// Page script can reach everything here, so the browser checks every
// request: this script is the element's convenience, not a boundary.
'use strict';

// The page's globals are the page's to replace: what the element needs is
// read now, before the page runs.
const api = isolatedApi;
const allow = api[names.allowGuestElementDefinitionName];
const mark = api[names.markGuestElementName];
const request = api[names.guestRequestName];
const routingIdOf = api[names.childFrameRoutingIdName];
const win = globalThis;
const { apply } = Reflect;
// A world without a document (or without the element's helpers) gets no
// element.
const hasDocument = typeof win.HTMLIFrameElement === 'function' &&
  typeof win.customElements === 'object' && win.customElements !== null;
const intrinsics = hasDocument ? {
  defineProperty: Object.defineProperty,
  assign: Object.assign,
  isArray: Array.isArray,
  HTMLElementClass: win.HTMLElement,
  HTMLIFrameElementClass: win.HTMLIFrameElement,
  EventClass: win.Event,
  ErrorClass: win.Error,
  PromiseClass: win.Promise,
  promiseThen: win.Promise.prototype.then,
  promiseReject: win.Promise.reject,
  define: win.customElements.define,
  registry: win.customElements,
  createElement: win.document.createElement,
  getAttribute: win.Element.prototype.getAttribute,
  hasAttribute: win.Element.prototype.hasAttribute,
  appendChild: win.Node.prototype.appendChild,
  removeChild: win.Node.prototype.removeChild,
  dispatchEvent: win.EventTarget.prototype.dispatchEvent,
  contentWindow: Object.getOwnPropertyDescriptor(win.HTMLIFrameElement.prototype, 'contentWindow').get,
  queueTask: win.setTimeout,
  MutationObserverClass: typeof win.MutationObserver === 'function' ? win.MutationObserver : null,
  observe: typeof win.MutationObserver === 'function' ? win.MutationObserver.prototype.observe : null,
  exec: RegExp.prototype.exec,
  toNumber: Number,
  toText: String,
  isFinite: Number.isFinite,
  addEventListener: win.EventTarget.prototype.addEventListener,
} : null;

const observed = [names.guestSourceAttribute, names.guestPartitionAttribute,
  names.guestPreloadAttribute, names.guestPopupsAttribute, names.guestWidthAttribute,
  names.guestHeightAttribute];
function defineElements({
  defineProperty, assign, isArray, HTMLElementClass, HTMLIFrameElementClass, EventClass, ErrorClass,
  PromiseClass, promiseThen, promiseReject, define, registry, createElement, getAttribute,
  hasAttribute, appendChild, removeChild, dispatchEvent, contentWindow, queueTask,
  MutationObserverClass, observe, exec, toNumber, toText, isFinite, addEventListener,
}) {
  // Where the element sits in the page's view: the box rule pointer input
  // follows in a document that is never laid out. An element with an
  // absolute or fixed position and a left, top, width and height in pixels
  // has a box, offset by its boxed ancestors, less the page's scroll;
  // without one it is at (0, 0).
  const pixelPattern = /^\s*(-?\d+(?:\.\d+)?)px\s*$/;
  const positioned = /^(absolute|fixed)$/;
  const pixels = (value) => {
    const match = apply(exec, pixelPattern, [toText(value ?? '')]);
    return match ? toNumber(match[1]) : null;
  };
  function origin(element) {
    let x = 0, y = 0;
    for (let node = element; node && node.nodeType === 1; node = node.parentNode) {
      const style = node.style;
      if (!style || !apply(exec, positioned, [toText(style.position ?? '')])) continue;
      const left = pixels(style.left), top = pixels(style.top);
      if (left === null || top === null || pixels(style.width) === null || pixels(style.height) === null) {
        if (node === element) return [0, 0];
        continue;
      }
      x += left;
      y += top;
    }
    x -= toNumber(win.scrollX) || 0;
    y -= toNumber(win.scrollY) || 0;
    return isFinite(x) && isFinite(y) ? [x, y] : [0, 0];
  }

  const rejected = (error) => apply(promiseReject, PromiseClass, [error]);
  const then = (promise, onDone, onFail) => apply(promiseThen, promise, [onDone, onFail]);
  // A request's answer is [ok, value]; a failure rejects with its message.
  function ask(message) {
    return then(request(message), (answer) => {
      if (!isArray(answer) || answer[0] !== true) {
        throw new ErrorClass(isArray(answer) && typeof answer[1] === 'string' ? answer[1] : '');
      }
      return answer[1];
    });
  }
  allow(win, () => {
    // The inner element: a frame of this page, in which the guest shows.
    class GuestContent extends HTMLIFrameElementClass {}
    apply(define, registry, [names.guestContentElementName, GuestContent]);

    const state = new WeakMap();
    // The connected elements, whose guests follow their boxes: any style
    // change in the document (the element's own or a boxed ancestor's)
    // and any scroll of the page sends the moved ones' new origin.
    const connected = new Set();
    let watcher = null;
    function follow() {
      for (const element of connected) {
        const own = state.get(element);
        if (!own || own.id === null) continue;
        const [x, y] = origin(element);
        if (x === own.x && y === own.y) continue;
        own.x = x;
        own.y = y;
        then(ask([names.guestRequestMove, own.id, x, y]), () => {}, () => {});
      }
    }
    function watchStyles() {
      if (watcher || !MutationObserverClass || !win.document) return;
      watcher = new MutationObserverClass(follow);
      apply(observe, watcher, [win.document, { attributes: true, attributeFilter: ['style'], subtree: true }]);
      apply(addEventListener, win.document, ['scroll', follow, { capture: true, passive: true }]);
    }

    function dispatch(element, name, details) {
      const event = new EventClass(name);
      if (details && typeof details === 'object') assign(event, details);
      apply(dispatchEvent, element, [event]);
    }

    // Fetches the guest's events while the element shows it.
    function listen(element, own) {
      then(ask([names.guestRequestEvents, own.id]), (events) => {
        if (state.get(element) !== own) return;
        for (const entry of isArray(events) ? events : []) {
          if (isArray(entry) && typeof entry[0] === 'string') dispatch(element, entry[0], entry[1]);
        }
        if (state.get(element) === own) listen(element, own);
      }, () => {});
    }

    function attach(element, own, attempt) {
      if (state.get(element) !== own) return;
      const frame = own.inner ? apply(contentWindow, own.inner, []) : null;
      const routingId = frame ? routingIdOf(frame) : -1;
      // The inner frame's window may come a turn later.
      if (routingId < 0) {
        if (attempt < 50) queueTask(() => attach(element, own, attempt + 1), 0);
        return;
      }
      const attribute = (name) => {
        const value = apply(getAttribute, element, [name]);
        return value === null ? '' : value;
      };
      const source = attribute(names.guestSourceAttribute);
      [own.x, own.y] = origin(element);
      then(ask([names.guestRequestAttach, routingId, source,
        attribute(names.guestPartitionAttribute), attribute(names.guestPreloadAttribute),
        apply(hasAttribute, element, [names.guestPopupsAttribute]),
        attribute(names.guestWidthAttribute), attribute(names.guestHeightAttribute), own.x, own.y]), (ids) => {
        if (state.get(element) !== own) {
          then(ask([names.guestRequestDetach, ids[0]]), () => {}, () => {});
          return;
        }
        [own.id, own.pageId] = ids;
        listen(element, own);
        // A source set while the guest was being made loads now.
        const now = attribute(names.guestSourceAttribute);
        if (now !== source) then(ask([names.guestRequestUpdate, own.id, names.guestSourceAttribute, now]), () => {}, () => {});
        // So does a move made meanwhile.
        follow();
      }, () => {});
    }

    class GuestElement extends HTMLElementClass {
      static get observedAttributes() { return observed; }

      connectedCallback() {
        if (state.has(this)) return;
        const own = { id: null, pageId: null, inner: null, x: 0, y: 0 };
        state.set(this, own);
        connected.add(this);
        watchStyles();
        const inner = apply(createElement, win.document, [names.guestContentElementName]);
        mark(inner);
        own.inner = inner;
        apply(appendChild, this, [inner]);
        attach(this, own, 0);
      }

      disconnectedCallback() {
        const own = state.get(this);
        if (!own) return;
        state.delete(this);
        connected.delete(this);
        if (own.inner && own.inner.parentNode === this) apply(removeChild, this, [own.inner]);
        if (own.id !== null) then(ask([names.guestRequestDetach, own.id]), () => {}, () => {});
      }

      attributeChangedCallback(name, old, value) {
        const own = state.get(this);
        if (!own || own.id === null || old === value) return;
        then(ask([names.guestRequestUpdate, own.id, name, value]), () => {}, () => {});
      }

      // The guest's page id once it is attached (null before).
      getWebContentsId() { return state.get(this)?.pageId ?? null; }
    }
    // The guest's methods: each answers a promise of the guest's answer.
    for (const member of names.guestCallableMembers.split(',')) {
      defineProperty(GuestElement.prototype, member, {
        configurable: true,
        writable: true,
        value: function (...args) {
          const own = state.get(this);
          if (!own || own.id === null) return rejected(new ErrorClass(names.guestNotAttachedError));
          return ask([names.guestRequestCall, own.id, member, args]);
        },
      });
    }
    apply(define, registry, [names.guestPageElementName, GuestElement]);
  });
}

if (intrinsics && typeof allow === 'function' && typeof request === 'function') {
  defineElements(intrinsics);
}
