// The frame's spelling marks: the misspelled word at an offset of an
// editable element's text ({word, start, end}), or null.
export function misspellingAt(element, offset) {
  return null;
}
