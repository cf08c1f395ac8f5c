// Resize and intersection observers without layout: the sizes a document
// knows are the viewport's (the root element and the body fill it) and the
// pixel sizes of an element's inline style. Each observer delivers its
// first observation of a target at once (in a task, as a browser does at its
// next rendering step) and a later one whenever such a size changes: the
// window resizes, or a style, a width or a height attribute changes, or
// the target joins or leaves the document.
import * as PropertySymbol from 'happy-dom/lib/PropertySymbol.js';
import IntersectionObserverEntry from 'happy-dom/lib/intersection-observer/IntersectionObserverEntry.js';

// The library's window of a node (the page's global forwards to it).
const windowOf = (node) => node?.[PropertySymbol.window] ?? globalThis;

function pixels(value) {
  const m = /^\s*(\d+(?:\.\d+)?)px\s*$/.exec(String(value ?? ''));
  return m ? Number(m[1]) : null;
}

// [width, height] of what the document knows of `element`'s box.
export function knownSize(element) {
  const window = windowOf(element);
  const style = element.style;
  let width = pixels(style?.width);
  let height = pixels(style?.height);
  const document = element[PropertySymbol.ownerDocument];
  const fills = element.isConnected && (element === document?.documentElement || element === document?.body);
  if (fills) {
    width ??= Number(window.innerWidth) || 0;
    height ??= Number(window.innerHeight) || 0;
  }
  return [width ?? 0, height ?? 0];
}

// The changes that may change a known size, for every observer of a window.
const watchers = new WeakMap();
function watch(window, document, observer) {
  let entry = watchers.get(window);
  if (!entry) {
    entry = { observers: new Set(), pending: false };
    watchers.set(window, entry);
    const changed = () => {
      if (entry.pending) return;
      entry.pending = true;
      window.setTimeout(() => {
        entry.pending = false;
        for (const o of entry.observers) o.check();
      }, 0);
    };
    window.addEventListener('resize', changed);
    new window.MutationObserver(changed).observe(document, {
      subtree: true, childList: true, attributes: true, attributeFilter: ['style', 'width', 'height'],
    });
    entry.changed = changed;
  }
  entry.observers.add(observer);
  entry.changed();
}
function unwatch(window, observer) {
  watchers.get(window)?.observers.delete(observer);
}

function rect(window, x, y, width, height) {
  const Rect = window.DOMRectReadOnly;
  return Rect ? new Rect(x, y, width, height) : { x, y, width, height, top: y, left: x, right: x + width, bottom: y + height };
}

class ResizeObserverEntry {
  constructor(target, width, height) {
    const window = windowOf(target);
    const size = Object.freeze([Object.freeze({ inlineSize: width, blockSize: height })]);
    const dpr = Number(window.devicePixelRatio) || 1;
    const devicePixels = Object.freeze([Object.freeze({ inlineSize: width * dpr, blockSize: height * dpr })]);
    Object.defineProperties(this, {
      target: { enumerable: true, value: target },
      contentRect: { enumerable: true, value: rect(window, 0, 0, width, height) },
      borderBoxSize: { enumerable: true, value: size },
      contentBoxSize: { enumerable: true, value: size },
      devicePixelContentBoxSize: { enumerable: true, value: devicePixels },
    });
  }
}

class Observer {
  #callback;
  #targets = new Map();   // target -> what was last delivered
  #window = null;
  constructor(callback, name) {
    if (typeof callback !== 'function') {
      throw new TypeError(`Failed to construct '${name}': The callback provided as parameter 1 is not a function.`);
    }
    this.#callback = callback;
  }
  get targets() { return this.#targets; }
  observeTarget(target, name, initial) {
    if (!target || typeof target !== 'object' || target[PropertySymbol.nodeType] !== 1) {
      throw new TypeError(`Failed to execute 'observe' on '${name}': parameter 1 is not of type 'Element'.`);
    }
    if (!this.#targets.has(target)) this.#targets.set(target, initial);
    const window = windowOf(target);
    this.#window = window;
    watch(window, target[PropertySymbol.ownerDocument], this);
  }
  unobserveTarget(target) {
    this.#targets.delete(target);
    if (!this.#targets.size && this.#window) unwatch(this.#window, this);
  }
  disconnectAll() {
    this.#targets.clear();
    if (this.#window) unwatch(this.#window, this);
  }
  deliver(entries) {
    if (!entries.length) return;
    try {
      this.#callback.call(this, entries, this);
    } catch (error) {
      const window = this.#window;
      if (window?.[PropertySymbol.dispatchError]) window[PropertySymbol.dispatchError](error);
      else throw error;
    }
  }
}

export class ResizeObserver extends Observer {
  constructor(callback) {
    super(callback, 'ResizeObserver');
  }
  observe(target) { this.observeTarget(target, 'ResizeObserver', null); }
  unobserve(target) { this.unobserveTarget(target); }
  disconnect() { this.disconnectAll(); }
  check() {
    const entries = [];
    for (const [target, last] of this.targets) {
      const [width, height] = knownSize(target);
      if (last && last[0] === width && last[1] === height) continue;
      this.targets.set(target, [width, height]);
      entries.push(new ResizeObserverEntry(target, width, height));
    }
    this.deliver(entries);
  }
}

export class IntersectionObserver extends Observer {
  #root;
  #rootMargin;
  #thresholds;
  constructor(callback, options = {}) {
    super(callback, 'IntersectionObserver');
    options ??= {};
    this.#root = options.root ?? null;
    this.#rootMargin = String(options.rootMargin ?? '0px 0px 0px 0px');
    const thresholds = Array.isArray(options.threshold) ? options.threshold : [options.threshold ?? 0];
    for (const t of thresholds) {
      if (!(Number(t) >= 0 && Number(t) <= 1)) {
        throw new RangeError("Failed to construct 'IntersectionObserver': Threshold values must be numbers between 0 and 1");
      }
    }
    this.#thresholds = Object.freeze(thresholds.map(Number).sort((a, b) => a - b));
  }
  get root() { return this.#root; }
  get rootMargin() { return this.#rootMargin; }
  get thresholds() { return this.#thresholds; }
  observe(target) { this.observeTarget(target, 'IntersectionObserver', null); }
  unobserve(target) { this.unobserveTarget(target); }
  disconnect() { this.disconnectAll(); }
  takeRecords() { return []; }
  check() {
    const entries = [];
    for (const [target, last] of this.targets) {
      const window = windowOf(target);
      const [width, height] = knownSize(target);
      const viewport = [Number(window.innerWidth) || 0, Number(window.innerHeight) || 0];
      // Every box is placed at the viewport's origin: a connected element
      // is in view, a detached one is not.
      const inView = target.isConnected;
      const seenWidth = Math.min(width, viewport[0]);
      const seenHeight = Math.min(height, viewport[1]);
      const area = width * height;
      const ratio = !inView ? 0 : area > 0 ? (seenWidth * seenHeight) / area : 1;
      // The first observation is always delivered; later ones when the
      // target crossed a threshold (or came into view or left it).
      const crossed = this.#thresholds.filter((t) => (t === 0 ? inView : ratio >= t)).length;
      const state = [inView, crossed];
      if (last && last[0] === state[0] && last[1] === state[1]) continue;
      this.targets.set(target, state);
      entries.push(new IntersectionObserverEntry({
        time: window.performance?.now?.() ?? 0,
        rootBounds: this.#root ? rect(window, 0, 0, ...knownSize(this.#root)) : rect(window, 0, 0, ...viewport),
        boundingClientRect: rect(window, 0, 0, width, height),
        intersectionRect: inView ? rect(window, 0, 0, seenWidth, seenHeight) : rect(window, 0, 0, 0, 0),
        isIntersecting: inView,
        intersectionRatio: ratio,
        target,
      }));
    }
    this.deliver(entries);
  }
}
