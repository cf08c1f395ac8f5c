// Buffer from the npm package; Blob is the DOM library's own (a page has no
// native one).
import { Buffer } from 'buffer/index.js';
export { Buffer };
export const Blob = globalThis.Blob ?? class Blob {};
export default { Buffer, Blob };
