// The document's editor: the browser's editing commands and the default
// actions of editing keys, on the focused text field (its value and
// selection) or editable element (through Selection and Range). Each edit
// fires a cancelable beforeinput and then input, and is kept for undo and
// redo; a value set by script since the editor's last edit clears that
// field's history. Nothing focused: no command does anything (the scroll
// commands act on the document).

// The browser's command numbers.
export const Command = Object.freeze({
  undo: 0, redo: 1, cut: 2, copy: 3, paste: 4, pasteAndMatchStyle: 5, delete: 6, selectAll: 7,
  unselect: 8, centerSelection: 9, scrollToTop: 10, scrollToBottom: 11, adjustSelection: 12,
  replace: 13,
});

const TEXT_INPUT_TYPES = new Set(['text', 'search', 'url', 'tel', 'email', 'password', '']);

// The keys whose key down does something by default: Backspace, Tab,
// Enter, End, Home, the arrows and Delete.
const DEFAULT_KEYS = new Set([8, 9, 13, 35, 36, 37, 38, 39, 40, 46]);

export function isTextField(element) {
  if (!element) return false;
  const tag = element.localName;
  if (tag === 'textarea') return true;
  return tag === 'input' && TEXT_INPUT_TYPES.has(String(element.getAttribute('type') ?? '').toLowerCase());
}

// The editing host an element is in: the nearest element whose
// contenteditable says so, unless a nearer one says false.
export function editingHost(element) {
  for (let node = element; node && node.nodeType === 1; node = node.parentNode) {
    if (!node.hasAttribute('contenteditable')) continue;
    const value = String(node.getAttribute('contenteditable')).toLowerCase();
    return value === 'false' ? null : node;
  }
  return null;
}

export class Editor {
  constructor(window, scroller) {
    this.window = window;
    this.scroller = scroller;
    // Per field or host: { undo: [], redo: [], last } with `last` what the
    // editor left there.
    this.histories = new WeakMap();
  }

  // The focused field or editing host, or null.
  target() {
    const active = this.window.document.activeElement;
    if (!active || active === this.window.document.body) return null;
    if (isTextField(active)) return active.disabled || active.readOnly ? null : active;
    return editingHost(active);
  }

  // One command: the text a cut or copy took, else undefined.
  command(command, start, end, text) {
    switch (command) {
      case Command.scrollToTop: return void this.scroller.scrollTo(this.scroller.x(), 0);
      case Command.scrollToBottom: return void this.scroller.scrollTo(this.scroller.x(), this.scroller.maxY());
      case Command.centerSelection: return void this.centerSelection();
      default: break;
    }
    const target = this.target();
    if (!target) return undefined;
    const field = isTextField(target);
    switch (command) {
      case Command.undo: return void this.undo(target, 'historyUndo');
      case Command.redo: return void this.undo(target, 'historyRedo');
      case Command.copy: return this.selectedText(target);
      case Command.cut: {
        const taken = this.selectedText(target);
        if (!taken) return undefined;
        return this.edit(target, 'deleteByCut', '', null) ? taken : undefined;
      }
      case Command.paste:
      case Command.pasteAndMatchStyle:
        // Both insert plain text: the clipboard's text is all this engine
        // takes from it.
        return void this.edit(target, 'insertFromPaste', String(text), String(text));
      case Command.replace:
        return void this.edit(target, 'insertReplacementText', String(text), String(text));
      case Command.delete: return void this.deleteBackward(target);
      case Command.selectAll:
        if (field) target.setSelectionRange(0, target.value.length);
        else this.selectHost(target, 0, this.hostText(target).length);
        return undefined;
      case Command.unselect: {
        const [, to] = this.selection(target);
        this.select(target, to, to);
        return undefined;
      }
      case Command.adjustSelection: {
        const [from, to] = this.selection(target);
        const length = field ? target.value.length : this.hostText(target).length;
        const clamp = (n) => Math.max(0, Math.min(length, n));
        const a = clamp(from + start);
        const b = clamp(to + end);
        this.select(target, Math.min(a, b), Math.max(a, b));
        return undefined;
      }
      default: return undefined;
    }
  }

  // ---- Keys --------------------------------------------------------------

  // The default action of a key nobody prevented: true when it had one.
  keyDefault(keyCode, modifiers) {
    // Any other key (a letter, say) has nothing to look up.
    if (!DEFAULT_KEYS.has(keyCode)) return false;
    const target = this.target();
    if (keyCode === 9) return this.tab(!!(modifiers & 1));
    if (!target) return false;
    const [from, to] = this.selection(target);
    const length = isTextField(target) ? target.value.length : this.hostText(target).length;
    switch (keyCode) {
      case 8: return this.deleteBackward(target), true;
      case 46:
        if (from === to && to < length) this.select(target, from, to + 1);
        this.edit(target, 'deleteContentForward', '', null);
        return true;
      case 37: this.select(target, from === to ? Math.max(0, from - 1) : from, from === to ? Math.max(0, from - 1) : from); return true;
      case 39: this.select(target, from === to ? Math.min(length, to + 1) : to, from === to ? Math.min(length, to + 1) : to); return true;
      case 38: case 36: this.select(target, 0, 0); return true;
      case 40: case 35: this.select(target, length, length); return true;
      case 13:
        if (target.localName === 'input') return false;
        this.edit(target, isTextField(target) ? 'insertLineBreak' : 'insertParagraph', '\n', null);
        return true;
      default: return false;
    }
  }

  // Characters typed into the focused field.
  typed(text) {
    const target = this.target();
    if (!target || !text || /^[\u0000-\u001f\u007f]$/.test(text)) return false;
    this.edit(target, 'insertText', text, text);
    return true;
  }

  // Tab and Shift+Tab: the next (or previous) focusable element in
  // document order, wrapping round.
  tab(reverse) {
    const document = this.window.document;
    const all = [...document.querySelectorAll(
      'input, textarea, select, button, a[href], [tabindex], [contenteditable]')].filter((element) =>
      !element.disabled && element.getAttribute('tabindex') !== '-1' &&
      (!element.hasAttribute('contenteditable') || editingHost(element) === element));
    if (!all.length) return false;
    const index = all.indexOf(document.activeElement);
    const next = index < 0 ? (reverse ? all.length - 1 : 0) : (index + (reverse ? all.length - 1 : 1)) % all.length;
    all[next].focus();
    return true;
  }

  // ---- Selections --------------------------------------------------------

  hostText(host) { return host.textContent ?? ''; }

  // [start, end] as offsets into the field's value or the host's text.
  selection(target) {
    if (isTextField(target)) return [target.selectionStart ?? 0, target.selectionEnd ?? 0];
    const selection = this.window.getSelection();
    if (!selection || !selection.rangeCount) return [0, 0];
    const range = selection.getRangeAt(0);
    if (!target.contains(range.startContainer) || !target.contains(range.endContainer)) return [0, 0];
    return [this.offsetIn(target, range.startContainer, range.startOffset),
      this.offsetIn(target, range.endContainer, range.endOffset)];
  }

  offsetIn(host, container, offset) {
    if (container.nodeType !== 3) {
      // An offset among children: the text before that child.
      let total = 0;
      for (let i = 0; i < offset && i < container.childNodes.length; i++) total += container.childNodes[i].textContent.length;
      return container === host ? total : this.offsetIn(host, container.parentNode, [...container.parentNode.childNodes].indexOf(container)) + total;
    }
    let total = 0;
    const walker = this.window.document.createTreeWalker(host, 4);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (node === container) return total + offset;
      total += node.data.length;
    }
    return total;
  }

  // The text node and offset at a text offset of the host.
  pointAt(host, offset) {
    const walker = this.window.document.createTreeWalker(host, 4);
    let last = null;
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (offset <= node.data.length) return [node, offset];
      offset -= node.data.length;
      last = node;
    }
    return last ? [last, last.data.length] : [host, host.childNodes.length];
  }

  select(target, from, to) {
    if (isTextField(target)) target.setSelectionRange(from, to);
    else this.selectHost(target, from, to);
  }

  selectHost(host, from, to) {
    const selection = this.window.getSelection();
    if (!selection) return;
    const range = this.window.document.createRange();
    range.setStart(...this.pointAt(host, from));
    range.setEnd(...this.pointAt(host, to));
    selection.removeAllRanges();
    selection.addRange(range);
  }

  selectedText(target) {
    const [from, to] = this.selection(target);
    const text = isTextField(target) ? target.value : this.hostText(target);
    return text.slice(from, to);
  }

  // ---- Edits -------------------------------------------------------------

  snapshot(target) {
    const [from, to] = this.selection(target);
    return { content: isTextField(target) ? target.value : target.innerHTML, from, to };
  }

  restore(target, state) {
    if (isTextField(target)) target.value = state.content;
    else target.innerHTML = state.content;
    this.select(target, state.from, state.to);
  }

  history(target) {
    let history = this.histories.get(target);
    const content = isTextField(target) ? target.value : target.innerHTML;
    // A value set by script since the editor's last edit: what was kept
    // no longer applies.
    if (history && history.last !== content) history = null;
    if (!history) {
      history = { undo: [], redo: [], last: content };
      this.histories.set(target, history);
    }
    return history;
  }

  fire(target, type, inputType, data, cancelable) {
    const event = new this.window.InputEvent(type, { bubbles: true, cancelable, inputType, data });
    target.dispatchEvent(event);
    return !event.defaultPrevented;
  }

  // Replaces the selection with `text`: false when beforeinput was
  // prevented.
  edit(target, inputType, text, data) {
    const history = this.history(target);
    if (!this.fire(target, 'beforeinput', inputType, data, true)) return false;
    const before = this.snapshot(target);
    const [from, to] = this.selection(target);
    if (isTextField(target)) {
      const value = target.value;
      target.value = value.slice(0, from) + text + value.slice(to);
      target.setSelectionRange(from + text.length, from + text.length);
    } else {
      const range = this.window.document.createRange();
      range.setStart(...this.pointAt(target, from));
      range.setEnd(...this.pointAt(target, to));
      range.deleteContents();
      if (text) range.insertNode(this.window.document.createTextNode(text));
      target.normalize();
      this.selectHost(target, from + text.length, from + text.length);
    }
    history.undo.push({ before, after: this.snapshot(target) });
    history.redo.length = 0;
    history.last = this.snapshot(target).content;
    this.fire(target, 'input', inputType, data, false);
    return true;
  }

  deleteBackward(target) {
    const [from, to] = this.selection(target);
    if (from === to) {
      if (from === 0) return;
      this.select(target, from - 1, to);
    }
    this.edit(target, 'deleteContentBackward', '', null);
  }

  // Undo (or redo) of the editor's own edits of the target.
  undo(target, inputType) {
    const history = this.history(target);
    const redo = inputType === 'historyRedo';
    const stack = redo ? history.redo : history.undo;
    if (!stack.length) return;
    if (!this.fire(target, 'beforeinput', inputType, null, true)) return;
    const entry = stack.pop();
    this.restore(target, redo ? entry.after : entry.before);
    (redo ? history.undo : history.redo).push(entry);
    history.last = this.snapshot(target).content;
    this.fire(target, 'input', inputType, null, false);
  }

  // Scrolls the focused element's box (when it has one) to the middle of
  // the view.
  centerSelection() {
    const target = this.window.document.activeElement;
    const box = target && this.scroller.boxOf(target);
    if (!box) return;
    this.scroller.scrollTo(this.scroller.x(), box.y + box.height / 2 - this.window.innerHeight / 2);
  }
}
