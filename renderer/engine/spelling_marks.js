// The spelling marks of a document's editable fields: each edit of a text
// field, text area or editable element sends its text to the frame's spell
// checker (native.requestTextCheck), and the misspelled words' places that
// come back are kept for the field, as long as its text is the one that
// was checked. The context menu asks for the word at a point
// (misspellingAt); replaceMisspelling puts another word in its place.
// What it calls was taken before page script ran.
import { PropertySymbol } from 'happy-dom';
import Element from 'happy-dom/lib/nodes/element/Element.js';

const uncurry = Function.prototype.bind.bind(Function.prototype.call);
const slice = uncurry(String.prototype.slice);
const toLowerCase = uncurry(String.prototype.toLowerCase);
const getAttribute = uncurry(Element.prototype.getAttribute);
const weakGet = uncurry(WeakMap.prototype.get);
const weakSet = uncurry(WeakMap.prototype.set);
const mapGet = uncurry(Map.prototype.get);
const mapSet = uncurry(Map.prototype.set);
const mapDelete = uncurry(Map.prototype.delete);
const deref = uncurry(WeakRef.prototype.deref);
const WeakRefClass = WeakRef;
const WeakMapClass = WeakMap;
const MapClass = Map;

const TEXT_INPUTS = Object.assign(Object.create(null), {
  '': true, text: true, search: true, email: true, url: true, tel: true,
});

// Per document: its fields' records and the numbers they are known by.
const documents = new WeakMapClass();

function state(document) {
  let found = weakGet(documents, document);
  if (!found) {
    found = { fields: new WeakMapClass(), byNumber: new MapClass(), next: 1 };
    weakSet(documents, document, found);
  }
  return found;
}

const documentOf = (element) => element?.[PropertySymbol.ownerDocument] ?? null;

// Whether the element is a field whose spelling is checked: a text input or
// text area, or an editable element, and no spellcheck="false" on it or
// above it.
function isField(element) {
  if (!element || element[PropertySymbol.nodeType] !== 1) return false;
  const name = element[PropertySymbol.localName];
  let editable = false;
  if (name === 'textarea') editable = true;
  else if (name === 'input') editable = !!TEXT_INPUTS[toLowerCase(getAttribute(element, 'type') ?? '')];
  else editable = element.isContentEditable === true;
  if (!editable) return false;
  for (let at = element; at && at[PropertySymbol.nodeType] === 1; at = at[PropertySymbol.parentNode]) {
    const value = getAttribute(at, 'spellcheck');
    if (value === null) continue;
    return toLowerCase(value) !== 'false';
  }
  return true;
}

const isValueField = (element) => {
  const name = element[PropertySymbol.localName];
  return name === 'input' || name === 'textarea';
};
const textOf = (element) => String((isValueField(element) ? element.value : element.textContent) ?? '');

function record(element) {
  const own = state(documentOf(element));
  let found = weakGet(own.fields, element);
  if (!found) {
    found = { number: own.next++, sent: null, text: null, marks: [] };
    weakSet(own.fields, element, found);
    mapSet(own.byNumber, found.number, new WeakRefClass(element));
  }
  return found;
}

// An edit of `element`: its text goes to the spell checker.
export function fieldEdited(native, element) {
  if (!isField(element)) return;
  const entry = record(element);
  entry.sent = textOf(element);
  native.requestTextCheck(entry.number, entry.sent);
}

// The spell checker's answer for field `number`: `flat` holds start,
// length, start, length, ... in `text`. An answer for a text the field
// has since left behind is dropped.
export function setMarks(document, number, text, flat) {
  const own = state(document);
  const ref = mapGet(own.byNumber, number);
  const element = ref ? deref(ref) : undefined;
  if (!element) {
    mapDelete(own.byNumber, number);
    return;
  }
  const entry = weakGet(own.fields, element);
  if (!entry || entry.sent !== text) return;
  const marks = [];
  for (let i = 0; i + 1 < flat.length; i += 2) {
    const start = flat[i];
    const end = start + flat[i + 1];
    if (start >= 0 && end > start && end <= text.length) marks[marks.length] = [start, end];
  }
  entry.text = text;
  entry.marks = marks;
}

// The misspelled word of `element` at `offset` (a caret just after it
// counts): {word, start, end}, or null.
export function misspellingAt(element, offset) {
  const document = documentOf(element);
  if (!document || !isField(element)) return null;
  const entry = weakGet(state(document).fields, element);
  if (!entry || entry.text === null) return null;
  const text = textOf(element);
  if (text !== entry.text) return null;
  for (const [start, end] of entry.marks) {
    if (offset >= start && offset <= end) return { word: slice(text, start, end), start, end };
  }
  return null;
}

// The caret's offset in the focused field's text.
function caretOf(document, element) {
  if (isValueField(element)) {
    const at = element.selectionStart;
    return typeof at === 'number' ? at : null;
  }
  const selection = document.getSelection?.();
  if (!selection || selection.rangeCount === 0) return null;
  const focus = selection.focusNode;
  let offset = 0;
  // The text nodes of the element before the focus, in order.
  const walk = (node) => {
    if (node === focus) return true;
    if (node[PropertySymbol.nodeType] === 3) {
      offset += node[PropertySymbol.data].length;
      return false;
    }
    for (const child of node[PropertySymbol.nodeArray] ?? []) if (walk(child)) return true;
    return false;
  };
  if (!walk(element)) return null;
  return offset + (focus[PropertySymbol.nodeType] === 3 ? selection.focusOffset : 0);
}

// The misspelled word at the focused field's caret becomes `text`.
export function replaceMisspelling(window, text) {
  const document = window.document;
  const element = document.activeElement;
  if (!isField(element)) return false;
  const caret = caretOf(document, element);
  if (caret === null) return false;
  const found = misspellingAt(element, caret);
  if (!found) return false;
  text = String(text);
  if (isValueField(element)) {
    const value = textOf(element);
    element.value = slice(value, 0, found.start) + text + slice(value, found.end);
    element.setSelectionRange(found.start + text.length, found.start + text.length);
  } else {
    // In an editable element the word is replaced in the text node that
    // holds it; one that spans nodes stays.
    let offset = 0;
    let done = false;
    const walk = (node) => {
      if (done) return;
      if (node[PropertySymbol.nodeType] === 3) {
        const data = node[PropertySymbol.data];
        if (found.start >= offset && found.end <= offset + data.length) {
          node.data = slice(data, 0, found.start - offset) + text + slice(data, found.end - offset);
          done = true;
        }
        offset += data.length;
        return;
      }
      for (const child of node[PropertySymbol.nodeArray] ?? []) walk(child);
    };
    walk(element);
    if (!done) return false;
  }
  const Input = window.InputEvent ?? window.Event;
  element.dispatchEvent(new Input('input', { bubbles: true, inputType: 'insertReplacementText', data: text }));
  return true;
}

// Every edit of a field of the window's document is checked: a listener
// of the window's capture phase, there before the page's.
export function installSpelling(window, native) {
  window.addEventListener('input', (event) => fieldEdited(native, event.target), true);
}
