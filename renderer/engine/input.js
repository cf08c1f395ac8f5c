// Pointer input for a document that is never laid out: where an element
// is comes only from its inline style (an absolute box in pixels, offset
// by its boxed ancestors); a point hits the deepest such box that holds
// it, else the body. Mouse events become the DOM's (down, up, click and
// dblclick by click count, over, out, enter, leave, contextmenu), a wheel
// event a DOM wheel and, unless prevented, a scroll; the cursor follows
// the computed `cursor` of what the pointer is over.
import { isTextField, editingHost } from './editor.js';
import { misspellingAt } from './spelling_marks.js';

const px = (text) => {
  const match = /^(-?\d+(?:\.\d+)?)px$/.exec(String(text ?? '').trim());
  return match ? Number(match[1]) : null;
};

// The platform's cursor types by CSS keyword (45 is a custom image).
const CURSOR_TYPES = {
  default: 0, crosshair: 1, pointer: 2, text: 3, wait: 4, help: 5, 'e-resize': 6, 'n-resize': 7,
  'ne-resize': 8, 'nw-resize': 9, 's-resize': 10, 'se-resize': 11, 'sw-resize': 12, 'w-resize': 13,
  'ns-resize': 14, 'ew-resize': 15, 'nesw-resize': 16, 'nwse-resize': 17, 'col-resize': 18,
  'row-resize': 19, 'all-scroll': 20, move: 29, 'vertical-text': 30, cell: 31, 'context-menu': 32,
  alias: 33, progress: 34, 'no-drop': 35, copy: 36, none: 37, 'not-allowed': 38, 'zoom-in': 39,
  'zoom-out': 40, grab: 41, grabbing: 42,
};
const CUSTOM_CURSOR = 45;

// The platform's form-control types by number.
const FORM_CONTROL_TYPES = [
  'none', 'button-button', 'button-submit', 'button-reset', 'button-popover', 'button-select-list',
  'fieldset', 'input-button', 'input-checkbox', 'input-color', 'input-date', 'input-datetime-local',
  'input-email', 'input-file', 'input-hidden', 'input-image', 'input-month', 'input-number',
  'input-password', 'input-radio', 'input-range', 'input-reset', 'input-search', 'input-submit',
  'input-telephone', 'input-text', 'input-time', 'input-url', 'input-week', 'output', 'select-one',
  'select-multiple', 'text-area',
];

// Context-menu edit flag bits.
const CAN_UNDO = 1 << 0, CAN_REDO = 1 << 1, CAN_CUT = 1 << 2, CAN_COPY = 1 << 3, CAN_PASTE = 1 << 4,
  CAN_DELETE = 1 << 5, CAN_SELECT_ALL = 1 << 6, CAN_EDIT_RICHLY = 1 << 8;

export class Scroller {
  constructor(window) { this.window = window; }
  x() { return this.window.scrollX || 0; }
  y() { return this.window.scrollY || 0; }

  // The element's box in document pixels, or null.
  boxOf(element) {
    let x = 0, y = 0, box = null;
    for (let node = element; node && node.nodeType === 1; node = node.parentNode) {
      const style = node.style;
      if (!style || !/^(absolute|fixed)$/.test(style.position)) continue;
      const left = px(style.left), top = px(style.top), width = px(style.width), height = px(style.height);
      if (left === null || top === null || width === null || height === null) {
        if (node === element) return null;
        continue;
      }
      if (!box) box = { width, height };
      x += left;
      y += top;
    }
    return box ? { x, y, width: box.width, height: box.height } : null;
  }

  // How far the document reaches: its furthest box, or the size its root
  // or body gives itself.
  extent() {
    const document = this.window.document;
    let width = 0, height = 0;
    for (const element of document.querySelectorAll('[style]')) {
      const box = this.boxOf(element);
      if (box) {
        width = Math.max(width, box.x + box.width);
        height = Math.max(height, box.y + box.height);
      }
    }
    for (const element of [document.documentElement, document.body]) {
      width = Math.max(width, px(element?.style?.width) ?? 0);
      height = Math.max(height, px(element?.style?.height) ?? 0);
    }
    return { width, height };
  }

  maxX() { return Math.max(0, this.extent().width - (this.window.innerWidth || 0)); }
  maxY() { return Math.max(0, this.extent().height - (this.window.innerHeight || 0)); }

  // Scrolls to the point (kept inside the document); a move fires scroll.
  scrollTo(x, y) {
    const nx = Math.round(Math.max(0, Math.min(this.maxX(), x)));
    const ny = Math.round(Math.max(0, Math.min(this.maxY(), y)));
    if (nx === this.x() && ny === this.y()) return false;
    this.window.scrollTo(nx, ny);
    this.window.document.dispatchEvent(new this.window.Event('scroll', { bubbles: true }));
    return true;
  }
}

export class PointerInput {
  constructor(window, native, editor, scroller) {
    this.window = window;
    this.native = native;
    this.editor = editor;
    this.scroller = scroller;
    this.hovered = null;
    this.pressed = null;
    this.cursor = null;
  }

  // The deepest boxed element at a point of the view, else the body.
  hitTest(x, y) {
    const document = this.window.document;
    const dx = x + this.scroller.x(), dy = y + this.scroller.y();
    let best = null, bestDepth = -1;
    for (const element of document.querySelectorAll('[style]')) {
      const box = this.scroller.boxOf(element);
      if (!box || dx < box.x || dy < box.y || dx >= box.x + box.width || dy >= box.y + box.height) continue;
      let depth = 0;
      for (let node = element.parentNode; node; node = node.parentNode) depth++;
      if (depth >= bestDepth) {
        best = element;
        bestDepth = depth;
      }
    }
    return best ?? document.body ?? document.documentElement;
  }

  init(type, modifiers, button, detail, x, y, sx, sy, mx, my, extra = {}) {
    return {
      bubbles: true, cancelable: true, composed: true, view: this.window, detail,
      clientX: x, clientY: y, screenX: sx, screenY: sy, movementX: mx, movementY: my,
      button: button < 0 ? 0 : button,
      buttons: ((modifiers >> 6) & 1) | (((modifiers >> 8) & 1) << 1) | (((modifiers >> 7) & 1) << 2),
      shiftKey: !!(modifiers & 1), ctrlKey: !!(modifiers & 2), altKey: !!(modifiers & 4),
      metaKey: !!(modifiers & 8), ...extra,
    };
  }

  fire(target, type, init) {
    if (!target) return true;
    const event = new this.window.MouseEvent(type, init);
    target.dispatchEvent(event);
    return !event.defaultPrevented;
  }

  // One mouse event of the browser (types 0 to 5); a context menu nobody
  // prevented answers its description.
  mouse(type, modifiers, button, clickCount, x, y, sx, sy, mx, my) {
    const base = (extra) => this.init(type, modifiers, button, clickCount, x, y, sx, sy, mx, my, extra);
    if (type === 4) {
      this.hover(null, base());
      return undefined;
    }
    const target = this.hitTest(x, y);
    this.hover(target, base());
    switch (type) {
      case 0: {
        this.pressed = target;
        if (this.fire(target, 'mousedown', base())) this.focusFrom(target);
        return undefined;
      }
      case 1: {
        this.fire(target, 'mouseup', base());
        const pressed = this.pressed;
        this.pressed = null;
        if (button === 2) return this.contextMenu(target, x, y, base());
        if (pressed && (pressed === target || pressed.contains(target) || target.contains(pressed))) {
          const on = pressed.contains(target) ? pressed : target;
          if (button === 0) {
            this.fire(on, 'click', base());
            if (clickCount === 2) this.fire(on, 'dblclick', base());
          } else {
            this.fire(on, 'auxclick', base());
          }
        }
        return undefined;
      }
      case 2:
      case 3:
        this.fire(target, 'mousemove', base());
        return undefined;
      case 5:
        return this.contextMenu(target, x, y, base());
      default:
        return undefined;
    }
  }

  // A mouse down focuses the focusable element it is in (or blurs).
  focusFrom(target) {
    for (let node = target; node && node.nodeType === 1; node = node.parentNode) {
      if (isTextField(node) || /^(input|textarea|select|button)$/.test(node.localName) ||
          (node.localName === 'a' && node.hasAttribute('href')) || node.hasAttribute('tabindex') ||
          editingHost(node) === node) {
        node.focus();
        return;
      }
    }
    this.window.document.activeElement?.blur?.();
  }

  // The pointer moved onto `target` (null: off the view): out and leave
  // where it was, over and enter where it is; then the cursor.
  hover(target, init) {
    const old = this.hovered;
    if (old === target) return this.updateCursor(target);
    const chain = (node) => {
      const list = [];
      for (; node && node.nodeType === 1; node = node.parentNode) list.push(node);
      return list;
    };
    const oldChain = chain(old), newChain = chain(target);
    const plain = { ...init, bubbles: false, cancelable: false };
    if (old && old.isConnected) {
      this.fire(old, 'mouseout', { ...init, relatedTarget: target });
      for (const node of oldChain) if (!newChain.includes(node)) this.fire(node, 'mouseleave', { ...plain, relatedTarget: target });
    }
    this.hovered = target;
    if (target) {
      this.fire(target, 'mouseover', { ...init, relatedTarget: old });
      for (const node of newChain.reverse()) if (!oldChain.includes(node)) this.fire(node, 'mouseenter', { ...plain, relatedTarget: old });
    }
    this.updateCursor(target);
  }

  updateCursor(target) {
    if (!target) return;
    let value = 'auto';
    try {
      value = String(this.window.getComputedStyle(target).cursor || 'auto');
    } catch {}
    const cursor = this.cursorOf(target, value);
    const key = `${cursor.type}:${cursor.url ?? ''}`;
    if (key === this.cursor) return;
    this.cursor = key;
    this.native.cursorChanged?.(cursor.type, cursor.png ?? null, cursor.x ?? 0, cursor.y ?? 0, 1);
  }

  // A CSS cursor value: a data: URL image (a PNG) with its hotspot, else
  // the first keyword the platform has; auto is text over text fields.
  cursorOf(target, value) {
    const image = /url\(\s*(["']?)(data:image\/png;base64,[A-Za-z0-9+/=\s]*)\1\s*\)\s*(\d+)?\s*(\d+)?/i.exec(value);
    if (image) {
      const bytes = decodeBase64(image[2].slice(image[2].indexOf(',') + 1));
      if (bytes) return { type: CUSTOM_CURSOR, png: bytes, url: image[2], x: Number(image[3] ?? 0), y: Number(image[4] ?? 0) };
    }
    for (const word of value.split(/[\s,]+/)) {
      const keyword = word.toLowerCase();
      if (keyword === 'auto') {
        if (target.closest?.('a[href]')) return { type: CURSOR_TYPES.pointer };
        return { type: isTextField(target) || editingHost(target) ? CURSOR_TYPES.text : CURSOR_TYPES.default };
      }
      if (Object.prototype.hasOwnProperty.call(CURSOR_TYPES, keyword)) return { type: CURSOR_TYPES[keyword] };
    }
    return { type: 0 };
  }

  // The contextmenu event; unless prevented, what the menu is about.
  contextMenu(target, x, y, init) {
    if (!this.fire(target, 'contextmenu', init)) return undefined;
    const link = target.closest?.('a[href]') ?? null;
    const media = target.closest?.('img, video, audio, canvas') ?? null;
    const mediaType = !media ? 0 : { img: 1, video: 2, audio: 3, canvas: 4 }[media.localName] ?? 0;
    const field = isTextField(target) ? target : null;
    const host = field ? null : editingHost(target);
    const editable = field ?? host;
    const selectionText = editable ? this.editor.selectedText(editable) : String(this.window.getSelection?.() ?? '');
    let flags = CAN_SELECT_ALL;
    if (selectionText) flags |= CAN_COPY;
    if (editable) {
      const history = this.editor.histories.get(editable);
      if (history?.undo.length) flags |= CAN_UNDO;
      if (history?.redo.length) flags |= CAN_REDO;
      if (selectionText) flags |= CAN_CUT | CAN_DELETE;
      flags |= CAN_PASTE;
      if (host) flags |= CAN_EDIT_RICHLY;
    }
    let misspelled = null;
    if (editable) {
      try {
        misspelled = misspellingAt(editable, this.editor.selection(editable)[0]);
      } catch {}
    }
    const spellcheck = !!editable && String(editable.getAttribute('spellcheck') ?? '').toLowerCase() !== 'false';
    return {
      mediaType,
      linkURL: link ? String(link.href) : '',
      linkText: link ? String(link.textContent ?? '') : '',
      srcURL: mediaType && media.getAttribute('src') ? String(media.src) : '',
      titleText: String(target.getAttribute?.('title') ?? ''),
      altText: mediaType === 1 ? String(media.getAttribute('alt') ?? '') : '',
      hasImageContents: mediaType === 1 && !!media.getAttribute('src'),
      selectionText,
      misspelledWord: misspelled ? String(misspelled.word) : '',
      isEditable: !!editable,
      spellcheckEnabled: spellcheck,
      editFlags: flags,
      formControlType: formControlType(target),
    };
  }

  // A wheel event of the browser: a DOM wheel at the point, then (unless
  // prevented) a scroll by its deltas. The ended phase the browser adds
  // after each one moves nothing and is not the page's.
  wheel(modifiers, x, y, deltaX, deltaY, phase, units, syntheticPhase) {
    if (syntheticPhase && phase === 8 && !deltaX && !deltaY) return;
    const target = this.hitTest(x, y);
    this.hover(target, this.init(2, modifiers, -1, 0, x, y, 0, 0, 0, 0));
    const pages = units === 3;
    // Positive deltas move the content right and down: the view scrolls
    // the other way.
    const dx = -deltaX * (pages ? this.window.innerWidth || 1 : 1);
    const dy = -deltaY * (pages ? this.window.innerHeight || 1 : 1);
    const event = new this.window.WheelEvent('wheel', {
      bubbles: true, cancelable: true, composed: true, view: this.window,
      deltaX: pages ? -deltaX : dx, deltaY: pages ? -deltaY : dy, deltaMode: pages ? 2 : 0,
    });
    const init = this.init(2, modifiers, -1, 0, x, y, 0, 0, 0, 0);
    for (const key of ['clientX', 'clientY', 'screenX', 'screenY', 'shiftKey', 'ctrlKey', 'altKey', 'metaKey', 'buttons'])
      Object.defineProperty(event, key, { value: init[key] });
    target.dispatchEvent(event);
    if (event.defaultPrevented) return;
    this.scroller.scrollTo(this.scroller.x() + dx, this.scroller.y() + dy);
  }

  // The image at a point: started (true) when there is one, its bytes
  // then handed to copiedImage(id, bytes).
  copyImageAt(id, x, y) {
    const target = this.hitTest(x, y);
    const image = target?.closest?.('img');
    const src = image?.getAttribute('src') ? String(image.src) : '';
    if (!src) return false;
    this.native.fetch(src, 'GET', [], null, (result) => {
      const bytes = result && !result.error && result.body ? new Uint8Array(result.body) : null;
      this.native.copiedImage(id, bytes);
    }, 'no-cors', 'include', this.window.location.origin);
    return true;
  }
}

function formControlType(element) {
  const tag = element?.localName;
  let name = 'none';
  if (tag === 'input') {
    const type = String(element.getAttribute('type') ?? 'text').toLowerCase();
    name = `input-${type === 'tel' ? 'telephone' : type}`;
  } else if (tag === 'textarea') name = 'text-area';
  else if (tag === 'select') name = element.multiple ? 'select-multiple' : 'select-one';
  else if (tag === 'button') name = `button-${String(element.getAttribute('type') ?? 'submit').toLowerCase()}`;
  else if (tag === 'fieldset' || tag === 'output') name = tag;
  const index = FORM_CONTROL_TYPES.indexOf(name);
  return index < 0 ? (tag === 'input' ? FORM_CONTROL_TYPES.indexOf('input-text') : 0) : index;
}

function decodeBase64(text) {
  try {
    const binary = atob(text.replace(/\s+/g, ''));
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  } catch {
    return null;
  }
}
