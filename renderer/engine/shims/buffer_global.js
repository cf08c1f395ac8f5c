// The library's code that names Buffer as a Node.js global gets the
// bundle's own (the bundler puts an import of this in its place).
export { Buffer } from './buffer.js';
