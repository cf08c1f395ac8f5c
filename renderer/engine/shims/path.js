// POSIX path arithmetic for the DOM library's file and module names.
function normalize(path) {
  const absolute = path.startsWith('/');
  const out = [];
  for (const seg of path.split('/')) {
    if (!seg || seg === '.') continue;
    if (seg === '..') { if (out.length && out[out.length - 1] !== '..') out.pop(); else if (!absolute) out.push('..'); } else out.push(seg);
  }
  return (absolute ? '/' : '') + out.join('/') || (absolute ? '/' : '.');
}
export const sep = '/';
export function join(...parts) { return normalize(parts.filter(Boolean).join('/')); }
export function resolve(...parts) {
  let path = '';
  for (const p of parts) path = p.startsWith('/') ? p : path + '/' + p;
  return normalize(path.startsWith('/') ? path : '/' + path);
}
export function dirname(path) { const i = path.replace(/\/+$/, '').lastIndexOf('/'); return i < 0 ? '.' : i === 0 ? '/' : path.slice(0, i); }
export function basename(path, ext) { let b = path.replace(/\/+$/, ''); b = b.slice(b.lastIndexOf('/') + 1); return ext && b.endsWith(ext) ? b.slice(0, -ext.length) : b; }
export function extname(path) { const b = basename(path); const i = b.lastIndexOf('.'); return i <= 0 ? '' : b.slice(i); }
export function isAbsolute(path) { return path.startsWith('/'); }
export default { sep, join, resolve, dirname, basename, extname, isAbsolute, normalize };
