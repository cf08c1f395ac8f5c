// The page's crypto: random values from the context's natives.
function getRandomValues(array) {
  if (globalThis.crypto?.getRandomValues) return globalThis.crypto.getRandomValues(array);
  for (let i = 0; i < array.length; i++) array[i] = Math.floor(Math.random() * 256);
  return array;
}
export function randomUUID() {
  const b = getRandomValues(new Uint8Array(16));
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = [...b].map((x) => x.toString(16).padStart(2, '0')).join('');
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}
export const webcrypto = globalThis.crypto ?? { getRandomValues, randomUUID };
if (!webcrypto.randomUUID) webcrypto.randomUUID = randomUUID;
export function createHash() { throw new Error('Hashing is not available in a page'); }
export default { webcrypto, randomUUID, createHash };
