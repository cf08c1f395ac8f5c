// The suggestions of text inputs with a data list: typing in such a field
// (while the user acts), the up and down arrows in it, or a click on it
// when it already has the focus ask the browser to show the list's
// options under the field (native.showAutofillPopup); leaving, scrolling
// or a too long value hide it. While the popup shows, its data list is
// watched: a change of its options shows the new ones (none: the browser
// hides it). The field's direction goes along, so a right-to-left field's
// popup opens towards the left. An accepted row comes back for the field
// it was shown for and fills it only while that field still has the focus.
import { PropertySymbol } from 'happy-dom';

const MAX_TEXT = 1024;
const MAX_COUNT = 512;

const TEXT_INPUTS = Object.assign(Object.create(null), {
  '': true, text: true, search: true, email: true, url: true, tel: true,
});

const cut = (text) => (text.length > MAX_TEXT ? text.slice(0, MAX_TEXT) : text);

// Hebrew, Arabic and the other right-to-left blocks, and the left-to-right
// letters: the first strong character of a `dir=auto` text decides.
const RTL_CHAR = /[\u0590-\u08FF\uFB1D-\uFDFF\uFE70-\uFEFF]/;
const LTR_CHAR = /[A-Za-z\u00C0-\u024F\u0370-\u03FF\u0400-\u04FF]/;
function autoDirectionIsRtl(text) {
  for (const ch of text) {
    if (RTL_CHAR.test(ch)) return true;
    if (LTR_CHAR.test(ch)) return false;
  }
  return false;
}

export class AutofillFieldWatcher {
  constructor(window, native, scroller) {
    this.window = window;
    this.native = native;
    this.scroller = scroller;
    this.activation = 0;
    this.fields = new WeakMap();
    this.byNumber = new Map();
    this.next = 1;
    this.pending = 0;
    this.filled = new WeakSet();
    // The data list of the shown popup and the observer of its options.
    this.watched = null;
    this.listObserver = null;
    const capture = (type, handler) => window.addEventListener(type, handler, true);
    capture('input', (event) => this.changed(event));
    capture('keydown', (event) => {
      if (this.activation && (event.keyCode === 38 || event.keyCode === 40)) {
        this.show(event.target, { emptyValueAllowed: true, caretAtEndOnly: false });
      }
    });
    capture('mousedown', (event) => {
      const target = event.target;
      if (this.activation && target && target === window.document.activeElement) {
        this.show(target, { emptyValueAllowed: true, caretAtEndOnly: false });
      }
    });
    capture('focusin', () => this.hide());
    capture('focusout', () => this.hide());
    // On the window: the document a navigation brings is not the one of
    // now, and the scroll a document fires passes its window.
    capture('scroll', () => this.hide());
  }

  // Runs `fn` as the user's own act (a key or a pointer from the browser).
  asUser(fn) {
    this.activation++;
    try {
      return fn();
    } finally {
      this.activation--;
    }
  }

  changed(event) {
    if (!this.activation && event.inputType !== 'insertFromPaste') return;
    const element = event.target;
    const ticket = ++this.pending;
    // After the page's own input listeners, so that the value they leave counts.
    this.window.setTimeout(() => {
      if (ticket === this.pending) this.show(element, { emptyValueAllowed: false, caretAtEndOnly: true });
    }, 0);
  }

  hide() {
    this.pending++;
    this.unwatch();
    this.native.hideAutofillPopup?.();
  }

  unwatch() {
    this.watched = null;
    this.listObserver?.disconnect();
  }

  // Watches `list`, the data list of the popup now shown for `element`.
  watch(list, element) {
    if (this.watched?.list === list && this.watched.element === element) return;
    this.unwatch();
    if (!list) return;
    if (!this.listObserver) {
      const Observer = this.window.MutationObserver;
      if (!Observer) return;
      this.listObserver = new Observer(() => this.listChanged());
    }
    this.watched = { list, element };
    this.listObserver.observe(list, { childList: true, subtree: true, attributes: true, characterData: true });
  }

  // The options of the shown popup's list changed: show them again while
  // its field has the focus.
  listChanged() {
    const element = this.watched?.element;
    if (!element || element !== this.window.document.activeElement) return;
    this.show(element, { emptyValueAllowed: true, caretAtEndOnly: false });
  }

  // Whether the field's text reads right to left: its computed direction,
  // else the nearest `dir` attribute (`auto`: its value's first strong
  // character).
  isRtl(element, value) {
    try {
      if (String(this.window.getComputedStyle(element).direction).toLowerCase() === 'rtl') return true;
    } catch {
      // No style for it: the attribute decides.
    }
    for (let node = element; node && node.getAttribute; node = node.parentElement) {
      const dir = String(node.getAttribute('dir') ?? '').toLowerCase();
      if (dir === 'rtl') return true;
      if (dir === 'ltr') return false;
      if (dir === 'auto') return autoDirectionIsRtl(node === element ? value : String(node.textContent ?? ''));
    }
    return false;
  }

  numberOf(element) {
    let number = this.fields.get(element);
    if (!number) {
      number = this.next++;
      this.fields.set(element, number);
      this.byNumber.set(number, new WeakRef(element));
    }
    return number;
  }

  show(element, options) {
    if (!element || element[PropertySymbol.localName] !== 'input') return;
    if (element.disabled || element.readOnly) return;
    if (!TEXT_INPUTS[(element.getAttribute('type') ?? '').toLowerCase()]) return;
    const value = String(element.value ?? '');
    if (value.length > MAX_TEXT || (!options.emptyValueAllowed && value === '') ||
        (options.caretAtEndOnly &&
         (element.selectionStart !== element.selectionEnd || element.selectionEnd !== value.length))) {
      this.hide();
      return;
    }
    const values = [], labels = [];
    const listId = element.getAttribute('list');
    const list = listId ? element[PropertySymbol.ownerDocument].getElementById(listId) : null;
    if (list && list[PropertySymbol.localName] === 'datalist') {
      for (const option of list.querySelectorAll('option')) {
        if (values.length === MAX_COUNT) break;
        const optionValue = String(option.getAttribute('value') ?? option.textContent ?? '');
        const label = String(option.getAttribute('label') ?? option.textContent ?? '');
        values.push(cut(optionValue));
        labels.push(label === optionValue ? '' : cut(label));
      }
    }
    const box = this.scroller.boxOf(element);
    const x = box ? box.x - this.scroller.x() : 0, y = box ? box.y - this.scroller.y() : 0;
    this.native.showAutofillPopup?.(this.numberOf(element), x, y, box?.width ?? 0, box?.height ?? 0,
                                    values, labels, this.isRtl(element, value));
    this.watch(list && list[PropertySymbol.localName] === 'datalist' ? list : null, element);
  }

  // The browser's accepted row for field `number`.
  accept(number, value) {
    const element = this.byNumber.get(number)?.deref();
    if (!element || element !== this.window.document.activeElement) return false;
    element.value = String(value);
    this.filled.add(element);
    const Input = this.window.InputEvent ?? this.window.Event;
    element.dispatchEvent(new Input('input', { bubbles: true, inputType: 'insertReplacementText', data: String(value) }));
    return true;
  }
}
