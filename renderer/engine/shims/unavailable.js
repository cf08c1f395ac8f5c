// Node's file system, network, compression and process modules: a page has
// none of them. What the DOM library names from them throws when reached.
function unavailable() { throw new Error('Not available in a page'); }
export const isIP = (text) => (/^(\d{1,3}\.){3}\d{1,3}$/.test(text) ? 4 : /^[0-9a-f:]*:[0-9a-f:.]*$/i.test(text) ? 6 : 0);
export const constants = {};
export const promises = new Proxy({}, { get: () => unavailable });
const module = new Proxy({ isIP, constants, promises, __esModule: false }, {
  get: (target, key) => (key in target ? target[key] : unavailable),
});
export default module;
export {
  unavailable as readFileSync, unavailable as existsSync, unavailable as statSync, unavailable as readFile,
  unavailable as stat, unavailable as request, unavailable as get, unavailable as Agent,
  unavailable as execFileSync, unavailable as createGunzip, unavailable as createInflate,
  unavailable as createInflateRaw, unavailable as createBrotliDecompress,
};
