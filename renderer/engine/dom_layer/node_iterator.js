// NodeIterator as the DOM standard has it, in place of the library's (a
// tree walker in disguise): a reference node and a pointer beside it, filters
// that skip but never reject a subtree, and the pre-removing steps that move
// the reference off a node about to leave the tree, so that an iterator goes
// on past the node its caller just removed.
import * as PropertySymbol from 'happy-dom/lib/PropertySymbol.js';
import { liveIterators } from './live_iterators.js';

const FILTER_ACCEPT = 1;
const FILTER_SKIP = 3;

const DOMExceptionOf = (node) => node?.[PropertySymbol.window]?.DOMException
  ?? node?.[PropertySymbol.ownerDocument]?.[PropertySymbol.window]?.DOMException ?? Error;

// Iteration order: the node after `node` in tree order within `root`.
function following(node, root) {
  if (node.firstChild) return node.firstChild;
  for (let at = node; at && at !== root; at = at.parentNode) {
    if (at.nextSibling) return at.nextSibling;
  }
  return null;
}

function preceding(node, root) {
  if (node === root) return null;
  let at = node.previousSibling;
  if (!at) return node.parentNode;
  while (at.lastChild) at = at.lastChild;
  return at;
}

const isInclusiveAncestor = (ancestor, node) => {
  for (let at = node; at; at = at.parentNode) if (at === ancestor) return true;
  return false;
};

export default class NodeIterator {
  #root;
  #whatToShow;
  #filter;
  #reference;
  #beforeReference = true;
  #active = false;

  constructor(root, whatToShow = -1, filter = null) {
    this.#root = root;
    this.#whatToShow = whatToShow >>> 0;
    this.#filter = filter ?? null;
    this.#reference = root;
    liveIterators.add(this);
  }

  get root() { return this.#root; }
  get whatToShow() { return this.#whatToShow; }
  get filter() { return this.#filter; }
  get referenceNode() { return this.#reference; }
  get pointerBeforeReferenceNode() { return this.#beforeReference; }

  nextNode() { return this.#traverse(true); }
  previousNode() { return this.#traverse(false); }
  detach() {}

  #accepts(node) {
    if (this.#active) throw new (DOMExceptionOf(node))('The filter is already running.', 'InvalidStateError');
    const bit = 1 << (node[PropertySymbol.nodeType] - 1);
    if (!(this.#whatToShow & bit)) return FILTER_SKIP;
    const filter = this.#filter;
    if (!filter) return FILTER_ACCEPT;
    this.#active = true;
    try {
      const result = typeof filter === 'function' ? filter(node) : filter.acceptNode(node);
      return Number(result);
    } finally {
      this.#active = false;
    }
  }

  #traverse(next) {
    let node = this.#reference;
    let before = this.#beforeReference;
    for (;;) {
      if (next) {
        if (!before) {
          node = following(node, this.#root);
          if (!node) return null;
        } else {
          before = false;
        }
      } else if (before) {
        node = preceding(node, this.#root);
        if (!node) return null;
      } else {
        before = true;
      }
      if (this.#accepts(node) === FILTER_ACCEPT) break;
    }
    this.#reference = node;
    this.#beforeReference = before;
    return node;
  }

  // Called for every node about to be removed from its parent.
  [PropertySymbol.removeChild](removed) {
    const reference = this.#reference;
    // A removal that takes the root along leaves the iterator as it is.
    if (isInclusiveAncestor(removed, this.#root) || !isInclusiveAncestor(removed, reference)) return;
    if (this.#beforeReference) {
      // The next node after the removed subtree that is still in the root.
      let after = null;
      for (let at = removed; at && at !== this.#root; at = at.parentNode) {
        if (at.nextSibling) {
          after = at.nextSibling;
          break;
        }
      }
      if (after) {
        this.#reference = after;
        return;
      }
      this.#beforeReference = false;
    }
    // The last inclusive descendant of the removed node's previous sibling,
    // or its parent.
    let at = removed.previousSibling;
    if (!at) {
      this.#reference = removed.parentNode;
      return;
    }
    while (at.lastChild) at = at.lastChild;
    this.#reference = at;
  }
}
