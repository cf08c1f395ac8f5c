// The document engine's script side, run once in each frame's main-world
// context before any page script. It builds the DOM library's window, moves
// it onto the context's real global and leaves to the runtime (the natives
// handed to start()) what a page must not do on its own: running scripts,
// loading resources, making frames and navigating.
import './globals.js';
import { GlobalWindow, PropertySymbol } from 'happy-dom';
import BrowserFrameNavigator from 'happy-dom/lib/browser/utilities/BrowserFrameNavigator.js';
import ElementEventAttributeUtility from 'happy-dom/lib/nodes/element/ElementEventAttributeUtility.js';
import HTMLScriptElement from 'happy-dom/lib/nodes/html-script-element/HTMLScriptElement.js';
import HTMLIFrameElement from 'happy-dom/lib/nodes/html-iframe-element/HTMLIFrameElement.js';
import HTMLLinkElement from 'happy-dom/lib/nodes/html-link-element/HTMLLinkElement.js';
import HTMLImageElement from 'happy-dom/lib/nodes/html-image-element/HTMLImageElement.js';
import BufferImageSize from 'buffer-image-size';
import { Buffer } from 'buffer';
import HTMLMetaElement from 'happy-dom/lib/nodes/html-meta-element/HTMLMetaElement.js';
import History from 'happy-dom/lib/history/History.js';
import XMLHttpRequest from 'happy-dom/lib/xml-http-request/XMLHttpRequest.js';
import Event from 'happy-dom/lib/event/Event.js';
import EventPhaseEnum from 'happy-dom/lib/event/EventPhaseEnum.js';
import MouseEvent from 'happy-dom/lib/event/events/MouseEvent.js';
import HTMLInputElement from 'happy-dom/lib/nodes/html-input-element/HTMLInputElement.js';
import HTMLAnchorElement from 'happy-dom/lib/nodes/html-anchor-element/HTMLAnchorElement.js';
import FileList from 'happy-dom/lib/nodes/html-input-element/FileList.js';
import Location from 'happy-dom/lib/location/Location.js';
import { installStorage, storageKeyOf } from './web_storage.js';
import { printRecord } from './print_record.js';
import { installBroadcastChannel } from './broadcast_channel.js';
import { installEventSource } from './event_source.js';
import { installIndexedDB } from './indexed_db_install.js';
import { setStandardSchemes } from './shims/url.js';
import CustomElementUtility from 'happy-dom/lib/custom-element/CustomElementUtility.js';
import Element from 'happy-dom/lib/nodes/element/Element.js';
import Document from 'happy-dom/lib/nodes/document/Document.js';
import WindowBrowserContext from 'happy-dom/lib/window/WindowBrowserContext.js';
import ElementDefaultCSS from 'happy-dom/lib/css/declaration/computed-style/config/CSSComputedStyleElementDefault.js';
import { setWebSocketNatives } from 'ws';
import { setZlibNatives, streamGlobals } from './shims/stream_web.js';
import { installMediaDevices } from './media_devices.js';
import { installAppBadge } from './app_badge.js';
import { installMediaAudio } from './media_audio.js';
import { installHid } from './hid.js';
import { installSerial } from './serial.js';
import { installUsb } from './usb.js';
import { installBluetooth } from './bluetooth.js';
import { installFrontEndHost, installWebUIHost } from './frontend_host.js';
import { FrameClock, IdleDeadline } from './frame_timing.js';
import { Editor } from './editor.js';
import { PointerInput, Scroller } from './input.js';
import * as DOMLibrary from 'happy-dom';
import { moveAccessorsHome } from './dom_layer/accessor_homes.js';
import { PageFinder } from './find_in_page.js';
import { installSpelling, setMarks, replaceMisspelling } from './spelling_marks.js';
import { AutofillFieldWatcher } from './autofill.js';
import { SelectionWatch } from './selection_watch.js';

// The library's cookie jar, emptied: it takes nothing and gives nothing.
const EMPTY_COOKIE_JAR = Object.freeze({
  addCookies() { return []; },
  getCookies() { return []; },
  clearCookies() {},
});

const JS_TYPES = new Set(['', 'text/javascript', 'application/javascript', 'application/x-javascript',
  'application/ecmascript', 'text/ecmascript', 'module']);

// Colours a theme-color may name, beyond the hex and rgb() forms.
const NAMED_COLOURS = {
  black: 0x000000, white: 0xffffff, red: 0xff0000, green: 0x008000, blue: 0x0000ff, yellow: 0xffff00,
  gray: 0x808080, grey: 0x808080, silver: 0xc0c0c0, maroon: 0x800000, purple: 0x800080,
  fuchsia: 0xff00ff, lime: 0x00ff00, olive: 0x808000, navy: 0x000080, teal: 0x008080, aqua: 0x00ffff,
  orange: 0xffa500,
};

// ARGB of a CSS colour, or null for one that is not understood.
function parseColour(text) {
  const t = String(text).trim().toLowerCase();
  let m = /^#([0-9a-f]{3,8})$/.exec(t);
  if (m) {
    let h = m[1];
    if (h.length === 3 || h.length === 4) h = [...h].map((c) => c + c).join('');
    if (h.length === 6) return (0xff000000 | parseInt(h, 16)) >>> 0;
    if (h.length === 8) return ((parseInt(h.slice(6), 16) << 24) | parseInt(h.slice(0, 6), 16)) >>> 0;
    return null;
  }
  m = /^rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*(?:,\s*([\d.]+)\s*)?\)$/.exec(t);
  if (m) {
    const [r, g, b] = [m[1], m[2], m[3]].map((v) => Math.min(255, Number(v)));
    const a = m[4] === undefined ? 255 : Math.round(Math.min(1, Number(m[4])) * 255);
    return ((a << 24) | (r << 16) | (g << 8) | b) >>> 0;
  }
  if (t in NAMED_COLOURS) return (0xff000000 | NAMED_COLOURS[t]) >>> 0;
  return null;
}

function encodeForm(formData) {
  const params = new URLSearchParams();
  for (const [key, value] of formData) params.append(key, typeof value === 'string' ? value : value.name ?? '');
  return params.toString();
}

// The bytes of an image of another origin as the page's image keeps them:
// a GIF header of the same size (the size is all the page may learn).
function imageStandIn(bytes) {
  let width = 0;
  let height = 0;
  try {
    ({ width, height } = BufferImageSize(Buffer.from(bytes ?? new Uint8Array(0))));
  } catch {}
  const header = new Uint8Array(10);
  header.set([0x47, 0x49, 0x46, 0x38, 0x39, 0x61]);
  const view = new DataView(header.buffer);
  view.setUint16(6, Math.min(width, 0xffff), true);
  view.setUint16(8, Math.min(height, 0xffff), true);
  return width && height ? header : new Uint8Array(0);
}

// The page's WebSocket: the DOM library's class, with the error event it
// leaves out (before the close of a connection that failed or was cut) and
// the on-event handler properties.
function pageWebSocketClass(window) {
  const Base = window.WebSocket;
  const handlers = new WeakMap();
  class WebSocket extends Base {
    constructor(url, protocols) {
      super(url, protocols);
      this[PropertySymbol.webSocket]?.once('error', () => this.dispatchEvent(new window.Event('error')));
    }
  }
  for (const type of ['open', 'message', 'error', 'close']) {
    Object.defineProperty(WebSocket.prototype, `on${type}`, {
      configurable: true,
      enumerable: true,
      get() {
        return handlers.get(this)?.[type]?.handler ?? null;
      },
      set(value) {
        if (!handlers.has(this)) handlers.set(this, {});
        const own = handlers.get(this);
        if (!own[type]) {
          const created = { handler: null };
          own[type] = created;
          this.addEventListener(type, (event) => {
            if (typeof created.handler === 'function') created.handler.call(this, event);
          });
        }
        own[type].handler = typeof value === 'function' ? value : null;
      },
    });
  }
  return WebSocket;
}

// Patches of the DOM library's classes are shared by every window of the
// bundle's evaluation (one per context), so they look up the window's
// engine instead of closing over one.
const ENGINE = Symbol('engine');
// On the library's window: the context's global, which stands for it.
const GLOBAL = Symbol('global');
const asGlobal = (value) => (value && value[GLOBAL]) || value;
const engineOf = (node) => node?.[PropertySymbol.ownerDocument]?.[PropertySymbol.defaultView]?.[ENGINE]
  ?? node?.[PropertySymbol.window]?.[ENGINE];

function patchClasses() {
  moveAccessorsHome(Object.values(DOMLibrary));

  // Events at the window name the global, which is what page script knows.
  for (const name of ['target', 'currentTarget', 'srcElement']) {
    const d = Object.getOwnPropertyDescriptor(Event.prototype, name);
    if (!d?.get) continue;
    Object.defineProperty(Event.prototype, name, { ...d, get() { return asGlobal(d.get.call(this)); } });
  }
  const composedPath = Event.prototype.composedPath;
  Event.prototype.composedPath = function () { return composedPath.call(this).map(asGlobal); };

  // The runtime runs the document's scripts itself, in document order.
  const scriptConnected = HTMLScriptElement.prototype[PropertySymbol.connectedToDocument];
  HTMLScriptElement.prototype[PropertySymbol.connectedToDocument] = function () {
    const disabled = this[PropertySymbol.disableEvaluation];
    this[PropertySymbol.disableEvaluation] = true;
    scriptConnected.call(this);
    this[PropertySymbol.disableEvaluation] = disabled;
    if (!disabled) engineOf(this)?.scriptConnected(this);
  };
  const scriptSetAttribute = HTMLScriptElement.prototype[PropertySymbol.onSetAttribute];
  HTMLScriptElement.prototype[PropertySymbol.onSetAttribute] = function (attribute, replaced) {
    const disabled = this[PropertySymbol.disableEvaluation];
    this[PropertySymbol.disableEvaluation] = true;
    try {
      return scriptSetAttribute.call(this, attribute, replaced);
    } finally {
      this[PropertySymbol.disableEvaluation] = disabled;
    }
  };

  // A file input's picker is the browser's select-file dialog: a click
  // that nobody prevented opens it, as does showPicker().
  const inputDispatch = HTMLInputElement.prototype.dispatchEvent;
  HTMLInputElement.prototype.dispatchEvent = function (event) {
    const activates = event instanceof MouseEvent && event[PropertySymbol.type] === 'click' &&
      event[PropertySymbol.eventPhase] === EventPhaseEnum.none && this.type === 'file' && !this.disabled;
    const result = inputDispatch.call(this, event);
    if (activates && !event[PropertySymbol.defaultPrevented] && this[PropertySymbol.isConnected]) {
      engineOf(this)?.openFileChooser(this);
    }
    return result;
  };
  Object.defineProperty(HTMLInputElement.prototype, 'showPicker', {
    configurable: true,
    writable: true,
    value: function showPicker() {
      const window = this[PropertySymbol.ownerDocument]?.[PropertySymbol.defaultView];
      const DOMException = window?.DOMException ?? Error;
      if (this.disabled || this.readOnly) {
        throw new DOMException('The input element is not mutable.', 'InvalidStateError');
      }
      if (this.type === 'file') engineOf(this)?.openFileChooser(this);
    },
  });

  // A same-origin web link with a download attribute asks the browser for
  // a download instead of navigating (another origin's link, or a local
  // one, navigates, and the answer decides). The browser checks the URL
  // again.
  const anchorDispatch = HTMLAnchorElement.prototype.dispatchEvent;
  const elementDispatch = Object.getPrototypeOf(HTMLAnchorElement.prototype).dispatchEvent;
  HTMLAnchorElement.prototype.dispatchEvent = function (event) {
    const activates = event instanceof MouseEvent && event[PropertySymbol.type] === 'click' &&
      event[PropertySymbol.eventPhase] === EventPhaseEnum.none && this.hasAttribute('download');
    const engine = activates ? engineOf(this) : null;
    let target = null;
    if (engine && this.href) {
      try {
        const url = new URL(this.href);
        const web = url.protocol === 'http:' || url.protocol === 'https:';
        if (web && url.origin === engine.window.location.origin) target = url;
      } catch {
        target = null;
      }
    }
    if (!target) return anchorDispatch.call(this, event);
    const result = elementDispatch.call(this, event);
    if (!event[PropertySymbol.defaultPrevented] && this[PropertySymbol.isConnected]) {
      engine.native.download(target.href, this.getAttribute('download') || '');
    }
    return result;
  };

  // on*= attributes compile to functions through the runtime.
  ElementEventAttributeUtility.getEventListener = function (element, property) {
    const cached = element[PropertySymbol.propertyEventListeners].get(property);
    if (cached) return cached;
    const engine = engineOf(element) ?? element[ENGINE];
    const code = element.getAttribute(property);
    if (!engine || !code) return null;
    return engine.compileHandler(element, property, code);
  };

  // Frames are the runtime's: each child has a context of its own.
  const elementConnected = Object.getPrototypeOf(HTMLIFrameElement.prototype)[PropertySymbol.connectedToDocument];
  const elementDisconnected = Object.getPrototypeOf(HTMLIFrameElement.prototype)[PropertySymbol.disconnectedFromDocument];
  HTMLIFrameElement.prototype[PropertySymbol.connectedToDocument] = function () {
    elementConnected.call(this);
    engineOf(this)?.frameConnected(this);
  };
  HTMLIFrameElement.prototype[PropertySymbol.disconnectedFromDocument] = function () {
    engineOf(this)?.frameDisconnected(this);
    elementDisconnected.call(this);
  };
  HTMLIFrameElement.prototype[PropertySymbol.onSetAttribute] = function (attribute, replaced) {
    return Object.getPrototypeOf(HTMLIFrameElement.prototype)[PropertySymbol.onSetAttribute].call(this, attribute, replaced);
  };
  Object.defineProperty(HTMLIFrameElement.prototype, 'contentWindow', {
    configurable: true,
    get() { return engineOf(this)?.childWindow(this) ?? null; },
  });
  Object.defineProperty(HTMLIFrameElement.prototype, 'contentDocument', {
    configurable: true,
    get() {
      const window = this.contentWindow;
      if (!window) return null;
      // A document of another origin is not handed out.
      try {
        return window.document ?? null;
      } catch (error) {
        if (error?.name === 'SecurityError') return null;
        throw error;
      }
    },
  });

  // An image's or a style sheet's own load goes in no-cors mode, as a
  // browser's does (with a crossorigin attribute it stays in cors mode),
  // where page script's fetch goes in the mode it asked for. The library
  // starts an element's request synchronously inside these hooks, so the
  // engine is told which URL it is about to load for an element; the
  // first request for that URL in the hook is the element's.
  const asElementLoad = (cls, hook, kind, urlOf) => {
    const original = cls.prototype[hook];
    cls.prototype[hook] = function (...args) {
      const engine = engineOf(this);
      // The library resolves against the document's address, a browser
      // against its base: either is the element's.
      const urls = [];
      try {
        const raw = this.hasAttribute('crossorigin') ? null : urlOf(this, args[0]?.[PropertySymbol.name]);
        const document = this[PropertySymbol.ownerDocument];
        if (raw) urls.push(new URL(raw, document.baseURI).href, new URL(raw, document.location.href).href);
      } catch {}
      if (!engine || !urls.length) return original.apply(this, args);
      const outer = engine.elementLoad;
      engine.elementLoad = { kind, urls };
      try {
        return original.apply(this, args);
      } finally {
        engine.elementLoad = outer;
      }
    };
  };
  // The hooks run for every attribute (and insertion): only those that
  // start a load are told.
  const sheetHref = (link, name) => (name === undefined || name === 'href' || name === 'rel') &&
    /(^|\s)stylesheet(\s|$)/i.test(link.getAttribute('rel') ?? '') ? link.getAttribute('href') : null;
  asElementLoad(HTMLImageElement, PropertySymbol.onSetAttribute, 'image',
    (image, name) => (name === 'src' ? image.getAttribute('src') : null));
  asElementLoad(HTMLLinkElement, PropertySymbol.onSetAttribute, 'style', sheetHref);
  asElementLoad(HTMLLinkElement, PropertySymbol.connectedToDocument, 'style', sheetHref);

  const linkConnected = HTMLLinkElement.prototype[PropertySymbol.connectedToDocument];
  HTMLLinkElement.prototype[PropertySymbol.connectedToDocument] = function () {
    engineOf(this)?.sheetConnected(this);
    engineOf(this)?.preconnectConnected(this);
    return linkConnected.call(this);
  };

  // Icons and theme colours are reported as the head changes.
  for (const cls of [HTMLLinkElement, HTMLMetaElement]) {
    for (const hook of [PropertySymbol.connectedToDocument, PropertySymbol.disconnectedFromDocument, PropertySymbol.onSetAttribute]) {
      const original = cls.prototype[hook];
      if (!original) continue;
      cls.prototype[hook] = function (...args) {
        const result = original.apply(this, args);
        // The element is in the tree's lists once the insertion is over.
        const engine = engineOf(this);
        if (engine) queueMicrotask(() => engine.headChanged());
        return result;
      };
    }
  }

  // Every navigation (location, links, forms, reloads) is the browser's.
  BrowserFrameNavigator.navigate = async (options) => {
    const engine = options.frame.window?.[ENGINE];
    if (!engine) return null;
    engine.navigate(options);
    return null;
  };
  BrowserFrameNavigator.reload = async (options) => {
    const engine = options.frame.window?.[ENGINE];
    engine?.navigate({ ...options, url: options.frame.window.location.href, replace: true });
    return null;
  };

  // No request can be waited for synchronously here: a synchronous
  // XMLHttpRequest fails as a network error, at once. So does one the
  // document may not read (a file: document's, by its preferences).
  const xhrOpen = XMLHttpRequest.prototype.open;
  const synchronous = new WeakSet();
  const opened = new WeakMap();
  XMLHttpRequest.prototype.open = function (method, url, async = true, ...rest) {
    if (async === false) synchronous.add(this); else synchronous.delete(this);
    opened.set(this, url);
    return xhrOpen.call(this, method, url, async, ...rest);
  };
  const xhrSend = XMLHttpRequest.prototype.send;
  XMLHttpRequest.prototype.send = function (body) {
    const window = this[PropertySymbol.window];
    const DOMException = window?.DOMException ?? Error;
    if (synchronous.has(this)) {
      throw new DOMException('Synchronous requests are not supported.', 'NetworkError');
    }
    if (window?.[ENGINE] && !window[ENGINE].mayRead(opened.get(this))) {
      throw new DOMException('The document may not read this URL.', 'NetworkError');
    }
    return xhrSend.call(this, body);
  };

  // location.replace() and reload() replace the current entry.
  for (const name of ['replace', 'reload']) {
    const original = Location.prototype[name];
    Location.prototype[name] = function (...args) {
      const engine = globalThis[ENGINE];
      if (engine) engine.replacing = true;
      try {
        return original.apply(this, args);
      } finally {
        if (engine) engine.replacing = false;
      }
    };
  }

  // Full screen is the browser's to grant; fullscreenElement follows its
  // answer.
  Element.prototype.requestFullscreen = function () {
    const engine = engineOf(this);
    if (!engine) return Promise.reject(new TypeError('The element has no document'));
    engine.fullscreenTarget = this;
    engine.native.fullscreen(true);
    return Promise.resolve();
  };

  // Pointer lock goes by the element's document engine.
  if (typeof Element.prototype.requestPointerLock !== 'function') {
    Element.prototype.requestPointerLock = function () {
      const engine = engineOf(this);
      if (!engine || !engine.pointerLockRequest) return Promise.reject(new TypeError('The element has no document'));
      const pending = engine.pointerLockRequest(this);
      // The events tell a caller that does not await.
      pending.catch(() => {});
      return pending;
    };
  }

  for (const [name, replace] of [['pushState', false], ['replaceState', true]]) {
    const original = History.prototype[name];
    History.prototype[name] = function (...args) {
      const result = original.apply(this, args);
      const engine = globalThis[ENGINE];
      engine?.native.sameDocument(globalThis.location.href, replace);
      return result;
    };
  }
}

class Engine {
  constructor(native, options) {
    this.native = native;
    this.url = options.url;
    this.originUrl = options.originUrl ?? options.url;
    this.pending = [];          // scripts of the parse, in document order
    this.deferred = [];         // modules and deferred scripts, run after those
    this.parsing = true;
    this.running = false;
    this.frames = new Map();    // element -> child id
    this.lastHead = '';
    this.lastTitle = null;
    this.headReady = false;     // nothing of the head is told before the document element
    this.blocked = false;       // a module graph is loading
    this.sheets = new Set();    // style sheets loading, which hold back scripts
    this.elementLoad = null;    // the URL an element's hook is about to load
    this.inlineModules = 0;
    this.parsedFrames = [];
    this.focused = !!options.focused;
    this.visible = options.visible !== false;
    this.fullscreen = !!options.fullscreen;
    this.fullscreenTarget = null;
    this.view = Array.isArray(options.view) ? options.view.map(Number) : null;
    this.refreshRate = Number(options.refreshRate) || 0;
    this.beforeUnloadListeners = new Set();
    this.onbeforeunload = null;
    this.hadBeforeUnload = false;
    // What the browser told the document with its commit.
    this.settings = options.settings ?? {};
  }

  // Whether the document's script may read `target`: a file: document reads
  // other files, and other origins, only as its preferences allow.
  mayRead(target) {
    if (!String(this.url).startsWith('file:')) return true;
    let url;
    try {
      url = new URL(String(target), this.window.location.href);
    } catch {
      return true;  // the request fails on its own
    }
    if (url.protocol === 'data:' || url.protocol === 'blob:') return true;
    return url.protocol === 'file:' ? !!this.settings.fileAccess : !!this.settings.universalAccess;
  }

  // The whole document: the window, its move onto the global, the parse.
  start() {
    const native = this.native;
    const self = this;
    // Origins of the registered standard schemes are tuples, like http's.
    setStandardSchemes(native.standardSchemes ?? []);
    const window = new GlobalWindow({
      url: this.url,
      console: globalThis.console,
      settings: {
        enableJavaScriptEvaluation: false,
        disableJavaScriptFileLoading: true,
        enableImageFileLoading: true,
        enableCSSFileLoading: true,
        disableIframePageLoading: true,
        disableComputedStyleRendering: false,
        handleDisabledFileLoadingAsSuccess: true,
        suppressCodeGenerationFromStringsWarning: true,
        suppressInsecureJavaScriptEnvironmentWarning: true,
        navigation: {
          disableMainFrameNavigation: true,
          disableChildFrameNavigation: true,
          disableChildPageNavigation: true,
          disableFallbackToSetURL: true,
        },
        navigator: { userAgent: native.userAgent },
        device: {
          prefersColorScheme: this.settings.colorScheme === 'dark' ? 'dark' : 'light',
          forcedColors: this.settings.forcedColors ? 'active' : 'none',
        },
        fetch: {
          disableSameOriginPolicy: true,
          interceptor: {
            beforeAsyncRequest: ({ request }) => self.load(request),
            beforeSyncRequest: () => {
              throw new window.DOMException('Synchronous requests are not supported.', 'NetworkError');
            },
          },
        },
      },
    });
    // The window's URL is the one page script sees; its base class too.
    for (const PageURL of new Set([window.URL, globalThis.URL])) installObjectUrls(native, PageURL);
    this.window = window;
    window[ENGINE] = this;
    this.replaceCookieJar(window);
    this.applySettings(window);
    if (this.view) this.setViewGeometry(...this.view);
    // The embedder's own element names: no page defines them, except
    // inside the embedder's allowing call, where they need not follow the
    // usual name rules either. The registry asks this for define and
    // whenDefined alike.
    if (!CustomElementUtility[ENGINE]) {
      const valid = CustomElementUtility.isValidCustomElementName;
      CustomElementUtility.isValidCustomElementName = (name) =>
        globalThis[ENGINE]?.native.reservedElementName(String(name)) ?? valid(name);
      CustomElementUtility[ENGINE] = true;
    }
    setWebSocketNatives(native);
    setZlibNatives(native);
    window.WebSocket = pageWebSocketClass(window);
    installMediaDevices(window, native);
    installAppBadge(window, native);
    installSpelling(window, native);
    installMediaAudio(window, native);
    this.hidNotice = installHid(window, native);
    this.serialNotice = installSerial(window, native);
    this.usbNotice = installUsb(window, native);
    installBluetooth(window, native);
    installFrontEndHost(window, native);
    installWebUIHost(window, native);
    this.installOnGlobal(window);
    globalThis[ENGINE] = this;
    this.scroller = new Scroller(window);
    this.editor = new Editor(window, this.scroller);
    this.pointer = new PointerInput(window, native, this.editor, this.scroller);
    this.autofill = new AutofillFieldWatcher(window, native, this.scroller);
    if (typeof native.selectionChanged === 'function') this.selectionWatch = new SelectionWatch(window, native);

    // Uncaught errors from listeners, timers and the runtime's entries.
    window[PropertySymbol.dispatchError] = (error) => this.reportError(error);

    // The load event waits for the parse and for every child frame.
    const readyState = window[PropertySymbol.readyStateManager];
    this.parseTask = readyState.startTask();
    window.addEventListener('load', () => native.loaded());
  }

  // Cookies are the browser's: document.cookie asks it (for this
  // document's URL; it answers only for the frame's own origin and never
  // with HttpOnly cookies), and the library's own jar is an empty one that
  // keeps nothing, so that no cookie lives in the renderer.
  replaceCookieJar(window) {
    const context = new WindowBrowserContext(window).getBrowserFrame()?.page?.context;
    if (context) context.cookieContainer = EMPTY_COOKIE_JAR;
    if (Document[ENGINE]) return;
    Document[ENGINE] = true;
    Object.defineProperty(Document.prototype, 'cookie', {
      configurable: true,
      enumerable: true,
      get() {
        const engine = this[PropertySymbol.window]?.[ENGINE];
        return engine ? engine.native.getCookie(engine.cookieUrl()) : '';
      },
      set(value) {
        const engine = this[PropertySymbol.window]?.[ENGINE];
        if (engine) engine.native.setCookie(engine.cookieUrl(), String(value));
      },
    });
  }

  // The URL document.cookie speaks for: the document's own, or for an
  // about:blank or about:srcdoc document its creator's origin.
  cookieUrl() {
    const href = this.window.location.href;
    return /^about:(blank|srcdoc)([?#]|$)/i.test(href) ? this.originUrl : href;
  }

  // What the commit told the document: its referrer, the user-agent
  // metadata, its default fonts and what a file: document's script reads.
  applySettings(window) {
    const settings = this.settings;
    window.document[PropertySymbol.referrer] = String(settings.referrer ?? '');
    if (settings.userAgentData) {
      const data = userAgentData(window, settings.userAgentData);
      Object.defineProperty(window.navigator, 'userAgentData', {
        configurable: true, enumerable: true, get: () => data,
      });
    }
    applyDefaultFonts(settings);
    if (String(this.url).startsWith('file:')) {
      const fetch = window.fetch;
      const self = this;
      Object.defineProperty(window, 'fetch', {
        configurable: true, enumerable: true, writable: true,
        value: function fetchChecked(input, init) {
          const target = input && typeof input === 'object' && 'url' in input ? input.url : input;
          if (!self.mayRead(target)) return Promise.reject(new window.TypeError('Failed to fetch'));
          return fetch.call(window, input, init);
        },
      });
    }
  }

  // Own properties and symbols of the window onto the real global, with its
  // self-references made the global; the prototype's accessors forward to
  // the window.
  installOnGlobal(window) {
    const global = globalThis;
    const define = (key, descriptor) => {
      try {
        Object.defineProperty(global, key, descriptor);
      } catch {
        // A non-configurable property of the context stays as it is.
      }
    };
    for (const key of Reflect.ownKeys(window)) {
      // The runtime's ports (those MessageChannel makes and messages
      // carry) are the page's MessagePort, not the library's own class.
      if (key === 'MessagePort' && Object.prototype.hasOwnProperty.call(global, key)) continue;
      // The library names Node.js's stream classes as WritableStream and
      // TransformStream: the page keeps the Streams layer's.
      if (Object.prototype.hasOwnProperty.call(streamGlobals, key)) continue;
      const d = Object.getOwnPropertyDescriptor(window, key);
      if ('value' in d && d.value === window) d.value = global;
      define(key, d);
    }
    for (let proto = Object.getPrototypeOf(window); proto && proto !== Object.prototype; proto = Object.getPrototypeOf(proto)) {
      for (const key of Reflect.ownKeys(proto)) {
        if (key === 'constructor' || Object.prototype.hasOwnProperty.call(global, key)) continue;
        const d = Object.getOwnPropertyDescriptor(proto, key);
        if (d.get || d.set) {
          define(key, {
            configurable: true,
            enumerable: d.enumerable,
            get: d.get ? () => { const v = d.get.call(window); return v === window ? global : v; } : undefined,
            set: d.set ? (v) => d.set.call(window, v) : undefined,
          });
        } else if (typeof d.value === 'function') {
          define(key, { configurable: true, writable: true, enumerable: false, value: d.value.bind(window) });
        }
      }
    }
    for (const key of ['window', 'self', 'globalThis', 'frames']) {
      // All but `window` are replaceable.
      const set = key === 'window' ? undefined : (value) => Object.defineProperty(global, key,
        { configurable: true, enumerable: true, writable: true, value });
      define(key, { configurable: true, enumerable: true, get: () => global, set });
    }
    // A child frame's parent and top are the windows of those frames, each
    // in a context of its own; a main frame is its own parent and top.
    const native = this.native;
    define('parent', { configurable: true, enumerable: true, get: () => native.parentWindow() ?? global });
    define('top', { configurable: true, enumerable: true, get: () => native.topWindow() ?? global });
    // Listeners added on the global run with the global as `this`.
    const wrapped = new WeakMap();
    const wrap = (listener) => {
      if (typeof listener !== 'function') return listener;
      let fn = wrapped.get(listener);
      if (!fn) {
        fn = function (event) { return listener.call(global, event); };
        wrapped.set(listener, fn);
      }
      return fn;
    };
    define('addEventListener', { configurable: true, writable: true, value: (type, listener, options) => {
      if (String(type) === 'beforeunload' && listener) {
        this.beforeUnloadListeners.add(listener);
        this.beforeUnloadChanged();
      }
      if (String(type) === 'storage' && listener) this.storage?.listening();
      return window.addEventListener(type, wrap(listener), options);
    } });
    define('removeEventListener', { configurable: true, writable: true, value: (type, listener, options) => {
      if (String(type) === 'beforeunload' && this.beforeUnloadListeners.delete(listener)) this.beforeUnloadChanged();
      return window.removeEventListener(type, wrapped.get(listener) ?? listener, options);
    } });
    this.installPageHooks(window, define);
    this.installPermissionApis(window, define);
    this.installFrameTiming(define);
    this.installChangeReports(window);
    // The origin's key as the browser committed it: an about:blank or
    // about:srcdoc document has its creator's.
    const keyOf = () => storageKeyOf(this.originUrl, native.standardSchemes ?? []);
    this.storage = installStorage(window, native, define, keyOf);
    this.broadcast = installBroadcastChannel(window, native, define, keyOf);
    this.eventSources = installEventSource(window, native, define, this);
    this.indexedDB = installIndexedDB(window, native, define, keyOf);
    // The document's origin as committed (a tuple origin on the web's and
    // the registered standard schemes, its creator's for about:blank and
    // about:srcdoc, else "null"); replaceable, as on the web.
    let origin = 'null';
    try {
      origin = new URL(this.originUrl).origin;
    } catch {
      // An unparsable origin URL stands for an opaque origin.
    }
    define('origin', { value: origin, writable: true, configurable: true, enumerable: true });
    window[GLOBAL] = global;
    window.document[PropertySymbol.defaultView] = global;
    global[ENGINE] = this;
  }

  // Asks the browser for files for `input` (one request per input at a
  // time); their bytes come from the browser too, for the chosen files
  // only. Then input and change, or cancel.
  openFileChooser(input) {
    this.choosingFiles ??= new WeakSet();
    if (this.choosingFiles.has(input)) return;
    this.choosingFiles.add(input);
    const folder = input.hasAttribute('webkitdirectory');
    const mode = folder ? 2 : input.multiple ? 1 : 0;
    const accept = folder ? [] : String(input.getAttribute('accept') ?? '').split(',')
      .map((type) => type.trim()).filter((type) => type !== '');
    const window = this.window;
    this.native.chooseFiles(mode, '', '', accept, (chosen) => {
      this.choosingFiles.delete(input);
      if (chosen === null) {
        input.dispatchEvent(new window.Event('cancel', { bubbles: true }));
        return;
      }
      const files = new FileList();
      for (const [path, shown, type] of chosen) {
        const bytes = this.native.readChosenFile(path);
        if (bytes === null) continue;
        // A folder's files are named by their path below the folder's
        // parent: the last part is the name.
        const name = folder ? shown.slice(shown.lastIndexOf('/') + 1) : shown;
        const file = new window.File([new Uint8Array(bytes)], name, { type });
        Object.defineProperty(file, 'webkitRelativePath', { configurable: true, enumerable: true, value: folder ? shown : '' });
        files.push(file);
      }
      input[PropertySymbol.files] = files;
      input.dispatchEvent(new window.Event('input', { bubbles: true, composed: true }));
      input.dispatchEvent(new window.Event('change', { bubbles: true }));
    });
  }

  // What a page asks the browser's permission decision for: notifications,
  // navigator.permissions, geolocation, pointer and keyboard lock. The
  // kinds are numbered as the permission layer numbers them.
  installPermissionApis(window, define) {
    const native = this.native;
    const engine = this;
    const DOMException = window.DOMException;
    const request = (kind) => new Promise((resolve) => native.requestPermission(kind, (granted) => resolve(!!granted)));
    const NOTIFICATIONS = 3;
    const GEOLOCATION = 4;

    // A page's notifications: each is numbered by the frame once it is
    // sent; what became of it comes back by that number.
    const shown = new Map();
    const NOTIFICATION_EVENTS = ['show', 'click', 'close', 'error'];
    engine.notificationEvent = (token, event) => {
      const notification = shown.get(token);
      const type = NOTIFICATION_EVENTS[event];
      if (!notification || !type) return;
      // Every event but show ends it.
      if (type !== 'show') shown.delete(token);
      notification.dispatchEvent(new window.Event(type));
    };
    // A data: URL's bytes, as an image's own are read from it (null when it
    // is malformed).
    const dataUrlBytes = (url) => {
      const comma = url.indexOf(',');
      if (comma < 0) return null;
      const head = url.slice(5, comma);
      const payload = url.slice(comma + 1);
      try {
        const binary = /;base64$/i.test(head) ? window.atob(decodeURIComponent(payload)) : unescape(payload);
        return Uint8Array.from(binary, (c) => c.charCodeAt(0) & 0xff);
      } catch {
        return null;
      }
    };
    const handlers = new WeakMap();
    const text = (value) => (value === undefined ? '' : String(value));

    class Notification extends window.EventTarget {
      #token = 0;
      #closed = false;
      constructor(title, options = undefined) {
        super();
        if (arguments.length === 0) {
          throw new window.TypeError("Failed to construct 'Notification': 1 argument required, but only 0 present.");
        }
        if (options !== undefined && options !== null && typeof options !== 'object' && typeof options !== 'function') {
          throw new window.TypeError("Failed to construct 'Notification': The provided value is not of type 'NotificationOptions'.");
        }
        options ??= {};
        let icon = '';
        if (options.icon !== undefined) {
          try {
            icon = new URL(String(options.icon), window.document.baseURI).href;
          } catch {}
        }
        const fields = {
          title: String(title), body: text(options.body), tag: text(options.tag), icon,
          silent: !!options.silent, requireInteraction: !!options.requireInteraction,
          dir: 'auto', lang: '', badge: '', image: '', renotify: false,
          data: options.data === undefined ? null : options.data, timestamp: Date.now(),
        };
        for (const [key, value] of Object.entries(fields)) {
          Object.defineProperty(this, key, { enumerable: true, value });
        }
        // Shown after the constructor returns, as a browser shows it, with
        // the icon as an image of the page would load it.
        const send = (bytes) => {
          if (this.#closed) return;
          this.#token = native.showNotification(fields.title, fields.body, fields.tag, icon, bytes,
            fields.silent, fields.requireInteraction);
          if (this.#token > 0) {
            shown.set(this.#token, this);
          } else {
            this.#closed = true;
            this.dispatchEvent(new window.Event('error'));
          }
        };
        const inline = icon.startsWith('data:') ? dataUrlBytes(icon) : undefined;
        if (!icon || inline !== undefined) {
          Promise.resolve().then(() => send(inline ?? null));
        } else {
          native.fetch(icon, 'GET', [], null, (result) => {
            const ok = !result.error && result.status >= 200 && result.status < 300;
            send(ok ? result.body : null);
          }, 'no-cors', 'include', window.location.origin);
        }
      }
      close() {
        if (this.#closed) return;
        this.#closed = true;
        // The browser hides it and then tells the page it closed.
        if (this.#token > 0 && shown.has(this.#token)) native.closeNotification(this.#token);
      }
      static get permission() {
        return native.checkPermission(NOTIFICATIONS) ? 'granted' : 'denied';
      }
      static get maxActions() { return 0; }
      static requestPermission(callback) {
        return request(NOTIFICATIONS).then((granted) => {
          const answer = granted ? 'granted' : 'denied';
          if (typeof callback === 'function') callback(answer);
          return answer;
        });
      }
    }
    // onshow, onclick, onclose, onerror: one listener each, replaced as the
    // handler is.
    for (const type of NOTIFICATION_EVENTS) {
      Object.defineProperty(Notification.prototype, `on${type}`, {
        configurable: true, enumerable: true,
        get() { return handlers.get(this)?.[type]?.handler ?? null; },
        set(value) {
          let own = handlers.get(this);
          if (!own) handlers.set(this, own = {});
          if (!own[type]) {
            own[type] = { handler: null };
            const slot = own[type];
            this.addEventListener(type, (event) => {
              if (typeof slot.handler === 'function') slot.handler.call(this, event);
            });
          }
          own[type].handler = typeof value === 'function' || (value && typeof value === 'object') ? value : null;
        },
      });
    }
    define('Notification', { configurable: true, writable: true, value: Notification });

    // No change is ever reported: onchange stays silent.
    class PermissionStatus extends window.EventTarget {
      constructor(name, state) {
        super();
        Object.defineProperty(this, 'name', { enumerable: true, value: name });
        Object.defineProperty(this, 'state', { enumerable: true, value: state });
        this.onchange = null;
      }
    }
    const queryKinds = {
      geolocation: GEOLOCATION, notifications: NOTIFICATIONS, push: NOTIFICATIONS,
      midi: 6, camera: 9, microphone: 8, 'persistent-storage': 7,
      'clipboard-read': 14, 'clipboard-write': 22, 'idle-detection': 17,
      'window-management': 27, 'local-fonts': 28,
    };
    const permissions = {
      query(descriptor) {
        const name = descriptor && typeof descriptor === 'object' ? String(descriptor.name) : undefined;
        if (!name || !Object.prototype.hasOwnProperty.call(queryKinds, name)) {
          return Promise.reject(new window.TypeError(
            `Failed to execute 'query' on 'Permissions': The provided value '${name}' is not a valid enum value of type PermissionName.`));
        }
        let kind = queryKinds[name];
        if (name === 'midi' && descriptor.sysex) kind = 1;
        const state = native.checkPermission(kind) ? 'granted' : 'denied';
        return Promise.resolve(new PermissionStatus(name, state));
      },
    };
    const navigator = window.navigator;
    const own = (name, value) => Object.defineProperty(navigator, name, { configurable: true, enumerable: true, get: () => value });
    own('permissions', permissions);

    // Location: the decision is real, but nothing provides a position, so a
    // granted request ends in POSITION_UNAVAILABLE.
    const positionError = (code, message) => Object.freeze({
      code, message, PERMISSION_DENIED: 1, POSITION_UNAVAILABLE: 2, TIMEOUT: 3,
    });
    let watches = 0;
    const locate = (success, error) => {
      if (typeof success !== 'function') {
        throw new window.TypeError("Failed to execute 'getCurrentPosition' on 'Geolocation': parameter 1 is not of type 'Function'.");
      }
      request(GEOLOCATION).then((granted) => {
        if (typeof error !== 'function') return;
        error(granted ? positionError(2, 'Position unavailable.') : positionError(1, 'User denied Geolocation'));
      });
    };
    own('geolocation', {
      getCurrentPosition(success, error) { locate(success, error); },
      watchPosition(success, error) { locate(success, error); return ++watches; },
      clearWatch() {},
    });

    // Keyboard lock: the browser's to grant.
    own('keyboard', {
      lock() {
        return new Promise((resolve, reject) => native.keyboardLock(false, (allowed) => {
          if (allowed) resolve(); else reject(new DOMException('Keyboard lock was not granted.', 'NotAllowedError'));
        }));
      },
      unlock() {},
    });

    // Pointer lock: pointerlockchange when granted, pointerlockerror when not.
    const document = window.document;
    let locked = null;
    Object.defineProperty(document, 'pointerLockElement', { configurable: true, get: () => (locked && locked.isConnected ? locked : null) });
    Object.defineProperty(document, 'exitPointerLock', { configurable: true, writable: true, value: () => {
      if (!locked) return;
      locked = null;
      document.dispatchEvent(new window.Event('pointerlockchange', { bubbles: true }));
    } });
    engine.pointerLockRequest = (element) => new Promise((resolve, reject) => {
      native.pointerLock(false, (result) => {
        if (result === 0 && element.isConnected) {
          locked = element;
          document.dispatchEvent(new window.Event('pointerlockchange', { bubbles: true }));
          resolve();
          return;
        }
        document.dispatchEvent(new window.Event('pointerlockerror', { bubbles: true }));
        reject(new DOMException('The pointer lock was refused.', 'NotAllowedError'));
      });
    });
  }

  // requestAnimationFrame and requestIdleCallback, on the document's own
  // clock (replacing the library's, which runs callbacks back to back).
  installFrameTiming(define) {
    const performance = globalThis.performance;
    const now = performance.now.bind(performance);
    const clock = new FrameClock({ rate: this.refreshRate, visible: this.visible, now,
      report: (error) => this.reportError(error) });
    this.clock = clock;
    const method = (name, fn) => define(name, { configurable: true, writable: true, enumerable: true, value: fn });
    method('requestAnimationFrame', function requestAnimationFrame(callback) { return clock.requestFrame(callback); });
    method('cancelAnimationFrame', function cancelAnimationFrame(handle) { clock.cancelFrame(handle); });
    method('requestIdleCallback', function requestIdleCallback(callback, options) {
      return clock.requestIdle(callback, options);
    });
    method('cancelIdleCallback', function cancelIdleCallback(handle) { clock.cancelIdle(handle); });
    define('IdleDeadline', { configurable: true, writable: true, enumerable: false, value: IdleDeadline });
  }

  // Tells the browser the document's picture is due again: its tree
  // changed, or animation-frame callbacks ran. One report per turn however
  // much changed.
  installChangeReports(window) {
    const native = this.native;
    if (typeof native.documentChanged !== 'function') return;
    let pending = false;
    const report = () => {
      if (pending) return;
      pending = true;
      queueMicrotask(() => {
        pending = false;
        native.documentChanged();
      });
    };
    this.clock.afterFrame = report;
    try {
      new window.MutationObserver(report).observe(window.document, {
        subtree: true, childList: true, attributes: true, characterData: true,
      });
    } catch {
      // A document without an observer still reports its frames.
    }
  }

  setRefreshRate(rate) {
    this.refreshRate = rate;
    this.clock?.setRate(rate);
  }

  // Dialogs, new windows and the page's state: the browser's.
  installPageHooks(window, define) {
    const native = this.native;
    const text = (value) => (value === undefined ? '' : String(value));
    const method = (name, fn) => define(name, { configurable: true, writable: true, enumerable: true, value: fn });
    method('alert', function alert(message) { native.dialog(0, text(message), ''); });
    method('confirm', function confirm(message) { return native.dialog(1, text(message), '') !== null; });
    method('prompt', function prompt(message, defaultText) {
      return native.dialog(2, text(message), text(defaultText));
    });
    method('open', function open(url, target, features) {
      const given = url === undefined || url === null ? '' : String(url);
      const href = given === '' ? '' : new URL(given, window.document.baseURI).href;
      return native.openWindow(href, target === undefined || target === null ? '' : String(target), text(features));
    });
    method('close', function close() { native.closeWindow(); });
    // No print dialog: the browser answers as a cancelled one, between the
    // two print events.
    method('print', function print() {
      window.dispatchEvent(new window.Event('beforeprint'));
      native.scriptedPrint();
      window.dispatchEvent(new window.Event('afterprint'));
    });
    // The opener's window while its frame lives, else null. Setting null
    // cuts the link for good; any other value just replaces the property.
    define('opener', {
      configurable: true,
      enumerable: true,
      get: () => native.openerWindow() ?? null,
      set: (value) => {
        if (value === null) {
          native.disownOpener();
          return;
        }
        Object.defineProperty(globalThis, 'opener', { configurable: true, enumerable: true, writable: true, value });
      },
    });
    define('onbeforeunload', {
      configurable: true,
      enumerable: true,
      get: () => this.onbeforeunload,
      set: (value) => {
        this.onbeforeunload = typeof value === 'function' ? value : null;
        this.beforeUnloadChanged();
      },
    });
    const document = window.document;
    const own = (name, get) => Object.defineProperty(document, name, { configurable: true, get });
    Object.defineProperty(document, 'hasFocus', { configurable: true, writable: true, value: () => this.focused });
    own('visibilityState', () => (this.visible ? 'visible' : 'hidden'));
    own('hidden', () => !this.visible);
    own('fullscreenElement', () => {
      if (!this.fullscreen) return null;
      const target = this.fullscreenTarget;
      return target && target.isConnected ? target : document.documentElement;
    });
    own('fullscreenEnabled', () => true);
    Object.defineProperty(document, 'exitFullscreen', { configurable: true, writable: true, value: () => {
      if (this.fullscreen || this.fullscreenTarget) native.fullscreen(false);
      return Promise.resolve();
    } });
  }

  beforeUnloadChanged() {
    const present = this.beforeUnloadListeners.size > 0 || this.onbeforeunload !== null;
    if (present === this.hadBeforeUnload) return;
    this.hadBeforeUnload = present;
    this.native.beforeUnloadHandlers(present);
  }

  // The before-unload handlers: false when one cancelled (preventDefault, a
  // return value set, or the property handler returned a value).
  beforeUnload() {
    const window = this.window;
    const event = new window.Event('beforeunload', { cancelable: true });
    let returnValue = '';
    Object.defineProperty(event, 'returnValue', {
      configurable: true,
      get: () => returnValue,
      set: (value) => { returnValue = String(value); },
    });
    window.dispatchEvent(event);
    if (this.onbeforeunload) {
      try {
        const result = this.onbeforeunload.call(globalThis, event);
        if (result !== undefined && result !== null) returnValue = String(result);
      } catch (error) {
        this.reportError(error);
      }
    }
    return !(event.defaultPrevented || returnValue !== '');
  }

  unload() {
    this.window.dispatchEvent(new this.window.Event('pagehide'));
    this.window.dispatchEvent(new this.window.Event('unload'));
  }

  setFocused(focused) {
    if (this.focused === focused) return;
    this.focused = focused;
    this.window.dispatchEvent(new this.window.Event(focused ? 'focus' : 'blur'));
  }

  setVisible(visible) {
    if (this.visible === visible) return;
    this.visible = visible;
    this.clock?.setVisible(visible);
    this.window.document.dispatchEvent(new this.window.Event('visibilitychange', { bubbles: true }));
  }

  setFullscreen(fullscreen) {
    if (this.fullscreen === fullscreen) return;
    const target = this.window.document.fullscreenElement;
    this.fullscreen = fullscreen;
    const changed = fullscreen ? this.window.document.fullscreenElement : target;
    if (!fullscreen) this.fullscreenTarget = null;
    (changed ?? this.window.document).dispatchEvent(new this.window.Event('fullscreenchange', { bubbles: true }));
  }

  // The page view's size and its display's, from the browser: the
  // viewport (innerWidth, innerHeight, devicePixelRatio) and the screen. A
  // later change of the view's size or scale fires resize at the window;
  // the first is what the document starts with.
  setViewGeometry(width, height, screenWidth, screenHeight, availWidth, availHeight, scale) {
    const page = new WindowBrowserContext(this.window).getBrowserFrame()?.page;
    if (!page) return;
    // The screen first: resize listeners read it too.
    Object.assign(this.window.screen, { width: screenWidth, height: screenHeight, availWidth, availHeight });
    const viewport = { width, height, devicePixelRatio: scale };
    if (this.viewportTold) page.setViewport(viewport);
    else Object.assign(page.viewport, viewport);
    this.viewportTold = true;
  }

  // The find of the document now shown (a new document gets its own).
  finder() {
    const document = this.window.document;
    if (!this.pageFinder || this.pageFinder.document !== document) this.pageFinder = new PageFinder(document);
    return this.pageFinder;
  }

  // A key from the browser, at the focused element; true when prevented.
  // A key down nobody prevented does what the key does in an editor
  // (Backspace, Delete, the arrows, Enter, Tab); a character nobody
  // prevented is typed into the focused field.
  key(type, modifiers, keyCode, text) {
    const document = this.window.document;
    const target = document.activeElement ?? document.body ?? document.documentElement ?? document;
    const name = type === 9 ? 'keyup' : type === 10 ? 'keypress' : 'keydown';
    const event = new this.window.KeyboardEvent(name, {
      bubbles: true,
      cancelable: true,
      key: KEY_NAMES[keyCode] ?? (text || (keyCode >= 32 && keyCode < 127 ? String.fromCharCode(keyCode) : 'Unidentified')),
      keyCode,
      which: keyCode,
      shiftKey: !!(modifiers & 1),
      ctrlKey: !!(modifiers & 2),
      altKey: !!(modifiers & 4),
      metaKey: !!(modifiers & 8),
    });
    target.dispatchEvent(event);
    if (event.defaultPrevented) return true;
    if ((type === 7 || type === 8) && !(modifiers & (2 | 4 | 8))) this.editor?.keyDefault(keyCode, modifiers);
    if (type === 10 && !(modifiers & (2 | 4 | 8))) this.editor?.typed(text);
    return false;
  }

  // What saving the page takes along: images, style sheets and scripts,
  // resolved against the document's base, each once, in document order.
  pageResources() {
    const urls = [];
    for (const { url } of this.saveReferences()) if (!urls.includes(url)) urls.push(url);
    return urls;
  }

  // The elements and attributes that name a saved resource.
  saveReferences() {
    const document = this.window.document;
    const found = [];
    for (const element of document.querySelectorAll('img[src], script[src], link[href]')) {
      const name = element.localName === 'link' ? 'href' : 'src';
      if (name === 'href' && !/(^|\s)stylesheet(\s|$)/i.test(element.getAttribute('rel') ?? '')) continue;
      let url;
      try {
        url = new this.window.URL(element.getAttribute(name), document.baseURI).href;
      } catch {
        continue;
      }
      found.push({ element, name, url });
    }
    return found;
  }

  // The DOM as markup, with the references of `replacements` (URL ->
  // relative path) rewritten. Written out by hand so that nothing of the
  // live document changes (setting an image's source would load it).
  serializePage(replacements) {
    const document = this.window.document;
    const rewrite = new Map();
    for (const { element, name, url } of this.saveReferences()) {
      if (Object.hasOwn(replacements, url)) rewrite.set(element, [name, replacements[url]]);
    }
    const voids = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta',
      'param', 'source', 'track', 'wbr']);
    const raw = new Set(['script', 'style', 'xmp', 'iframe', 'noembed', 'noframes', 'plaintext']);
    const text = (value) => value.replace(/&/g, '&amp;').replace(/\u00a0/g, '&nbsp;')
      .replace(/</g, '&lt;').replace(/>/g, '&gt;');
    const attribute = (value) => value.replace(/&/g, '&amp;').replace(/\u00a0/g, '&nbsp;').replace(/"/g, '&quot;');
    const out = [];
    const walk = (node, inRaw) => {
      switch (node.nodeType) {
        case 1: {
          const tag = node.localName;
          const replaced = rewrite.get(node);
          out.push('<', tag);
          for (const { name, value } of Array.from(node.attributes)) {
            out.push(' ', name, '="', attribute(replaced && replaced[0] === name ? replaced[1] : value), '"');
          }
          out.push('>');
          if (voids.has(tag)) return;
          const children = tag === 'template' && node.content ? node.content.childNodes : node.childNodes;
          for (const child of Array.from(children)) walk(child, raw.has(tag));
          out.push('</', tag, '>');
          return;
        }
        case 3:
          out.push(inRaw ? node.data : text(node.data));
          return;
        case 8:
          out.push('<!--', node.data, '-->');
          return;
        case 10:
          out.push('<!DOCTYPE ', node.name || 'html', '>');
          return;
        default:
          for (const child of Array.from(node.childNodes ?? [])) walk(child, inRaw);
      }
    };
    for (const child of Array.from(document.childNodes)) walk(child, false);
    return out.join('');
  }

  // The committed body, parsed; scripts run as the parse meets them, in
  // order, the external ones once loaded.
  write(body) {
    this.body = body;
    this.bodyCursor = 0;
    const document = this.window.document;
    document.open();
    document.write(body);
    this.native.documentElementCreated();
    this.headReady = true;
    this.headChanged();
    new this.window.MutationObserver(() => this.headChanged())
      .observe(document, { childList: true, characterData: true, subtree: true });
    this.parsing = false;
    this.pending.push(...this.deferred.splice(0));
    for (const element of this.parsedFrames.splice(0)) if (element.isConnected) this.frameConnected(element);
    this.pump();
  }

  // An import map applies as it is inserted, to the module imports
  // resolved after it. Only inline maps exist: one with a src fails.
  importMapConnected(element) {
    if (element.hasAttribute('src')) {
      Promise.resolve().then(() => element.dispatchEvent(new this.window.Event('error')));
      return;
    }
    const text = element.textContent;
    this.native.importMap(text, this.lineOf(text) + 1);
  }

  // A script waits for the style sheets before it, as its styles may be read.
  sheetConnected(element) {
    if (!/(^|\s)stylesheet(\s|$)/i.test(element.getAttribute('rel') ?? '') || !element.getAttribute('href')) return;
    if (this.sheets.has(element)) return;
    this.sheets.add(element);
    const done = () => {
      if (!this.sheets.delete(element)) return;
      element.removeEventListener('load', done);
      element.removeEventListener('error', done);
      this.pump();
    };
    element.addEventListener('load', done);
    element.addEventListener('error', done);
  }

  // A <link rel=preconnect> tells the browser which origin comes next; the
  // connection may carry credentials unless the link asks for anonymity.
  preconnectConnected(element) {
    if (!/(^|\s)preconnect(\s|$)/i.test(element.getAttribute('rel') ?? '') || !element.getAttribute('href')) return;
    let url;
    try {
      url = new URL(element.getAttribute('href'), this.window.document.baseURI);
    } catch {
      return;
    }
    if (url.protocol !== 'http:' && url.protocol !== 'https:') return;
    const cross = element.getAttribute('crossorigin');
    this.native.preconnect(url.href, cross === null || cross.toLowerCase() === 'use-credentials');
  }

  scriptConnected(element) {
    const type = (element.getAttribute('type') ?? '').trim().toLowerCase();
    if (type === 'importmap') {
      this.importMapConnected(element);
      return;
    }
    if (!JS_TYPES.has(type)) return;
    const entry = { element, module: type === 'module', src: element.getAttribute('src'), source: null, ready: false };
    // A classic script that page script inserts runs as it is inserted (an
    // inline one) or as soon as it arrived (an external one), not in turn.
    const inserted = !this.parsing && !entry.module;
    if (inserted && entry.src === null) {
      entry.url = this.window.location.href;
      entry.source = element.textContent;
      if (entry.source) this.runEntry(entry);
      return;
    }
    if (entry.src !== null) {
      entry.url = new URL(entry.src, this.window.document.baseURI).href;
      entry.task = this.window[PropertySymbol.readyStateManager].startTask();
      this.native.fetchText(entry.url, (error, text) => {
        entry.error = error;
        entry.source = text;
        entry.ready = true;
        if (inserted) this.runEntry(entry);
        else this.pump();
      });
      if (inserted) return;
    } else {
      entry.url = this.window.location.href;
      entry.source = element.textContent;
      entry.ready = true;
      entry.line = this.lineOf(entry.source);
    }
    // Modules and deferred external scripts of the markup wait for the
    // parse's other scripts; among themselves they keep document order.
    if (this.parsing && (entry.module || (entry.src !== null && element.hasAttribute('defer')))) {
      this.deferred.push(entry);
      return;
    }
    this.pending.push(entry);
    if (!this.parsing) this.pump();
  }

  // The line (from 0) of the body where a script of the markup starts, so
  // that its errors name the document's lines; 0 when it is not found.
  lineOf(source) {
    if (!this.parsing || !this.body || !source) return 0;
    const at = this.body.indexOf(source, this.bodyCursor);
    if (at < 0) return 0;
    let line = 0;
    for (let i = this.bodyLineScan ?? 0; i < at; i++) if (this.body.charCodeAt(i) === 10) line++;
    line += this.bodyLines ?? 0;
    this.bodyLineScan = at;
    this.bodyLines = line;
    this.bodyCursor = at + source.length;
    return line;
  }

  // Runs the scripts that are ready, stopping at the first that is not; once
  // the parse is over and none is left, DOMContentLoaded.
  pump() {
    if (this.running) return;
    this.running = true;
    try {
      while (!this.blocked && !this.sheets.size && this.pending.length && this.pending[0].ready) {
        const entry = this.pending.shift();
        this.runEntry(entry);
      }
    } finally {
      this.running = false;
    }
    if (!this.parsing && !this.blocked && !this.pending.length && !this.contentLoaded) {
      this.contentLoaded = true;
      const document = this.window.document;
      document.dispatchEvent(new this.window.Event('DOMContentLoaded', { bubbles: true }));
      this.native.domContentLoaded();
      this.window[PropertySymbol.readyStateManager].endTask(this.parseTask);
    }
  }

  runEntry(entry) {
    const document = this.window.document;
    const done = () => { if (entry.task !== undefined) this.window[PropertySymbol.readyStateManager].endTask(entry.task); };
    if (entry.error) {
      entry.element.dispatchEvent(new this.window.Event('error'));
      done();
      return;
    }
    if (entry.module) {
      // Module scripts run one graph at a time, in document order.
      this.blocked = true;
      const key = entry.src !== null ? entry.url : `${entry.url}#inline-module-${++this.inlineModules}`;
      this.native.runModule(key, entry.url, entry.source, () => {
        this.blocked = false;
        if (entry.src !== null) entry.element.dispatchEvent(new this.window.Event('load'));
        done();
        this.pump();
      }, entry.src === null ? entry.line ?? 0 : 0);
      return;
    }
    document[PropertySymbol.currentScript] = entry.element;
    try {
      this.native.runScript(entry.source, entry.url, entry.line ?? 0);
    } finally {
      document[PropertySymbol.currentScript] = null;
    }
    if (entry.src !== null) entry.element.dispatchEvent(new this.window.Event('load'));
    done();
  }

  compileHandler(element, property, code) {
    let fn;
    try {
      fn = this.native.compileHandler(code, this.window.location.href, property.slice(2));
    } catch (error) {
      this.reportError(error);
      return null;
    }
    const listener = function (event) { return fn.call(element, event); };
    element[PropertySymbol.propertyEventListeners].set(property, listener);
    return listener;
  }

  // An ErrorEvent on the window; true when a listener prevented the
  // console line.
  dispatchErrorEvent(error, info) {
    const message = error instanceof Error || (error && typeof error.message === 'string')
      ? `${error.name ?? 'Error'}: ${error.message}` : String(error);
    const event = new this.window.ErrorEvent('error', {
      message, error, filename: info.source, lineno: info.line, colno: info.column ?? 0, cancelable: true,
    });
    this.window.dispatchEvent(event);
    return event.defaultPrevented;
  }

  reportError(error) {
    const info = this.native.errorLocation(error);
    if (!this.dispatchErrorEvent(error, info)) this.native.uncaught(error, info.line, info.source);
  }

  // 'image' or 'style' when `request` is the load an element's hook is
  // starting (once), else null.
  takeElementLoad(request) {
    const pending = this.elementLoad;
    if (!pending || request.method !== 'GET' || !pending.urls.includes(request.url)) return null;
    this.elementLoad = null;
    return pending.kind;
  }

  // A request of the DOM library (fetch, XMLHttpRequest, style sheets,
  // images) through the frame's loader.
  async load(request) {
    const window = this.window;
    const method = request.method;
    // Taken before anything waits: an element's request starts inside its
    // hook, synchronously.
    const element = this.takeElementLoad(request);
    const body = method === 'GET' || method === 'HEAD' ? null : new Uint8Array(await request.arrayBuffer());
    const headers = [];
    request.headers.forEach((value, key) => headers.push([key, value]));
    // An image or a style sheet is loaded whatever its origin says, as a
    // browser does (an image with the page's credentials); fetch and
    // XMLHttpRequest go in the mode they were made with.
    const result = await new Promise((resolve) => this.native.fetch(request.url, method, headers, body, resolve,
      element ? 'no-cors' : request.mode, element === 'image' ? 'include' : request.credentials,
      window.location.origin));
    if (result.error) throw new window.TypeError(`Failed to fetch: ${result.error}`);
    // A data: URL's bytes are the page's own; a blob: URL answers only its
    // own origin, so what it gave is same-origin.
    const local = /^(data|blob):/i.test(request.url);
    const crossOrigin = !local && new URL(request.url).origin !== window.location.origin;
    if (element === 'image' && crossOrigin) {
      // The image learns its size, never the other origin's bytes: what it
      // keeps is a stand-in of that size.
      const response = new window.Response(imageStandIn(result.body), {
        status: result.status, statusText: result.statusText,
      });
      Object.defineProperty(response, 'url', { value: request.url });
      return response;
    }
    // A page's no-cors read of another origin gets an opaque answer: no
    // status, headers or body reach its script.
    if (!element && request.mode === 'no-cors' && crossOrigin) {
      const opaque = new window.Response(null, { status: 200 });
      Object.defineProperties(opaque, {
        status: { value: 0 }, ok: { value: false }, statusText: { value: '' }, type: { value: 'opaque' },
        url: { value: '' }, headers: { value: new window.Headers() },
      });
      return opaque;
    }
    const response = new window.Response(method === 'HEAD' ? null : result.body, {
      status: result.status, statusText: result.statusText, headers: result.headers,
    });
    Object.defineProperty(response, 'url', { value: request.url });
    return response;
  }

  frameConnected(element) {
    if (this.frames.has(element)) return;
    // Frames of the markup are made once the document element and the head
    // were told, in document order.
    if (this.parsing) {
      this.parsedFrames.push(element);
      return;
    }
    const name = element.getAttribute('name') ?? '';
    // srcdoc wins over src: the frame's document is the attribute's text,
    // of this document's origin.
    const srcdoc = element.localName === 'iframe' ? element.getAttribute('srcdoc') : null;
    const src = element.getAttribute('src');
    const url = src ? new URL(src, this.window.document.baseURI).href : 'about:blank';
    const id = srcdoc !== null ? this.native.createChildFrame(name, 'about:srcdoc', srcdoc)
      : this.native.createChildFrame(name, url);
    if (!id) return;
    this.frames.set(element, { id, task: this.window[PropertySymbol.readyStateManager].startTask() });
  }

  frameDisconnected(element) {
    const frame = this.frames.get(element);
    if (!frame) return;
    this.frames.delete(element);
    this.native.removeChildFrame(frame.id);
    if (frame.task !== null) this.window[PropertySymbol.readyStateManager].endTask(frame.task);
  }

  childWindow(element) {
    const frame = this.frames.get(element);
    return frame ? this.native.childWindow(frame.id) ?? null : null;
  }

  // A message a window of another origin posted to this one.
  message(data, origin, source, ports) {
    const window = this.window;
    window.dispatchEvent(new window.MessageEvent('message', { data, origin, source, ports, lastEventId: '' }));
  }

  childFinished(id) {
    for (const [element, frame] of this.frames) {
      if (frame.id !== id || frame.task === null) continue;
      const task = frame.task;
      frame.task = null;
      element.dispatchEvent(new this.window.Event('load'));
      this.window[PropertySymbol.readyStateManager].endTask(task);
    }
  }

  navigate(options) {
    const base = this.window.location.href;
    const target = new URL(options.url, base);
    const method = (options.method || (options.formData ? 'POST' : 'GET')).toUpperCase();
    const body = options.formData ? encodeForm(options.formData) : '';
    const here = new URL(base);
    if (method === 'GET' && target.hash && target.href.split('#')[0] === here.href.split('#')[0]) {
      if (target.hash === here.hash) return;
      this.window.location[PropertySymbol.setURL](options.frame, target.href);
      this.native.sameDocument(target.href, false);
      this.window.dispatchEvent(new this.window.HashChangeEvent('hashchange', { oldURL: here.href, newURL: target.href }));
      return;
    }
    this.native.navigate(target.href, method, body, !!options.replace || !!this.replacing);
  }

  // The title, icons and theme colour, told when they change.
  headChanged() {
    if (!this.window || !this.headReady) return;
    const document = this.window.document;
    const title = document.title.replace(/[\t\n\f\r ]+/g, ' ').trim();
    if (title !== this.lastTitle && (this.lastTitle !== null || title !== '')) {
      this.lastTitle = title;
      this.native.title(title);
    }
    const icons = [...document.querySelectorAll('link[rel][href]')]
      .filter((link) => /(^|\s)(icon|apple-touch-icon|apple-touch-icon-precomposed)(\s|$)/i.test(link.getAttribute('rel')))
      .map((link) => {
        const rel = link.getAttribute('rel').toLowerCase();
        return [new URL(link.getAttribute('href'), document.baseURI).href,
          rel.includes('precomposed') ? 2 : rel.includes('apple-touch-icon') ? 1 : 0];
      });
    const meta = document.querySelector('meta[name="theme-color" i][content]');
    const theme = meta ? parseColour(meta.getAttribute('content')) : null;
    const head = JSON.stringify([icons, theme]);
    if (head === this.lastHead) return;
    const [oldIcons, oldTheme] = this.lastHead ? JSON.parse(this.lastHead) : [[], null];
    this.lastHead = head;
    if (JSON.stringify(icons) !== JSON.stringify(oldIcons)) this.native.favicons(icons);
    if (theme !== oldTheme) this.native.themeColor(theme);
  }

  shutdown() {
    this.clock?.close();
    this.broadcast?.shutdown();
    this.eventSources?.shutdown();
    try {
      this.window?.happyDOM?.abort();
    } catch {
      // The document is going away either way.
    }
  }
}

// A font family name as a CSS string: what could end the string or the
// declaration is left out.
function cssFamily(name) {
  return `"${String(name).replace(/["\\;{}<>\u0000-\u001f]/g, '')}"`;
}

// The document's default fonts, as the DOM library's built-in element
// styles (one set per context, so per document): the root's family and
// size, and the fixed-width family and size of the monospace elements.
function applyDefaultFonts(settings) {
  const fonts = settings.fonts ?? {};
  const size = (n, fallback) => (Number.isInteger(n) && n > 0 ? n : fallback);
  if (fonts.standard) {
    ElementDefaultCSS.HTML = `display: block;direction: ltr;font-family: ${cssFamily(fonts.standard)};` +
      `font-size: ${size(settings.fontSize, 16)}px;`;
  }
  if (fonts.fixed) {
    const fixed = `font-family: ${cssFamily(fonts.fixed)};font-size: ${size(settings.fixedFontSize, 13)}px;`;
    for (const tag of ['CODE', 'KBD', 'SAMP', 'TT']) ElementDefaultCSS[tag] = fixed;
    ElementDefaultCSS.PRE = `display: block;${fixed}`;
  }
}

// navigator.userAgentData: the low-entropy values as properties, the rest
// through getHighEntropyValues(hints).
function userAgentData(window, data) {
  const brandList = (list) => Object.freeze((list ?? []).map(
    (entry) => Object.freeze({ brand: String(entry.brand), version: String(entry.version) })));
  const brands = brandList(data.brands);
  const fullVersionList = brandList(data.fullVersionList);
  const mobile = !!data.mobile;
  const platform = String(data.platform ?? '');
  const high = {
    architecture: String(data.architecture ?? ''),
    bitness: String(data.bitness ?? ''),
    fullVersionList,
    model: String(data.model ?? ''),
    platformVersion: String(data.platformVersion ?? ''),
    uaFullVersion: String(data.uaFullVersion ?? ''),
    wow64: !!data.wow64,
  };
  const low = () => ({ brands, mobile, platform });
  class NavigatorUAData {
    get brands() { return brands; }
    get mobile() { return mobile; }
    get platform() { return platform; }
    getHighEntropyValues(hints) {
      if (hints === null || hints === undefined || typeof hints[Symbol.iterator] !== 'function') {
        return Promise.reject(new window.TypeError(
          "Failed to execute 'getHighEntropyValues' on 'NavigatorUAData': The provided value cannot be converted to a sequence."));
      }
      const values = low();
      for (const hint of hints) {
        const name = String(hint);
        if (Object.prototype.hasOwnProperty.call(high, name)) values[name] = high[name];
      }
      return Promise.resolve(values);
    }
    toJSON() { return low(); }
  }
  Object.defineProperty(NavigatorUAData.prototype, Symbol.toStringTag, { value: 'NavigatorUAData' });
  return new NavigatorUAData();
}

// The names of the keys an editor acts on, by key code.
const KEY_NAMES = {
  8: 'Backspace', 9: 'Tab', 13: 'Enter', 27: 'Escape', 35: 'End', 36: 'Home', 37: 'ArrowLeft',
  38: 'ArrowUp', 39: 'ArrowRight', 40: 'ArrowDown', 46: 'Delete',
};

let patched = false;

// One engine per document: `native` holds the runtime's functions.
export function start(native, options) {
  if (!patched) {
    patchClasses();
    patched = true;
  }
  const engine = new Engine(native, options);
  engine.start();
  return {
    write: (body) => engine.write(body),
    childFinished: (id) => engine.childFinished(id),
    dispatchError: (error, line, source) => engine.dispatchErrorEvent(error, { line, source }),
    headChanged: () => engine.headChanged(),
    shutdown: () => engine.shutdown(),
    setFocused: (focused) => engine.setFocused(!!focused),
    setVisible: (visible) => engine.setVisible(!!visible),
    setFullscreen: (fullscreen) => engine.setFullscreen(!!fullscreen),
    setViewGeometry: (...values) => engine.setViewGeometry(...values.map(Number)),
    setRefreshRate: (rate) => engine.setRefreshRate(Number(rate)),
    beforeUnload: () => engine.beforeUnload(),
    unload: () => engine.unload(),
    key: (type, modifiers, keyCode, text) =>
      engine.autofill ? engine.autofill.asUser(() => engine.key(type, modifiers, keyCode, text))
        : engine.key(type, modifiers, keyCode, text),
    editCommand: (command, start, end, text) => engine.editor?.command(command, start, end, text),
    mouse: (...values) => (engine.autofill
      ? engine.autofill.asUser(() => engine.pointer?.mouse(...values.map(Number)))
      : engine.pointer?.mouse(...values.map(Number))),
    wheel: (modifiers, x, y, dx, dy, phase, units, synthetic) =>
      engine.pointer?.wheel(modifiers, x, y, dx, dy, phase, units, !!synthetic),
    copyImageAt: (id, x, y) => engine.pointer?.copyImageAt(id, x, y) ?? false,
    message: (data, origin, source, ports) => engine.message(data, origin, source, ports),
    pageResources: () => engine.pageResources(),
    serializePage: (replacements) => engine.serializePage(replacements),
    printRecord: () => printRecord(engine.window),
    notificationEvent: (token, event) => engine.notificationEvent?.(token, event),
    hidNotice: (connected, device) => engine.hidNotice?.(connected, device),
    serialNotice: (connected, port) => engine.serialNotice?.(connected, port),
    usbNotice: (connected, device) => engine.usbNotice?.(connected, device),
    storageChanged: (kind, key, oldValue, newValue, url, reset) =>
      engine.storage?.storageChanged(kind, key, oldValue, newValue, url, reset),
    broadcastMessage: (name, data, failed) => engine.broadcast?.message(name, data, failed),
    indexedDBEvent: (event, id, a, b) => engine.indexedDB?.event(event, id, a, b),
    findMatches: (text, matchCase) => engine.finder().findMatches(text, !!matchCase),
    selectFindMatch: (index) => engine.finder().select(Number(index)),
    stopFinding: (action) => engine.finder().stop(Number(action)),
    spellingMarks: (field, text, marks) => setMarks(engine.window.document, field, text, marks),
    replaceMisspelling: (text) => replaceMisspelling(engine.window, text),
    acceptAutofill: (field, value) => engine.autofill?.accept(Number(field), value) ?? false,
  };
}

// URL.createObjectURL and revokeObjectURL of the document: a blob's bytes go
// to the renderer's table of blob: URLs, under the document's origin (the
// native side decides it), so that fetch, images, scripts, module imports
// and workers of that origin read them, and no other origin does.
function installObjectUrls(native, PageURL) {
  const define = (name, value) => Object.defineProperty(PageURL, name, {
    configurable: true, enumerable: true, writable: true, value,
  });
  define('createObjectURL', function createObjectURL(object) {
    const bytes = object?.[PropertySymbol.buffer];
    if (arguments.length < 1 || !bytes) {
      throw new TypeError("Failed to execute 'createObjectURL' on 'URL': parameter 1 is not a Blob.");
    }
    return native.createObjectURL(new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength),
      String(object.type ?? ''));
  });
  define('revokeObjectURL', function revokeObjectURL(url) {
    if (arguments.length < 1) throw new TypeError("Failed to execute 'revokeObjectURL' on 'URL': 1 argument required.");
    native.revokeObjectURL(String(url));
  });
}
