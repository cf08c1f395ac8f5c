// Our layer over the pinned DOM library: each entry mends one way in which
// the library answers differently from a browser, applied to its modules as
// the bundler loads them. An entry whose text is no longer in the module
// fails the build, so that a new version of the library is looked at
// before it ships.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const ours = (name) => JSON.stringify(path.join(here, name));
const lib = (file) => new RegExp(`happy-dom/lib/${file.replace(/[./]/g, (c) => `\\${c}`)}$`);

// Pseudo-classes a browser's selector parser knows, with and without an
// argument list. Others are a syntax error, which libraries with selector
// extensions of their own rely on to fall back to their engine.
const PLAIN_PSEUDO_CLASSES = [
  'active', 'any-link', 'autofill', 'checked', 'closed', 'current', 'default', 'defined',
  'disabled', 'empty', 'enabled', 'first-child', 'first-of-type', 'focus', 'focus-visible',
  'focus-within', 'fullscreen', 'future', 'host', 'hover', 'in-range', 'indeterminate', 'invalid',
  'last-child', 'last-of-type', 'link', 'local-link', 'modal', 'muted', 'only-child',
  'only-of-type', 'open', 'optional', 'out-of-range', 'past', 'paused', 'picture-in-picture',
  'placeholder-shown', 'playing', 'popover-open', 'read-only', 'read-write', 'required',
  'root', 'scope', 'seeking', 'stalled', 'target', 'target-within', 'user-invalid', 'user-valid',
  'valid', 'visited', 'volume-locked', 'buffering',
  // Pseudo-elements that may be written with one colon.
  'before', 'after', 'first-line', 'first-letter',
];
const FUNCTIONAL_PSEUDO_CLASSES = [
  'dir', 'has', 'host', 'host-context', 'is', 'lang', 'not', 'nth-child', 'nth-last-child',
  'nth-last-of-type', 'nth-of-type', 'state', 'where', 'current', '-webkit-any',
];

// HTML start tags that end foreign content (SVG, MathML) in the HTML
// standard's tree construction.
const FOREIGN_BREAKOUT = [
  'b', 'big', 'blockquote', 'body', 'br', 'center', 'code', 'dd', 'div', 'dl', 'dt', 'em', 'embed',
  'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'head', 'hr', 'i', 'img', 'li', 'listing', 'menu', 'meta', 'nobr',
  'ol', 'p', 'pre', 'ruby', 's', 'small', 'span', 'strong', 'strike', 'sub', 'sup', 'table', 'tt', 'u',
  'ul', 'var',
];

export const patches = [
  {
    why: 'NodeIterator follows the DOM standard, pre-removing steps included',
    file: lib('tree-walker/NodeIterator.js'),
    contents: `export { default } from ${ours('node_iterator.js')};\n`,
  },
  {
    why: 'a node about to be removed moves the node iterators that stand on it',
    file: lib('nodes/node/Node.js'),
    edits: [
      ["import EventTarget from '../../event/EventTarget.js';",
        `import EventTarget from '../../event/EventTarget.js';\nimport { nodeWillBeRemoved } from ${ours('live_iterators.js')};`],
      [`        const previousSibling = node.previousSibling;
        const nextSibling = node.nextSibling;
        node[PropertySymbol.parentNode] = null;`,
      `        nodeWillBeRemoved(node);
        const previousSibling = node.previousSibling;
        const nextSibling = node.nextSibling;
        node[PropertySymbol.parentNode] = null;`],
    ],
  },
  {
    why: 'an unknown pseudo-class (or one given the wrong form) is a SyntaxError, as an invalid selector is',
    file: lib('query-selector/SelectorParser.js'),
    edits: [
      ["return new this.window.DOMException(`Failed to execute 'querySelectorAll' on '${name}': '${selector}' is not a valid selector.`);",
        "return new this.window.DOMException(`Failed to execute 'querySelectorAll' on '${name}': '${selector}' is not a valid selector.`, 'SyntaxError');"],
      // A style sheet's parse forgives what a query does not: its answers
      // are not kept for queries.
      [`        const cached = this.window[PropertySymbol.querySelectorCache].get(selector);
        if (cached) {`,
      `        if (this.ignoreErrors) {
            return this.getSelectorGroupsUncached(selector);
        }
        const cached = this.window[PropertySymbol.querySelectorCache].get(selector);
        if (cached) {`],
      [`    getPseudo(name, args) {
        const lowerName = name.toLowerCase();
        if (args) {
            args = args.trim();
        }`,
      `    getPseudo(name, args) {
        const lowerName = name.toLowerCase();
        if (args) {
            args = args.trim();
        }
        const known = args === null ? ${JSON.stringify(PLAIN_PSEUDO_CLASSES)} : ${JSON.stringify(FUNCTIONAL_PSEUDO_CLASSES)};
        if (!known.includes(lowerName) && !lowerName.startsWith('-webkit-') && !this.ignoreErrors) {
            throw this.getInvalidSelectorError(':' + name + (args === null ? '' : '(' + args + ')'));
        }`],
    ],
  },
  {
    // What a sanitizer checks an element's namespace against: MathML gets
    // its namespace, HTML, SVG and MathML meet at the integration points
    // the HTML standard names, an HTML tag breaks out of foreign content,
    // and elements of SVG or MathML have none of the HTML content models
    // (an SVG <script> or <style> holds markup, not raw text).
    why: 'the parser puts elements in the namespaces a browser puts them in',
    file: lib('html-parser/HTMLParser.js'),
    edits: [
      [`        // NamespaceURI should be SVG when the tag name is "svg" (even in XML mode).
        if (lowerTagName === 'svg') {
            return this.rootDocument.createElementNS(NamespaceURI.svg, 'svg');
        }
        if (namespaceURI === NamespaceURI.svg) {
            return this.rootDocument.createElementNS(NamespaceURI.svg, SVGElementConfig[lowerTagName]?.localName || tagName);
        }`,
      `        const parentName = this.currentNode[PropertySymbol.localName];
        const isForeign = (node) => node && (node[PropertySymbol.namespaceURI] === NamespaceURI.svg ||
            node[PropertySymbol.namespaceURI] === NamespaceURI.mathML);
        const isHTMLIntegrationPoint = (node) => (node[PropertySymbol.namespaceURI] === NamespaceURI.svg &&
            ['foreignObject', 'desc', 'title'].includes(node[PropertySymbol.localName])) ||
            (node[PropertySymbol.namespaceURI] === NamespaceURI.mathML &&
                node[PropertySymbol.localName] === 'annotation-xml' &&
                ['text/html', 'application/xhtml+xml'].includes(String(node.getAttribute?.('encoding') ?? '').toLowerCase()));
        const isMathMLTextIntegrationPoint = (node) => node[PropertySymbol.namespaceURI] === NamespaceURI.mathML &&
            ['mi', 'mo', 'mn', 'ms', 'mtext'].includes(node[PropertySymbol.localName]);
        let inForeign = isForeign(this.currentNode) && !isHTMLIntegrationPoint(this.currentNode) &&
            !(isMathMLTextIntegrationPoint(this.currentNode) && lowerTagName !== 'mglyph' && lowerTagName !== 'malignmark');
        if (inForeign && namespaceURI === NamespaceURI.mathML && parentName === 'annotation-xml' && lowerTagName === 'svg') {
            return this.rootDocument.createElementNS(NamespaceURI.svg, 'svg');
        }
        if (inForeign && ${JSON.stringify(FOREIGN_BREAKOUT)}.includes(lowerTagName)) {
            // Back to the nearest HTML element or integration point.
            while (this.nodeStack.length && isForeign(this.currentNode) && !isHTMLIntegrationPoint(this.currentNode) &&
                !isMathMLTextIntegrationPoint(this.currentNode)) {
                this.nodeStack.pop();
                this.tagNameStack.pop();
                this.currentNode = this.nodeStack[this.nodeStack.length - 1] || this.rootNode;
            }
            inForeign = false;
        }
        if (inForeign && namespaceURI === NamespaceURI.svg) {
            return this.rootDocument.createElementNS(NamespaceURI.svg, SVGElementConfig[lowerTagName]?.localName || tagName);
        }
        if (inForeign && namespaceURI === NamespaceURI.mathML) {
            return this.rootDocument.createElementNS(NamespaceURI.mathML, lowerTagName);
        }
        if (lowerTagName === 'svg') {
            return this.rootDocument.createElementNS(NamespaceURI.svg, 'svg');
        }
        if (lowerTagName === 'math') {
            return this.rootDocument.createElementNS(NamespaceURI.mathML, 'math');
        }`],
      [`        const tagName = this.nextElement[PropertySymbol.tagName];
        const lowerTagName = tagName.toLowerCase();
        const config = HTMLElementConfig[lowerTagName];`,
      `        const tagName = this.nextElement[PropertySymbol.tagName];
        const lowerTagName = tagName.toLowerCase();
        const config = this.nextElement[PropertySymbol.namespaceURI] === NamespaceURI.html ? HTMLElementConfig[lowerTagName] : undefined;`],
      [`            const parentConfig = parentLowerTagName ? HTMLElementConfig[parentLowerTagName] : null;`,
        `            const parentConfig = parentLowerTagName && this.currentNode[PropertySymbol.namespaceURI] === NamespaceURI.html
                ? HTMLElementConfig[parentLowerTagName] : null;`],
      // An end tag closes the element of its name whatever its namespace
      // (an HTML element's name is kept in upper case, a foreign one's not).
      [`        const index = this.tagNameStack.lastIndexOf(name);`,
        `        const upperName = StringUtility.asciiUpperCase(tagName);
        const foreignName = SVGElementConfig[StringUtility.asciiLowerCase(tagName)]?.localName || StringUtility.asciiLowerCase(tagName);
        let index = -1;
        for (let i = this.tagNameStack.length - 1; i >= 0; i--) {
            const open = this.tagNameStack[i];
            if (open === name || open === upperName || open === foreignName || open === tagName) {
                index = i;
                break;
            }
        }`],
    ],
  },
  {
    why: 'an upgraded custom element hears each observed attribute it has, then connectedCallback',
    file: lib('nodes/html-element/HTMLElement.js'),
    edits: [[
      `        this[PropertySymbol.customElementDefineCallback] = null;
        if (this[PropertySymbol.isConnected]) {`,
      `        this[PropertySymbol.customElementDefineCallback] = null;
        const attributeChanged = definition.lifecycleCallbacks.attributeChangedCallback;
        if (attributeChanged) {
            for (const attribute of Array.from(this.attributes)) {
                if (definition.observedAttributes.has(attribute.name)) {
                    attributeChanged.call(this, attribute.name, null, attribute.value);
                }
            }
        }
        if (this[PropertySymbol.isConnected]) {`,
    ]],
  },
  {
    why: 'resize observers report the sizes the document knows',
    file: lib('resize-observer/ResizeObserver.js'),
    contents: `export { ResizeObserver as default } from ${ours('observers.js')};\n`,
  },
  {
    why: 'intersection observers report what the document knows of the viewport',
    file: lib('intersection-observer/IntersectionObserver.js'),
    contents: `export { IntersectionObserver as default } from ${ours('observers.js')};\n`,
  },
  {
    why: "the window is no Node.js global: Buffer stays the bundle's own",
    file: lib('window/BrowserWindow.js'),
    edits: [['    Buffer = Buffer;\n', '']],
  },
  {
    why: "the global window is no Node.js global: no Buffer, no global",
    file: lib('window/GlobalWindow.js'),
    edits: [['    Buffer = Buffer;\n', ''], ['    global = globalThis;\n', '']],
  },
  {
    why: "modules that name Node.js's Buffer as a global import the bundle's own",
    file: new RegExp(`happy-dom/lib/(${['xml-http-request/XMLHttpRequest', 'nodes/html-canvas-element/HTMLCanvasElement',
      'fetch/utilities/VirtualServerUtility', 'fetch/utilities/SyncFetchScriptBuilder', 'fetch/data-uri/DataURIParser',
      'fetch/SyncFetch', 'fetch/Request', 'fetch/multipart/MultipartReader', 'web-socket/WebSocket',
      'nodes/html-image-element/HTMLImageElement'].join('|')})\\.js$`),
    prepend: "import { Buffer } from 'buffer';\n",
  },
  {
    why: "the image size reader takes the bundle's Buffer too",
    file: /buffer-image-size\/lib\/index\.js$/,
    edits: [["'use strict';\n", "'use strict';\nvar Buffer = require('buffer').Buffer;\n"]],
  },
  {
    // The library's WebSocket keeps its own state and never learns that
    // the server began the closing handshake: it hears our client's
    // 'closing' too (its state is CLOSING then, so the page sees 2 and its
    // close() and send() do nothing).
    why: 'a WebSocket the server began to close reads CLOSING',
    file: lib('web-socket/WebSocket.js'),
    edits: [[
      "this[PropertySymbol.webSocket].on('message', this.#onMessageReceived.bind(this));",
      "this[PropertySymbol.webSocket].on('message', this.#onMessageReceived.bind(this));\n" +
        "        this[PropertySymbol.webSocket].on('closing', () => {\n" +
        '            if (this.#readyState === WebSocketReadyStateEnum.open) this.#readyState = WebSocketReadyStateEnum.closing;\n        });',
    ]],
  },
  {
    // The library looks for setImmediate on the global at each call and
    // falls back to setTimeout (clamped to 4 ms when nested): the
    // bundle's own immediates instead, which pages cannot replace.
    why: "IndexedDB's tasks run as the page's immediates",
    file: /fake-indexeddb\/build\/esm\/lib\/scheduling\.js$/,
    contents: 'export const queueTask = (fn) => { setImmediate(fn); };\n',
  },
  {
    // A record is looked up by its key by walking down the tree; the
    // library walked a key range through nested generators, one per level
    // of the tree, which was most of the time a get took. Keys are unique
    // in object stores and unique indexes: one node per key, a deleted one
    // marked so.
    why: 'an IndexedDB record is found by its key without iterating a range',
    file: /fake-indexeddb\/build\/esm\/lib\/binarySearchTree\.js$/,
    edits: [[
      '  contains(record) {\n',
      `  getUnique(key) {
    let node = this._root;
    while (node) {
      const comparison = cmpKeys(key, node.record.key);
      if (comparison < 0) node = node.left;
      else if (comparison > 0) node = node.right;
      else return node.deleted ? undefined : node.record;
    }
    return undefined;
  }
  contains(record) {\n`,
    ]],
  },
  {
    why: 'an IndexedDB store of unique keys finds a record by its key directly',
    file: /fake-indexeddb\/build\/esm\/lib\/RecordStore\.js$/,
    prepend: 'import valueToKey from "./valueToKey.js";\n',
    edits: [[
      `  get(key) {
    const range = key instanceof FDBKeyRange ? key : FDBKeyRange.only(key);`,
      `  get(key) {
    if (this.keysAreUnique && !(key instanceof FDBKeyRange)) {
      return this.records.getUnique(valueToKey(key));
    }
    const range = key instanceof FDBKeyRange ? key : FDBKeyRange.only(key);`,
    ]],
  },
  {
    // Each request's event visits the database, the transaction and the
    // request; the library made a table, a closure, an error list and a
    // copy of the (mostly empty) listener list at each of the three.
    // Listeners still run in order on a copy of the list, the handler
    // property after them, errors still gathered and thrown together.
    why: "IndexedDB events reach their listeners without allocating per target",
    file: /fake-indexeddb\/build\/esm\/lib\/FakeEventTarget\.js$/,
    edits: [[
      `const invokeEventListeners = (event, obj) => {
  event.currentTarget = obj;
  const errors = [];
  const invoke = callbackOrObject => {
    try {
      const callback = typeof callbackOrObject === "function" ? callbackOrObject : callbackOrObject.handleEvent;
      // @ts-expect-error EventCallback's types are not quite right here
      callback.call(event.currentTarget, event);
    } catch (err) {
      errors.push(err);
    }
  };

  // The callback might cause obj.listeners to mutate as we traverse it.
  // Take a copy of the array so that nothing sneaks in and we don't lose
  // our place.
  for (const listener of obj.listeners.slice()) {
    if (event.type !== listener.type || stopped(event, listener)) {
      continue;
    }
    invoke(listener.callback);
  }
  const typeToProp = {`,
      `const invokeEventListener = (event, callbackOrObject, errors) => {
  try {
    const callback = typeof callbackOrObject === "function" ? callbackOrObject : callbackOrObject.handleEvent;
    callback.call(event.currentTarget, event);
  } catch (err) {
    errors ??= [];
    errors.push(err);
  }
  return errors;
};
const typeToProp = {`,
    ], [
      `    versionchange: "onversionchange"
  };
  const prop = typeToProp[event.type];`,
      `    versionchange: "onversionchange"
};
const invokeEventListeners = (event, obj) => {
  event.currentTarget = obj;
  let errors;
  // The callback might cause obj.listeners to mutate as we traverse it:
  // a copy, so that nothing sneaks in and we don't lose our place.
  if (obj.listeners.length > 0) {
    for (const listener of obj.listeners.slice()) {
      if (event.type !== listener.type || stopped(event, listener)) {
        continue;
      }
      errors = invokeEventListener(event, listener.callback, errors);
    }
  }
  const prop = typeToProp[event.type];`,
    ], [
      `    if (!stopped(event, listener)) {
      invoke(listener.callback);
    }`,
      `    if (!stopped(event, listener)) {
      errors = invokeEventListener(event, listener.callback, errors);
    }`,
    ], [
      '  if (errors.length) {\n',
      '  if (errors) {\n',
    ]],
  },
  {
    // A transaction completes only once the browser has written its
    // changes; when it cannot, the transaction aborts instead.
    why: 'an IndexedDB transaction completes only once its changes are kept',
    file: /fake-indexeddb\/build\/esm\/FDBTransaction\.js$/,
    prepend: `import { hooks as indexedDBHooks } from ${ours('../indexed_db_hooks.js')};\n`,
    edits: [[
      // Requests are taken from the front of the queue without moving the
      // rest (shift() is linear on a long queue: a transaction of n
      // requests took n^2 / 2 moves); the taken ones go in batches. A
      // taken request stays done, which the abort steps skip.
      '  _requests = [];\n',
      '  _requests = [];\n  _taken = 0;\n',
    ], [
      `    while (this._requests.length > 0) {
      const r = this._requests.shift();`,
      `    while (this._requests.length > this._taken) {
      const r = this._requests[this._taken++];
      if (this._taken >= 1024 || this._taken === this._requests.length) {
        this._requests.splice(0, this._taken);
        this._taken = 0;
      }`,
    ], [
      // A transaction starts on a copy that has what other documents
      // committed before; a readwrite one once it has the database's turn
      // for writing in the session (the hook starts it again then).
      '  _start() {\n    this._started = true;',
      '  _start() {\n    if (!this._started && indexedDBHooks.start(this) === false) return;\n    this._started = true;',
    ], [
      `      // Either aborted or committed already
      this._markFinished();`,
      `      // Either aborted or committed already
      if (!this.error && !indexedDBHooks.commit(this)) {
        this._abort("UnknownError");
        return;
      }
      this._markFinished();`,
    ]],
  },
  {
    // Connections are the session's: the browser learns of each one opened
    // and closed, so that other documents' version changes reach it.
    why: 'IndexedDB connections are known to the browser',
    file: /fake-indexeddb\/build\/esm\/FDBDatabase\.js$/,
    prepend: `import { hooks as indexedDBHooks } from ${ours('../indexed_db_hooks.js')};\n`,
    edits: [[
      '    this._rawDatabase.connections.push(this);\n',
      '    this._rawDatabase.connections.push(this);\n    indexedDBHooks.connected(this);\n',
    ]],
  },
  {
    why: 'a closed IndexedDB connection is reported to the browser',
    file: /fake-indexeddb\/build\/esm\/lib\/closeConnection\.js$/,
    prepend: `import { hooks as indexedDBHooks } from ${ours('../indexed_db_hooks.js')};\n`,
    edits: [[
      '    connection._closed = true;\n',
      '    connection._closed = true;\n    indexedDBHooks.closed(connection);\n',
    ]],
  },
  {
    // Connections in other renderers answer a version change through the
    // browser: `blocked` waits for their answers, not only for a task.
    why: 'IndexedDB blocked fires only while another connection stays open',
    file: /fake-indexeddb\/build\/esm\/FDBFactory\.js$/,
    prepend: `import { hooks as indexedDBHooks } from ${ours('../indexed_db_hooks.js')};\n`,
    edits: [[
      `        // Wait for all of the events to be fired. (i.e. queue a task)
        queueTask(() => {`,
      `        // Wait for all of the events to be fired. (i.e. queue a task)
        indexedDBHooks.afterVersionChange(openConnections, () => {`,
    ], [
      `  // Wait for all of the events to be fired.
  // (i.e. queue a task)
  queueTask(() => {`,
      `  // Wait for all of the events to be fired.
  // (i.e. queue a task)
  indexedDBHooks.afterVersionChange(openConnections, () => {`,
    ]],
  },
  {
    why: "a DOMException has the legacy code of its name, and the code constants",
    file: lib('exception/DOMException.js'),
    edits: [
      ["import DOMExceptionNameEnum from './DOMExceptionNameEnum.js';",
        `import DOMExceptionNameEnum from './DOMExceptionNameEnum.js';\nimport { addLegacyCodes } from ${ours('dom_exception_codes.js')};`],
      ['//# sourceMappingURL=DOMException.js.map', 'addLegacyCodes(DOMException);\n'],
    ],
  },
];

// The module's source with the entry's edits made.
export function applyPatch(patch, file, source) {
  if (patch.contents !== undefined) return patch.contents;
  let out = (patch.prepend ?? '') + source;
  for (const [find, replace] of patch.edits ?? []) {
    const at = out.indexOf(find);
    if (at < 0 || out.indexOf(find, at + 1) >= 0) {
      throw new Error(`${file}: the DOM layer's edit (${patch.why}) no longer matches the library`);
    }
    out = out.slice(0, at) + replace + out.slice(at + find.length);
  }
  return out;
}
