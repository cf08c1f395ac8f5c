// Whether the frame's document holds a text selection, and focus moving
// into the document, told to the browser as they change: printing prefers
// the focused frame that holds a selection. The DOM library fires nothing
// when a range's boundaries move or a field's selection changes, so the
// calls that change a selection or the focus are wrapped once on the
// classes, and the engine's own input and editing entries ask for a check
// too. However many calls a turn makes, one check runs at its end (a
// microtask) and the browser hears only a changed state.
import { PropertySymbol } from 'happy-dom';

// The names each prototype has wrapped.
const WRAPPED = new WeakMap();

function firstWrap(prototype, name) {
  let names = WRAPPED.get(prototype);
  if (!names) WRAPPED.set(prototype, (names = new Set()));
  if (names.has(name)) return false;
  names.add(name);
  return true;
}

// The watch of the document now shown in this context (one frame's).
let active = null;
const changed = () => active?.soon();

// The prototype that defines `name` for instances of `Class` (the library's
// window classes derive from shared ones, which hold the members).
export function definer(Class, name) {
  for (let prototype = Class?.prototype; prototype; prototype = Object.getPrototypeOf(prototype)) {
    if (Object.prototype.hasOwnProperty.call(prototype, name)) return prototype;
  }
  return null;
}

function getter(Class, name) {
  return Object.getOwnPropertyDescriptor(definer(Class, name) ?? {}, name)?.get ?? null;
}

// Each method and setter named keeps its own name and behaviour and asks
// for a check after it ran (also when it threw: it may have changed part).
function wrap(Class, methods, setters = []) {
  for (const name of methods) {
    const prototype = definer(Class, name);
    const original = prototype?.[name];
    if (typeof original !== 'function' || !firstWrap(prototype, name)) continue;
    const wrapped = {
      [name](...args) {
        try {
          return original.apply(this, args);
        } finally {
          changed();
        }
      },
    }[name];
    Object.defineProperty(wrapped, 'length', { value: original.length });
    Object.defineProperty(prototype, name, { ...Object.getOwnPropertyDescriptor(prototype, name), value: wrapped });
  }
  for (const name of setters) {
    const prototype = definer(Class, name);
    const descriptor = prototype ? Object.getOwnPropertyDescriptor(prototype, name) : undefined;
    if (!descriptor?.set || !firstWrap(prototype, name)) continue;
    const set = descriptor.set;
    const wrapped = Object.getOwnPropertyDescriptor({ set [name](value) {
      try {
        set.call(this, value);
      } finally {
        changed();
      }
    } }, name).set;
    Object.defineProperty(prototype, name, { ...descriptor, set: wrapped });
  }
}

export class SelectionWatch {
  constructor(window, native) {
    this.window = window;
    this.native = native;
    this.pending = false;
    this.hasSelection = false;
    this.focused = null;
    // Read through the library's own accessors, whatever page script puts
    // on the prototypes later.
    this.activeElement = getter(window.Document, 'activeElement');
    this.rangeCount = getter(window.Selection, 'rangeCount');
    this.isCollapsed = getter(window.Selection, 'isCollapsed');
    this.fieldRanges = new Map([window.HTMLInputElement, window.HTMLTextAreaElement]
      .map((Class) => [Class, [getter(Class, 'selectionStart'), getter(Class, 'selectionEnd')]]));
    wrap(window.Selection, ['addRange', 'removeRange', 'removeAllRanges', 'empty', 'collapse', 'setPosition',
      'collapseToStart', 'collapseToEnd', 'deleteFromDocument', 'extend', 'selectAllChildren', 'setBaseAndExtent',
      'modify']);
    wrap(window.Range, ['setStart', 'setEnd', 'setStartBefore', 'setStartAfter', 'setEndBefore', 'setEndAfter',
      'collapse', 'selectNode', 'selectNodeContents', 'deleteContents', 'extractContents', 'insertNode',
      'surroundContents']);
    for (const Class of [window.HTMLInputElement, window.HTMLTextAreaElement]) {
      wrap(Class, ['select', 'setSelectionRange', 'setRangeText'], ['selectionStart', 'selectionEnd', 'value']);
    }
    wrap(window.HTMLElement, ['focus', 'blur']);
    active = this;
  }

  // A check at the end of this turn.
  soon() {
    if (this.pending) return;
    this.pending = true;
    queueMicrotask(() => {
      this.pending = false;
      this.check();
    });
  }

  check() {
    const document = this.window.document;
    if (!document) return;
    let element = null;
    try {
      element = this.activeElement ? this.activeElement.call(document) : document.activeElement;
    } catch {}
    const own = element && element !== document.body && element !== document.documentElement ? element : null;
    if (own !== this.focused) {
      this.focused = own;
      if (own) this.native.frameFocused();
    }
    const now = this.selected(document, own);
    if (now === this.hasSelection) return;
    this.hasSelection = now;
    this.native.selectionChanged(now);
  }

  // A focused field with a selected range of its text, or the document's
  // selection holding a range that is not collapsed.
  selected(document, focused) {
    try {
      for (const [Class, [start, end]] of this.fieldRanges) {
        if (!focused || !start || !end || !(focused instanceof Class)) continue;
        const from = start.call(focused);
        const to = end.call(focused);
        if (typeof from === 'number' && typeof to === 'number' && to > from) return true;
      }
      const selection = document[PropertySymbol.selection];
      if (!selection || !this.rangeCount || !this.isCollapsed) return false;
      return this.rangeCount.call(selection) > 0 && !this.isCollapsed.call(selection);
    } catch {
      return false;
    }
  }
}
