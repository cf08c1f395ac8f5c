// Find in the page: the document's visible text searched for a string, its
// matches kept, one of them the selection. Everything it calls was taken
// when this module was evaluated, before any page script ran, so a page
// that replaces String.prototype.indexOf, Document.prototype.createRange
// or the like neither sees nor changes what the browser finds.
import { PropertySymbol } from 'happy-dom';
import Element from 'happy-dom/lib/nodes/element/Element.js';
import HTMLElement from 'happy-dom/lib/nodes/html-element/HTMLElement.js';
import Document from 'happy-dom/lib/nodes/document/Document.js';
import Range from 'happy-dom/lib/range/Range.js';
import Selection from 'happy-dom/lib/selection/Selection.js';

const uncurry = Function.prototype.bind.bind(Function.prototype.call);
const indexOf = uncurry(String.prototype.indexOf);
const toLowerCase = uncurry(String.prototype.toLowerCase);
const charCodeAt = uncurry(String.prototype.charCodeAt);
const slice = uncurry(String.prototype.slice);
const join = uncurry(Array.prototype.join);
const push = uncurry(Array.prototype.push);
const exec = uncurry(RegExp.prototype.exec);
const getAttribute = uncurry(Element.prototype.getAttribute);
const hasAttribute = uncurry(Element.prototype.hasAttribute);
const click = uncurry(HTMLElement.prototype.click);
const createRange = uncurry(Document.prototype.createRange);
const getSelection = uncurry(Document.prototype.getSelection);
const setStart = uncurry(Range.prototype.setStart);
const setEnd = uncurry(Range.prototype.setEnd);
const addRange = uncurry(Selection.prototype.addRange);
const removeAllRanges = uncurry(Selection.prototype.removeAllRanges);
const getRangeAt = uncurry(Selection.prototype.getRangeAt);
const rangeCount = uncurry(Object.getOwnPropertyDescriptor(Selection.prototype, 'rangeCount').get);
const fromCharCode = String.fromCharCode;

// Elements whose text is not shown (or not the document's).
const SKIPPED = Object.assign(Object.create(null), {
  head: true, script: true, style: true, template: true, noscript: true, title: true,
  textarea: true, select: true, iframe: true, frame: true, object: true,
});
// Elements that end a line of text: no match runs across them.
const BLOCKS = Object.assign(Object.create(null), {
  address: true, article: true, aside: true, blockquote: true, body: true, br: true, dd: true,
  details: true, dialog: true, div: true, dl: true, dt: true, fieldset: true, figcaption: true,
  figure: true, footer: true, form: true, h1: true, h2: true, h3: true, h4: true, h5: true,
  h6: true, header: true, hr: true, html: true, li: true, main: true, nav: true, ol: true,
  p: true, pre: true, section: true, summary: true, table: true, td: true, th: true, tr: true,
  ul: true,
});
const HIDDEN_STYLE = /(?:^|;)\s*(?:display\s*:\s*none|visibility\s*:\s*(?:hidden|collapse))\s*(?:!important\s*)?(?:;|$)/i;

const hidden = (element) => {
  if (hasAttribute(element, 'hidden')) return true;
  const style = getAttribute(element, 'style');
  return style !== null && exec(HIDDEN_STYLE, style) !== null;
};

// The text in code units the same length as `text`, lower case where that
// keeps each character's length (so offsets stay the text's own).
function fold(text) {
  const lower = toLowerCase(text);
  if (lower.length === text.length) return lower;
  const parts = [];
  for (let i = 0; i < text.length; ++i) {
    let ch = fromCharCode(charCodeAt(text, i));
    const code = charCodeAt(text, i);
    if (code >= 0xd800 && code <= 0xdbff && i + 1 < text.length) {
      ch = slice(text, i, i + 2);
      ++i;
    }
    const folded = toLowerCase(ch);
    push(parts, folded.length === ch.length ? folded : ch);
  }
  return join(parts, '');
}

export class PageFinder {
  constructor(document) {
    this.document = document;
    this.nodes = [];    // the text nodes searched, in tree order
    this.starts = [];   // each one's offset in the searched text
    this.matches = [];  // start, end, start, end, ...
    this.range = null;  // the range the find selected
    this.active = -1;
  }

  // The document's visible text, its text nodes and their offsets.
  collect() {
    const parts = [];
    const nodes = [];
    const starts = [];
    let length = 0;
    const root = this.document[PropertySymbol.nodeArray] ? this.document : null;
    if (!root) return { text: '', nodes, starts };
    // Depth first, without recursion (a deep tree must not overflow).
    const stack = [[root, 0]];
    while (stack.length > 0) {
      const top = stack[stack.length - 1];
      const [node, index] = top;
      const children = node[PropertySymbol.nodeArray];
      if (!children || index >= children.length) {
        stack.length -= 1;
        if (node[PropertySymbol.nodeType] === 1 && BLOCKS[node[PropertySymbol.localName]]) {
          push(parts, '\n');
          length += 1;
        }
        continue;
      }
      top[1] = index + 1;
      const child = children[index];
      const type = child[PropertySymbol.nodeType];
      if (type === 3) {
        const data = child[PropertySymbol.data];
        if (typeof data === 'string' && data.length > 0) {
          push(nodes, child);
          push(starts, length);
          push(parts, data);
          length += data.length;
        }
      } else if (type === 1) {
        const name = child[PropertySymbol.localName];
        if (SKIPPED[name] || hidden(child)) continue;
        if (BLOCKS[name]) {
          push(parts, '\n');
          length += 1;
        }
        stack[stack.length] = [child, 0];
      }
    }
    return { text: join(parts, ''), nodes, starts };
  }

  // Counts (and keeps) the matches of `query`; non-overlapping, in order.
  findMatches(query, matchCase) {
    this.select(-1);
    const { text, nodes, starts } = this.collect();
    this.nodes = nodes;
    this.starts = starts;
    this.matches = [];
    query = String(query);
    if (query.length === 0 || nodes.length === 0) return 0;
    const haystack = matchCase ? text : fold(text);
    const needle = matchCase ? query : fold(query);
    const matches = this.matches;
    const size = needle.length;
    let n = 0;
    for (let at = indexOf(haystack, needle, 0); at >= 0; at = indexOf(haystack, needle, at + size)) {
      matches[n++] = at;
      matches[n++] = at + size;
    }
    return n / 2;
  }

  // The text node and offset at `offset` of the searched text: the node
  // holding it, or the next one's start when it falls between nodes.
  point(offset, end) {
    const starts = this.starts;
    let low = 0;
    let high = starts.length - 1;
    while (low < high) {
      const mid = (low + high + 1) >> 1;
      if (starts[mid] < offset || (!end && starts[mid] === offset)) low = mid;
      else high = mid - 1;
    }
    const node = this.nodes[low];
    const within = offset - starts[low];
    const size = node[PropertySymbol.data].length;
    if (!end && within >= size && low + 1 < this.nodes.length) return [this.nodes[low + 1], 0];
    return [node, within < 0 ? 0 : within > size ? size : within];
  }

  // Match `index` becomes the selection; -1 clears the find's own.
  select(index) {
    const selection = getSelection(this.document);
    if (index < 0 || index * 2 >= this.matches.length) {
      if (this.range && rangeCount(selection) > 0 && getRangeAt(selection, 0) === this.range) {
        removeAllRanges(selection);
      }
      this.range = null;
      this.active = -1;
      return;
    }
    const [startNode, startOffset] = this.point(this.matches[index * 2], false);
    const [endNode, endOffset] = this.point(this.matches[index * 2 + 1], true);
    const range = createRange(this.document);
    setStart(range, startNode, startOffset);
    setEnd(range, endNode, endOffset);
    removeAllRanges(selection);
    addRange(selection, range);
    this.range = range;
    this.active = index;
  }

  // 0: the selection cleared; 1: kept; 2: kept, and the link the active
  // match lies in is clicked.
  stop(action) {
    const active = this.active;
    const node = active >= 0 ? this.point(this.matches[active * 2], false)[0] : null;
    if (action === 0) this.select(-1);
    this.matches = [];
    this.nodes = [];
    this.starts = [];
    this.active = -1;
    if (action !== 2 || !node) return;
    for (let at = node[PropertySymbol.parentNode]; at; at = at[PropertySymbol.parentNode]) {
      if (at[PropertySymbol.nodeType] !== 1) break;
      if (at[PropertySymbol.localName] === 'a' && hasAttribute(at, 'href')) {
        click(at);
        return;
      }
    }
  }
}
