// The node iterators that may still be used, held weakly: a node about to be
// removed moves the reference of each whose reference it holds.
import * as PropertySymbol from 'happy-dom/lib/PropertySymbol.js';

const refs = new Set();
const gone = typeof FinalizationRegistry === 'function' ? new FinalizationRegistry((ref) => refs.delete(ref)) : null;

export const liveIterators = {
  add(iterator) {
    const ref = new WeakRef(iterator);
    refs.add(ref);
    gone?.register(iterator, ref);
  },
};

export function nodeWillBeRemoved(node) {
  if (!refs.size) return;
  for (const ref of refs) {
    const iterator = ref.deref();
    if (!iterator) refs.delete(ref);
    else iterator[PropertySymbol.removeChild](node);
  }
}
