// The frame as the printer sees it: its visible text block by block, in
// document order. Headings, paragraphs, list items, preformatted text and
// table rows are blocks of their own; text standing loose between blocks
// becomes a paragraph; an image outside a block gives its alternative
// text; a link outside a block is a block with its target. An element
// asking for a page break before it (break-before: page) marks the next
// block. Hidden elements, scripts, styles and templates print nothing.

const KIND = {
  h1: 1, h2: 2, h3: 3, h4: 4, h5: 5, h6: 6, p: 7, li: 8, pre: 9, tr: 10,
};
const ALT_TEXT = 11;
const LINK = 12;
const PARAGRAPH = KIND.p;
const SILENT = new Set(['script', 'style', 'template', 'noscript', 'head', 'title', 'meta', 'link', 'iframe',
  'select', 'datalist', 'object', 'embed', 'audio', 'video', 'canvas', 'svg']);
const BREAK_VALUES = new Set(['page', 'always', 'left', 'right', 'recto', 'verso']);

function collapse(text) {
  return text.replace(/[ \t\n\r\f]+/g, ' ').trim();
}

export function printRecord(window) {
  const document = window.document;
  const blocks = [];
  let pendingBreak = false;
  let loose = '';

  const styleOf = (element) => {
    try {
      return window.getComputedStyle(element);
    } catch {
      return null;
    }
  };
  // Hidden: the attribute, or a style that shows nothing.
  const hidden = (element, style) => {
    if (element.hasAttribute('hidden')) return true;
    if (!style) return false;
    return style.display === 'none' || style.visibility === 'hidden' || style.visibility === 'collapse';
  };
  const breaksBefore = (style) => !!style &&
    (BREAK_VALUES.has(style.getPropertyValue('break-before')) ||
     BREAK_VALUES.has(style.getPropertyValue('page-break-before')));

  const push = (kind, text, href = '') => {
    if (!text) return;
    blocks.push([kind, text, href, pendingBreak]);
    pendingBreak = false;
  };
  const flushLoose = () => {
    const text = collapse(loose);
    loose = '';
    push(PARAGRAPH, text);
  };

  // The visible text inside a block; `keep` keeps its white space.
  const textOf = (node, keep) => {
    let out = '';
    for (const child of node.childNodes) {
      if (child.nodeType === 3) {
        out += child.data;
      } else if (child.nodeType === 1) {
        const tag = child.localName;
        if (SILENT.has(tag)) continue;
        const style = styleOf(child);
        if (hidden(child, style)) continue;
        if (tag === 'br') out += '\n';
        else if (tag === 'img') out += child.getAttribute('alt') ?? '';
        else out += textOf(child, keep);
      }
    }
    return out;
  };
  const blockText = (element, kind) => {
    if (kind === KIND.pre) return textOf(element, true).replace(/^\n/, '').replace(/\s+$/, '');
    if (kind === KIND.tr) {
      const cells = [];
      for (const cell of element.children) {
        if (cell.localName !== 'td' && cell.localName !== 'th') continue;
        if (hidden(cell, styleOf(cell))) continue;
        cells.push(collapse(textOf(cell, false)));
      }
      return cells.join('\t').trim();
    }
    return textOf(element, false).split('\n').map(collapse).filter((line) => line).join('\n');
  };

  const walk = (node) => {
    for (const child of node.childNodes) {
      if (child.nodeType === 3) {
        loose += child.data;
        continue;
      }
      if (child.nodeType !== 1) continue;
      const tag = child.localName;
      if (SILENT.has(tag)) continue;
      const style = styleOf(child);
      if (hidden(child, style)) continue;
      const kind = KIND[tag];
      const isLink = tag === 'a' && child.hasAttribute('href');
      const startsBlock = kind !== undefined || isLink || tag === 'img' || (style && style.display === 'block');
      if (startsBlock) flushLoose();
      if (breaksBefore(style)) pendingBreak = true;
      if (kind !== undefined) {
        push(kind, blockText(child, kind));
      } else if (isLink) {
        push(LINK, collapse(textOf(child, false)), child.href);
      } else if (tag === 'img') {
        push(ALT_TEXT, collapse(child.getAttribute('alt') ?? ''));
      } else if (tag === 'br') {
        loose += '\n';
      } else {
        walk(child);
        if (startsBlock) flushLoose();
      }
    }
  };
  if (document.body) walk(document.body);
  flushLoose();

  // The document's own page size: the last @page rule's size in its style
  // elements.
  let pageSize = '';
  for (const element of document.querySelectorAll('style')) {
    const rules = String(element.textContent).matchAll(/@page\b[^{]*\{([^}]*)\}/g);
    for (const [, body] of rules) {
      const size = /(?:^|;)\s*size\s*:\s*([^;!]+)/.exec(body);
      if (size) pageSize = size[1].trim();
    }
  }
  return { title: String(document.title ?? ''), url: String(window.location.href), pageSize, blocks };
}
