// A WHATWG-style URL for page contexts, which have none of their own: the
// parts the DOM library uses (parsing against a base, the components and
// their setters, search parameters, file paths).
// Schemes the application registered as standard: their URLs have a
// tuple origin like http's (scheme, host, port).
const STANDARD = new Set();
export function setStandardSchemes(schemes) {
  STANDARD.clear();
  for (const scheme of schemes) STANDARD.add(String(scheme).toLowerCase() + ':');
}
const SPECIAL = { 'ftp:': '21', 'file:': '', 'http:': '80', 'https:': '443', 'ws:': '80', 'wss:': '443' };

function percentEncode(text, keep) {
  let out = '';
  for (const ch of text) {
    if (keep.test(ch)) out += ch;
    else out += encodeURIComponent(ch).replace(/%25([0-9A-Fa-f]{2})/g, '%$1');
  }
  return out;
}
const encodePath = (s) => percentEncode(s, /[A-Za-z0-9\-._~!$&'()*+,;=:@/%]/);
const encodeQuery = (s) => percentEncode(s, /[A-Za-z0-9\-._~!$&'()*+,;=:@/?%[\]]/);
const encodeHash = (s) => percentEncode(s, /[A-Za-z0-9\-._~!$&'()*+,;=:@/?%#[\]]/);
const encodeUserinfo = (s) => percentEncode(s, /[A-Za-z0-9\-._~!$&'()*+,;=%]/);

function removeDotSegments(path) {
  const input = path.split('/');
  const out = [];
  for (let i = 0; i < input.length; i++) {
    const seg = input[i];
    const last = i === input.length - 1;
    if (seg === '.' || seg.toLowerCase() === '%2e') {
      if (last) out.push('');
    } else if (seg === '..' || /^(\.|%2e){2}$/i.test(seg)) {
      if (out.length > 1) out.pop();
      if (last) out.push('');
    } else {
      out.push(seg);
    }
  }
  let result = out.join('/');
  if (!result.startsWith('/')) result = '/' + result;
  return result;
}

function parse(input, base) {
  input = String(input).replace(/^[\u0000-\u0020]+|[\u0000-\u0020]+$/g, '').replace(/[\t\n\r]/g, '');
  const m = /^([A-Za-z][A-Za-z0-9+\-.]*):(.*)$/s.exec(input);
  let r;
  if (m) {
    const protocol = m[1].toLowerCase() + ':';
    let rest = m[2];
    r = { protocol, username: '', password: '', hostname: '', port: '', pathname: '', search: '', hash: '', opaque: false };
    const special = protocol in SPECIAL;
    if (special) rest = rest.replace(/\\/g, '/');
    if (special && base && base.protocol === protocol && !rest.startsWith('/')) {
      return parse(rest, base);
    }
    const hashAt = rest.indexOf('#');
    if (hashAt >= 0) { r.hash = rest.slice(hashAt); rest = rest.slice(0, hashAt); }
    const queryAt = rest.indexOf('?');
    if (queryAt >= 0) { r.search = rest.slice(queryAt); rest = rest.slice(0, queryAt); }
    if (rest.startsWith('//') || (special && protocol !== 'file:')) {
      // Special schemes other than file: take any number of slashes.
      rest = protocol === 'file:' || !special ? rest.slice(2) : rest.replace(/^\/*/, '');
      const slash = rest.indexOf('/');
      let authority = slash >= 0 ? rest.slice(0, slash) : rest;
      rest = slash >= 0 ? rest.slice(slash) : '';
      const at = authority.lastIndexOf('@');
      if (at >= 0) {
        const info = authority.slice(0, at);
        authority = authority.slice(at + 1);
        const colon = info.indexOf(':');
        r.username = encodeUserinfo(colon >= 0 ? info.slice(0, colon) : info);
        r.password = colon >= 0 ? encodeUserinfo(info.slice(colon + 1)) : '';
      }
      const pm = /^(\[[^\]]*\]|[^:]*)(?::(\d*))?$/.exec(authority);
      if (!pm) throw new TypeError(`Invalid URL: ${input}`);
      r.hostname = special ? pm[1].toLowerCase() : pm[1];
      if (/[\s<>^|%]/.test(r.hostname) && r.hostname.indexOf('%') < 0) throw new TypeError(`Invalid URL: ${input}`);
      // Brackets only round an IPv6 address: hex digits, colons, dots.
      if (/[[\]]/.test(r.hostname) && !/^\[[0-9A-Fa-f:.]*:[0-9A-Fa-f:.]*\]$/.test(r.hostname))
        throw new TypeError(`Invalid URL: ${input}`);
      if (special && protocol !== 'file:' && !r.hostname) throw new TypeError(`Invalid URL: ${input}`);
      r.port = pm[2] ? String(Number(pm[2])) : '';
      if (Number(r.port) > 65535) throw new TypeError(`Invalid URL: ${input}`);
      if (r.port === SPECIAL[protocol]) r.port = '';
      r.pathname = special || rest ? removeDotSegments(rest || '/') : rest;
    } else if (protocol === 'file:') {
      r.pathname = removeDotSegments(rest || '/');
    } else if (rest.startsWith('/')) {
      r.pathname = removeDotSegments(rest);
    } else {
      r.opaque = true;
      r.pathname = rest;
    }
  } else {
    if (!base) throw new TypeError(`Invalid URL: ${input}`);
    r = { ...base, hash: '' };
    let rest = base.protocol in SPECIAL ? input.replace(/\\/g, '/') : input;
    if (base.opaque) {
      if (!rest.startsWith('#')) throw new TypeError(`Invalid URL: ${input}`);
      r.hash = rest;
      return finish(r);
    }
    if (rest.startsWith('//')) return parse(base.protocol + rest);
    const hashAt = rest.indexOf('#');
    if (hashAt >= 0) { r.hash = rest.slice(hashAt); rest = rest.slice(0, hashAt); }
    const queryAt = rest.indexOf('?');
    let search = null;
    if (queryAt >= 0) { search = rest.slice(queryAt); rest = rest.slice(0, queryAt); }
    if (rest === '') {
      if (search !== null) r.search = search;
    } else {
      r.search = search ?? '';
      if (rest.startsWith('/')) r.pathname = removeDotSegments(rest);
      else r.pathname = removeDotSegments(base.pathname.slice(0, base.pathname.lastIndexOf('/') + 1) + rest);
    }
  }
  return finish(r);
}

function finish(r) {
  if (!r.opaque) r.pathname = encodePath(r.pathname);
  if (r.search === '?') r.search = '';
  if (r.hash === '#') r.hash = '';
  r.search = encodeQuery(r.search);
  r.hash = encodeHash(r.hash);
  return r;
}

const PARTS = Symbol('url parts');
const PARAMS = Symbol('url params');

export class URLSearchParams {
  constructor(init = '') {
    this._list = [];
    this._url = null;
    if (init instanceof URLSearchParams) this._list = init._list.map((p) => [...p]);
    else if (typeof init === 'object' && init !== null) {
      if (typeof init[Symbol.iterator] === 'function') for (const [k, v] of init) this._list.push([String(k), String(v)]);
      else for (const k of Object.keys(init)) this._list.push([k, String(init[k])]);
    } else this._parse(String(init));
  }
  _parse(text) {
    this._list = [];
    if (text.startsWith('?')) text = text.slice(1);
    for (const part of text.split('&')) {
      if (!part) continue;
      const eq = part.indexOf('=');
      const dec = (s) => { try { return decodeURIComponent(s.replace(/\+/g, ' ')); } catch { return s; } };
      this._list.push(eq >= 0 ? [dec(part.slice(0, eq)), dec(part.slice(eq + 1))] : [dec(part), '']);
    }
  }
  _update() { if (this._url) { const q = this.toString(); this._url[PARTS].search = q ? '?' + q : ''; } }
  get size() { return this._list.length; }
  append(k, v) { this._list.push([String(k), String(v)]); this._update(); }
  delete(k, v) { this._list = this._list.filter(([a, b]) => a !== String(k) || (v !== undefined && b !== String(v))); this._update(); }
  get(k) { const e = this._list.find(([a]) => a === String(k)); return e ? e[1] : null; }
  getAll(k) { return this._list.filter(([a]) => a === String(k)).map(([, b]) => b); }
  has(k, v) { return this._list.some(([a, b]) => a === String(k) && (v === undefined || b === String(v))); }
  set(k, v) {
    k = String(k);
    const i = this._list.findIndex(([a]) => a === k);
    if (i < 0) this._list.push([k, String(v)]);
    else { this._list[i][1] = String(v); this._list = this._list.filter(([a], j) => a !== k || j <= i); }
    this._update();
  }
  sort() { this._list.sort((x, y) => (x[0] < y[0] ? -1 : x[0] > y[0] ? 1 : 0)); this._update(); }
  forEach(fn, self) { for (const [k, v] of this._list) fn.call(self, v, k, this); }
  keys() { return this._list.map(([k]) => k)[Symbol.iterator](); }
  values() { return this._list.map(([, v]) => v)[Symbol.iterator](); }
  entries() { return this._list.map((p) => [...p])[Symbol.iterator](); }
  [Symbol.iterator]() { return this.entries(); }
  toString() {
    const enc = (s) => encodeURIComponent(s).replace(/%20/g, '+').replace(/[!'()~]/g, (c) => '%' + c.charCodeAt(0).toString(16).toUpperCase());
    return this._list.map(([k, v]) => `${enc(k)}=${enc(v)}`).join('&');
  }
  get [Symbol.toStringTag]() { return 'URLSearchParams'; }
}

export class URL {
  constructor(url, base) {
    const baseParts = base === undefined ? null : base instanceof URL ? base[PARTS] : parse(String(base));
    this[PARTS] = parse(url instanceof URL ? url.href : String(url), baseParts);
    this[PARAMS] = null;
  }
  static canParse(url, base) { try { new URL(url, base); return true; } catch { return false; } }
  static parse(url, base) { try { return new URL(url, base); } catch { return null; } }
  get protocol() { return this[PARTS].protocol; }
  set protocol(v) { v = String(v).replace(/:.*$/, '').toLowerCase(); if (/^[a-z][a-z0-9+\-.]*$/.test(v)) this[PARTS].protocol = v + ':'; }
  get username() { return this[PARTS].username; }
  set username(v) { this[PARTS].username = encodeUserinfo(String(v)); }
  get password() { return this[PARTS].password; }
  set password(v) { this[PARTS].password = encodeUserinfo(String(v)); }
  get hostname() { return this[PARTS].hostname; }
  set hostname(v) { if (!this[PARTS].opaque) this[PARTS].hostname = String(v).toLowerCase(); }
  get port() { return this[PARTS].port; }
  set port(v) { v = String(v); if (v === '') this[PARTS].port = ''; else if (/^\d+/.test(v)) { const p = String(Number(/^\d+/.exec(v)[0])); this[PARTS].port = p === SPECIAL[this.protocol] ? '' : p; } }
  get host() { const p = this[PARTS]; return p.hostname + (p.port ? ':' + p.port : ''); }
  set host(v) { const m = /^([^:/?#]*)(?::(\d*))?/.exec(String(v)); if (m && m[1]) { this.hostname = m[1]; if (m[2] !== undefined) this.port = m[2]; } }
  get origin() {
    const p = this[PARTS];
    if (p.protocol === 'blob:') { try { return new URL(p.pathname).origin; } catch { return 'null'; } }
    if (p.protocol === 'file:') return 'null';
    if (!(p.protocol in SPECIAL) && !(STANDARD.has(p.protocol) && p.hostname)) return 'null';
    return p.protocol + '//' + this.host;
  }
  get pathname() { return this[PARTS].pathname; }
  set pathname(v) { if (!this[PARTS].opaque) this[PARTS].pathname = encodePath(removeDotSegments(String(v).startsWith('/') ? String(v) : '/' + v)); }
  get search() { return this[PARTS].search; }
  set search(v) { v = String(v); this[PARTS].search = v === '' || v === '?' ? '' : encodeQuery(v.startsWith('?') ? v : '?' + v); if (this[PARAMS]) this[PARAMS]._parse(this[PARTS].search); }
  get searchParams() {
    if (!this[PARAMS]) { this[PARAMS] = new URLSearchParams(this[PARTS].search); this[PARAMS]._url = this; }
    return this[PARAMS];
  }
  get hash() { return this[PARTS].hash; }
  set hash(v) { v = String(v); this[PARTS].hash = v === '' || v === '#' ? '' : encodeHash(v.startsWith('#') ? v : '#' + v); }
  get href() {
    const p = this[PARTS];
    let out = p.protocol;
    if (!p.opaque && (p.hostname || p.protocol in SPECIAL)) {
      out += '//';
      if (p.username || p.password) out += p.username + (p.password ? ':' + p.password : '') + '@';
      out += this.host;
    }
    return out + p.pathname + p.search + p.hash;
  }
  set href(v) { this[PARTS] = parse(String(v)); if (this[PARAMS]) this[PARAMS]._parse(this[PARTS].search); }
  toString() { return this.href; }
  toJSON() { return this.href; }
  get [Symbol.toStringTag]() { return 'URL'; }
  static createObjectURL() { return 'blob:null/' + Math.random().toString(16).slice(2); }
  static revokeObjectURL() {}
}

export function domainToASCII(domain) { return String(domain).toLowerCase(); }
export function domainToUnicode(domain) { return String(domain); }
export function pathToFileURL(path) { return new URL('file://' + encodePath(String(path))); }
export function fileURLToPath(url) { return decodeURIComponent(new URL(String(url)).pathname); }
export default { URL, URLSearchParams, domainToASCII, domainToUnicode, pathToFileURL, fileURLToPath };
