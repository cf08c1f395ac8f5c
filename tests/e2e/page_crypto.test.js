'use strict';
// crypto.subtle in pages and workers of real renderers: which contexts are
// secure, known-answer vectors, the same operations run by Node.js's
// webcrypto on the same inputs (a table per family, the very same function
// text run on both sides), signatures and ciphertexts that cross between
// the two, and a table of hostile arguments that must reject with the
// standard's error and leave the renderer working.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const crypto = require('node:crypto');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');

const { subtle } = crypto.webcrypto;
const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const T = require('./fixed_texts');

// Each step: {url, html, script}; `files` are served beside the pages.
async function inPages(steps, files = {}) {
  const dir = tempDir();
  const stepsFile = path.join(dir, 'steps.json');
  const fixed = steps.map((s) => ({ html: '<p>page</p>', ...s,
    url: s.url.replace('$DIR', dir) }));
  fs.writeFileSync(stepsFile, JSON.stringify({ steps: fixed, files }));
  const r = await run([fixture('page_crypto_app'), texts, stepsFile],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir }, timeoutMs: 120000 });
  return reportOf(r).results;
}

// Helpers both sides define, as text, so that a case's function runs
// unchanged in the page and here.
const PRELUDE = `
  const hex = (b) => Array.from(new Uint8Array(b.buffer ? b.buffer.slice(b.byteOffset, b.byteOffset + b.byteLength) : b), (x) => x.toString(16).padStart(2, '0')).join('');
  const unhex = (h) => new Uint8Array((h.match(/../g) || []).map((x) => parseInt(x, 16)));
  const utf8 = (s) => new TextEncoder().encode(s);
  const sorted = (o) => Object.fromEntries(Object.entries(o).sort(([a], [b]) => (a < b ? -1 : 1)));
  const alg = (k) => JSON.parse(JSON.stringify(k.algorithm, (key, v) => (v instanceof Uint8Array ? hex(v) : v)));
`;

// Runs `cases` ([name, function text]) with `inputs` in a page and here;
// resolves {page, node}: what each case answered, or {error: name}.
function caseScript(cases, inputs) {
  return `(async () => {
    ${PRELUDE}
    const I = ${JSON.stringify(inputs)};
    const S = crypto.subtle;
    const out = {};
    ${cases.map(([name, fn]) => `try { out[${JSON.stringify(name)}] = await (${fn})(S, I); }
      catch (e) { out[${JSON.stringify(name)}] = { error: e.name }; }`).join('\n')}
    return out;
  })()`;
}

async function runHere(script) {
  // Node's TextEncoder and crypto global are the same as a page's.
  const fn = new Function('crypto', 'TextEncoder', `return ${script};`);
  return JSON.parse(JSON.stringify(await fn(crypto.webcrypto, TextEncoder)));
}

const bufHex = (b) => Buffer.from(b).toString('hex');

// ---- Inputs made here: keys, and signatures and ciphertexts to verify ---------

async function makeInputs() {
  const I = { msg: bufHex(Buffer.from('The quick brown fox jumps over the lazy dog. '.repeat(40))) };
  const msg = Buffer.from(I.msg, 'hex');
  for (const [curve, hash] of [['P-256', 'SHA-256'], ['P-384', 'SHA-384'], ['P-521', 'SHA-512']]) {
    const a = await subtle.generateKey({ name: 'ECDSA', namedCurve: curve }, true, ['sign', 'verify']);
    const b = await subtle.generateKey({ name: 'ECDH', namedCurve: curve }, true, ['deriveBits', 'deriveKey']);
    const c = await subtle.generateKey({ name: 'ECDH', namedCurve: curve }, true, ['deriveBits']);
    I[curve] = {
      pkcs8: bufHex(await subtle.exportKey('pkcs8', a.privateKey)),
      spki: bufHex(await subtle.exportKey('spki', a.publicKey)),
      sig: bufHex(await subtle.sign({ name: 'ECDSA', hash }, a.privateKey, msg)),
      hash,
      dhA: await subtle.exportKey('jwk', b.privateKey),
      dhB: bufHex(await subtle.exportKey('raw', c.publicKey)),
      dhBspki: bufHex(await subtle.exportKey('spki', c.publicKey)),
    };
  }
  const rsa = (name) => subtle.generateKey({ name, modulusLength: 2048,
    publicExponent: new Uint8Array([1, 0, 1]), hash: 'SHA-256' }, true,
  name === 'RSA-OAEP' ? ['encrypt', 'decrypt'] : ['sign', 'verify']);
  const pss = await rsa('RSA-PSS');
  const oaep = await rsa('RSA-OAEP');
  I.rsa = {
    pkcs8: bufHex(await subtle.exportKey('pkcs8', pss.privateKey)),
    spki: bufHex(await subtle.exportKey('spki', pss.publicKey)),
    pssSig: bufHex(await subtle.sign({ name: 'RSA-PSS', saltLength: 32 }, pss.privateKey, msg)),
    oaepPkcs8: bufHex(await subtle.exportKey('pkcs8', oaep.privateKey)),
    oaepSpki: bufHex(await subtle.exportKey('spki', oaep.publicKey)),
    oaepCt: bufHex(await subtle.encrypt({ name: 'RSA-OAEP', label: Buffer.from('label') },
      oaep.publicKey, Buffer.from('secret message'))),
  };
  const ed = await subtle.generateKey({ name: 'Ed25519' }, true, ['sign', 'verify']);
  const x1 = await subtle.generateKey({ name: 'X25519' }, true, ['deriveBits']);
  const x2 = await subtle.generateKey({ name: 'X25519' }, true, ['deriveBits']);
  I.okp = {
    edPkcs8: bufHex(await subtle.exportKey('pkcs8', ed.privateKey)),
    edSpki: bufHex(await subtle.exportKey('spki', ed.publicKey)),
    xPkcs8: bufHex(await subtle.exportKey('pkcs8', x1.privateKey)),
    xPub: bufHex(await subtle.exportKey('raw', x2.publicKey)),
  };
  return I;
}

// ---- The families: [name, function text] -------------------------------------------

const DIGEST = ['SHA-1', 'SHA-256', 'SHA-384', 'SHA-512'].flatMap((h) => [
  [`digest ${h}`, `async (S, I) => [hex(await S.digest('${h}', new Uint8Array(0))),
    hex(await S.digest({ name: '${h.toLowerCase()}' }, unhex(I.msg))),
    hex(await S.digest('${h}', unhex(I.msg).subarray(3, 50)))]`],
]);

const HMAC = ['SHA-1', 'SHA-256', 'SHA-384', 'SHA-512'].map((h) => [`hmac ${h}`,
  `async (S, I) => {
    const k = await S.importKey('raw', utf8('key of hmac ${h}'), { name: 'HMAC', hash: '${h}' }, true, ['sign', 'verify']);
    const sig = await S.sign('HMAC', k, unhex(I.msg));
    const g = await S.generateKey({ name: 'HMAC', hash: { name: '${h}' } }, true, ['sign']);
    return [hex(sig), await S.verify('HMAC', k, sig, unhex(I.msg)), await S.verify('HMAC', k, sig, utf8('x')),
      sorted(await S.exportKey('jwk', k)), alg(k), alg(g), (await S.exportKey('raw', g)).byteLength, k.usages];
  }`]);

const AES = [
  ['aes-gcm', `async (S, I) => {
    const out = [];
    for (const [bits, tagLength, aad] of [[128, undefined, undefined], [256, 96, 'header'], [192, 32, '']]) {
      const k = await S.importKey('raw', unhex('00112233445566778899aabbccddeeff0011223344556677'.repeat(2)).subarray(0, bits / 8), 'AES-GCM', true, ['encrypt', 'decrypt']);
      const p = { name: 'AES-GCM', iv: unhex('cafebabefacedbaddecaf888') };
      if (tagLength) p.tagLength = tagLength;
      if (aad !== undefined) p.additionalData = utf8(aad);
      const ct = await S.encrypt(p, k, unhex(I.msg));
      out.push(hex(ct), hex(await S.decrypt(p, k, ct)) === I.msg, sorted(await S.exportKey('jwk', k)), alg(k));
    }
    return out;
  }`],
  ['aes-cbc', `async (S, I) => {
    const k = await S.importKey('raw', unhex('000102030405060708090a0b0c0d0e0f1011121314151617'), 'AES-CBC', true, ['encrypt', 'decrypt']);
    const p = { name: 'AES-CBC', iv: new Uint8Array(16).fill(7) };
    const out = [];
    for (const n of [0, 15, 16, 1800]) {
      const ct = await S.encrypt(p, k, unhex(I.msg).subarray(0, n));
      out.push(hex(ct), hex(await S.decrypt(p, k, ct)) === I.msg.slice(0, 2 * n));
    }
    return [out, sorted(await S.exportKey('jwk', k))];
  }`],
  // The counter's low bits wrap within a message: 8 bits starting at 0xfe.
  ['aes-ctr', `async (S, I) => {
    const k = await S.importKey('raw', new Uint8Array(32).fill(9), 'AES-CTR', true, ['encrypt', 'decrypt']);
    const out = [];
    for (const [length, last] of [[64, 'ff'], [8, 'fe'], [128, '00'], [1, '01']]) {
      const counter = unhex('f0f1f2f3f4f5f6f7f8f9fafbfcfdff' + last);
      const data = unhex(I.msg).subarray(0, length === 1 ? 32 : 100);
      const ct = await S.encrypt({ name: 'AES-CTR', counter, length }, k, data);
      out.push(hex(ct), hex(await S.decrypt({ name: 'AES-CTR', counter, length }, k, ct)) === hex(data));
    }
    return [out, sorted(await S.exportKey('jwk', k))];
  }`],
  // RFC 3394 4.1 and 4.6.
  ['aes-kw', `async (S, I) => {
    const kek = await S.importKey('raw', unhex('000102030405060708090a0b0c0d0e0f'), 'AES-KW', true, ['wrapKey', 'unwrapKey']);
    const key = await S.importKey('raw', unhex('00112233445566778899aabbccddeeff'), 'AES-CBC', true, ['encrypt']);
    const wrapped = await S.wrapKey('raw', key, kek, 'AES-KW');
    const back = await S.unwrapKey('raw', wrapped, kek, 'AES-KW', 'AES-CBC', true, ['encrypt']);
    const kek256 = await S.importKey('raw', unhex('000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f'), 'AES-KW', false, ['wrapKey']);
    const key256 = await S.importKey('raw', unhex('00112233445566778899aabbccddeeff000102030405060708090a0b0c0d0e0f'), 'AES-GCM', true, ['encrypt']);
    return [hex(wrapped), hex(await S.exportKey('raw', back)), hex(await S.wrapKey('raw', key256, kek256, 'AES-KW')), alg(kek)];
  }`],
];

const EC = ['P-256', 'P-384', 'P-521'].flatMap((c) => [
  [`ecdsa ${c}`, `async (S, I) => {
    const E = I['${c}'];
    const pub = await S.importKey('spki', unhex(E.spki), { name: 'ECDSA', namedCurve: '${c}' }, true, ['verify']);
    const priv = await S.importKey('pkcs8', unhex(E.pkcs8), { name: 'ECDSA', namedCurve: '${c}' }, true, ['sign']);
    const p = { name: 'ECDSA', hash: E.hash };
    const own = await S.sign(p, priv, unhex(I.msg));
    const jwk = await S.exportKey('jwk', priv);
    const fromJwk = await S.importKey('jwk', jwk, { name: 'ECDSA', namedCurve: '${c}' }, true, ['sign']);
    const raw = await S.exportKey('raw', pub);
    const fromRaw = await S.importKey('raw', raw, { name: 'ECDSA', namedCurve: '${c}' }, true, ['verify']);
    return [await S.verify(p, pub, unhex(E.sig), unhex(I.msg)), await S.verify(p, pub, own, unhex(I.msg)),
      await S.verify(p, fromRaw, own, utf8('other')), own.byteLength, sorted(jwk), hex(raw),
      hex(await S.exportKey('spki', fromRaw)) === E.spki, hex(await S.exportKey('pkcs8', fromJwk)), alg(pub),
      pub.type, priv.type, pub.usages];
  }`],
  [`ecdh ${c}`, `async (S, I) => {
    const E = I['${c}'];
    const a = await S.importKey('jwk', E.dhA, { name: 'ECDH', namedCurve: '${c}' }, true, ['deriveBits', 'deriveKey']);
    const b = await S.importKey('raw', unhex(E.dhB), { name: 'ECDH', namedCurve: '${c}' }, true, []);
    const b2 = await S.importKey('spki', unhex(E.dhBspki), { name: 'ECDH', namedCurve: '${c}' }, true, []);
    const bits = await S.deriveBits({ name: 'ECDH', public: b }, a, null);
    const k = await S.deriveKey({ name: 'ECDH', public: b2 }, a, { name: 'AES-GCM', length: 256 }, true, ['encrypt']);
    return [hex(bits), hex(await S.deriveBits({ name: 'ECDH', public: b }, a, 128)),
      hex(await S.exportKey('raw', k)), alg(k), b.usages, sorted(await S.exportKey('jwk', b))];
  }`],
]);

const OKP = [
  // RFC 8032 7.1, test 1.
  ['ed25519 vector', `async (S) => {
    const d = 'nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A';
    const x = '11qYAYKxCrfVS_7TyWQHOg7hcvPapiMlrwIaaPcHURo';
    const priv = await S.importKey('jwk', { kty: 'OKP', crv: 'Ed25519', d, x }, 'Ed25519', true, ['sign']);
    const pub = await S.importKey('raw', unhex('d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a'), 'Ed25519', true, ['verify']);
    const sig = await S.sign('Ed25519', priv, new Uint8Array(0));
    return [hex(sig), await S.verify('Ed25519', pub, sig, new Uint8Array(0)), sorted(await S.exportKey('jwk', priv))];
  }`],
  ['ed25519', `async (S, I) => {
    const priv = await S.importKey('pkcs8', unhex(I.okp.edPkcs8), { name: 'Ed25519' }, true, ['sign']);
    const pub = await S.importKey('spki', unhex(I.okp.edSpki), 'Ed25519', true, ['verify']);
    const sig = await S.sign('Ed25519', priv, unhex(I.msg));
    return [hex(sig), await S.verify('Ed25519', pub, sig, unhex(I.msg)), await S.verify('Ed25519', pub, sig, utf8('no')),
      hex(await S.exportKey('raw', pub)), hex(await S.exportKey('pkcs8', priv)) === I.okp.edPkcs8, alg(pub)];
  }`],
  // RFC 7748 6.1.
  ['x25519 vector', `async (S) => {
    const b64u = (h) => btoa(String.fromCharCode(...unhex(h))).replace(/\\+/g, '-').replace(/\\//g, '_').replace(/=+$/, '');
    const alice = await S.importKey('jwk', { kty: 'OKP', crv: 'X25519',
      d: b64u('77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a'),
      x: b64u('8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a') }, 'X25519', false, ['deriveBits']);
    const bob = await S.importKey('raw', unhex('de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f'), 'X25519', true, []);
    return hex(await S.deriveBits({ name: 'X25519', public: bob }, alice, 256));
  }`],
  ['x25519', `async (S, I) => {
    const priv = await S.importKey('pkcs8', unhex(I.okp.xPkcs8), 'X25519', true, ['deriveKey']);
    const pub = await S.importKey('raw', unhex(I.okp.xPub), 'X25519', true, []);
    const k = await S.deriveKey({ name: 'X25519', public: pub }, priv, { name: 'HMAC', hash: 'SHA-256', length: 256 }, true, ['sign']);
    return [hex(await S.exportKey('raw', k)), alg(k), sorted(await S.exportKey('jwk', priv))];
  }`],
];

const RSA = [
  ['rsa pkcs1', `async (S, I) => {
    const priv = await S.importKey('pkcs8', unhex(I.rsa.pkcs8), { name: 'RSASSA-PKCS1-v1_5', hash: 'SHA-256' }, true, ['sign']);
    const pub = await S.importKey('spki', unhex(I.rsa.spki), { name: 'RSASSA-PKCS1-v1_5', hash: 'SHA-256' }, true, ['verify']);
    const sig = await S.sign('RSASSA-PKCS1-v1_5', priv, unhex(I.msg));
    const jwk = await S.exportKey('jwk', priv);
    const back = await S.importKey('jwk', jwk, { name: 'RSASSA-PKCS1-v1_5', hash: 'SHA-256' }, true, ['sign']);
    return [hex(sig), await S.verify('RSASSA-PKCS1-v1_5', pub, sig, unhex(I.msg)), sorted(jwk),
      hex(await S.sign('RSASSA-PKCS1-v1_5', back, utf8('x'))), sorted(await S.exportKey('jwk', pub)), alg(pub)];
  }`],
  ['rsa pss', `async (S, I) => {
    const priv = await S.importKey('pkcs8', unhex(I.rsa.pkcs8), { name: 'RSA-PSS', hash: 'SHA-256' }, false, ['sign']);
    const pub = await S.importKey('spki', unhex(I.rsa.spki), { name: 'RSA-PSS', hash: 'SHA-256' }, true, ['verify']);
    const own = await S.sign({ name: 'RSA-PSS', saltLength: 20 }, priv, unhex(I.msg));
    return [await S.verify({ name: 'RSA-PSS', saltLength: 32 }, pub, unhex(I.rsa.pssSig), unhex(I.msg)),
      await S.verify({ name: 'RSA-PSS', saltLength: 20 }, pub, own, unhex(I.msg)),
      await S.verify({ name: 'RSA-PSS', saltLength: 20 }, pub, own, utf8('other')), own.byteLength];
  }`],
  ['rsa oaep', `async (S, I) => {
    const priv = await S.importKey('pkcs8', unhex(I.rsa.oaepPkcs8), { name: 'RSA-OAEP', hash: 'SHA-256' }, true, ['decrypt', 'unwrapKey']);
    const pub = await S.importKey('spki', unhex(I.rsa.oaepSpki), { name: 'RSA-OAEP', hash: 'SHA-256' }, true, ['encrypt', 'wrapKey']);
    const label = utf8('label');
    const mine = await S.encrypt({ name: 'RSA-OAEP', label }, pub, utf8('page text'));
    const aes = await S.importKey('raw', new Uint8Array(16).fill(1), 'AES-CTR', true, ['encrypt']);
    const wrapped = await S.wrapKey('jwk', aes, pub, { name: 'RSA-OAEP' });
    const back = await S.unwrapKey('jwk', wrapped, priv, 'RSA-OAEP', 'AES-CTR', false, ['encrypt']);
    return [new TextDecoder().decode(await S.decrypt({ name: 'RSA-OAEP', label }, priv, unhex(I.rsa.oaepCt))),
      new TextDecoder().decode(await S.decrypt({ name: 'RSA-OAEP', label }, priv, mine)), mine.byteLength,
      alg(back), back.extractable, sorted(await S.exportKey('jwk', priv)).alg];
  }`],
  ['rsa generate', `async (S) => {
    const k = await S.generateKey({ name: 'RSASSA-PKCS1-v1_5', modulusLength: 1024, publicExponent: new Uint8Array([1, 0, 1]), hash: 'SHA-384' }, false, ['sign', 'verify']);
    const sig = await S.sign('RSASSA-PKCS1-v1_5', k.privateKey, utf8('m'));
    return [alg(k.publicKey), k.publicKey.extractable, k.privateKey.extractable, k.publicKey.usages, k.privateKey.usages,
      await S.verify('RSASSA-PKCS1-v1_5', k.publicKey, sig, utf8('m'))];
  }`],
];

const KDF = [
  // RFC 6070 (SHA-1, 1 and 4096 iterations).
  ['pbkdf2', `async (S) => {
    const k = await S.importKey('raw', utf8('password'), 'PBKDF2', false, ['deriveBits', 'deriveKey']);
    const p = (iterations, hash) => ({ name: 'PBKDF2', salt: utf8('salt'), iterations, hash });
    const hm = await S.deriveKey(p(10, 'SHA-256'), k, { name: 'HMAC', hash: 'SHA-512' }, true, ['sign']);
    return [hex(await S.deriveBits(p(1, 'SHA-1'), k, 160)), hex(await S.deriveBits(p(4096, 'SHA-1'), k, 160)),
      hex(await S.deriveBits(p(1000, 'SHA-512'), k, 512)), hex(await S.exportKey('raw', hm)), alg(hm), alg(k), k.extractable];
  }`],
  // RFC 5869 A.1, then an empty salt and info.
  ['hkdf', `async (S) => {
    const k = await S.importKey('raw', new Uint8Array(22).fill(11), 'HKDF', false, ['deriveBits', 'deriveKey']);
    const salt = unhex('000102030405060708090a0b0c');
    const info = unhex('f0f1f2f3f4f5f6f7f8f9');
    const aes = await S.deriveKey({ name: 'HKDF', hash: 'SHA-384', salt, info }, k, { name: 'AES-CBC', length: 192 }, true, ['decrypt']);
    return [hex(await S.deriveBits({ name: 'HKDF', hash: 'SHA-256', salt, info }, k, 336)),
      hex(await S.deriveBits({ name: 'HKDF', hash: 'SHA-1', salt: new Uint8Array(0), info: new Uint8Array(0) }, k, 256)),
      hex(await S.exportKey('raw', aes)), alg(aes)];
  }`],
];

const WRAP = [
  ['wrap', `async (S, I) => {
    const kek = await S.importKey('raw', new Uint8Array(32).fill(3), 'AES-GCM', false, ['wrapKey', 'unwrapKey']);
    const p = { name: 'AES-GCM', iv: new Uint8Array(12).fill(4) };
    const ec = await S.importKey('pkcs8', unhex(I['P-384'].pkcs8), { name: 'ECDSA', namedCurve: 'P-384' }, true, ['sign']);
    const w1 = await S.wrapKey('pkcs8', ec, kek, p);
    const back = await S.unwrapKey('pkcs8', w1, kek, p, { name: 'ECDSA', namedCurve: 'P-384' }, true, ['sign']);
    const hm = await S.importKey('raw', new Uint8Array(24).fill(5), { name: 'HMAC', hash: 'SHA-1' }, true, ['sign', 'verify']);
    const w2 = await S.wrapKey('jwk', hm, kek, p);
    const hm2 = await S.unwrapKey('jwk', w2, kek, p, { name: 'HMAC', hash: 'SHA-1' }, true, ['verify']);
    return [hex(w1), hex(await S.exportKey('pkcs8', back)) === I['P-384'].pkcs8,
      sorted(JSON.parse(new TextDecoder().decode(await S.decrypt(p, await S.importKey('raw', new Uint8Array(32).fill(3), 'AES-GCM', false, ['decrypt']), w2)))),
      hex(await S.exportKey('raw', hm2)), hm2.usages];
  }`],
];

const FAMILIES = { DIGEST, HMAC, AES, EC, OKP, RSA, KDF, WRAP };

// What the known-answer vectors must give on both sides.
const VECTORS = {
  'digest SHA-256': (r) => assert.strictEqual(r[0], 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855'),
  'digest SHA-1': (r) => assert.strictEqual(r[0], 'da39a3ee5e6b4b0d3255bfef95601890afd80709'),
  'aes-kw': (r) => {
    assert.strictEqual(r[0], '1fa68b0a8112b447aef34bd8fb5a7b829d3e862371d2cfe5');
    assert.strictEqual(r[2], '28c9f404c4b810f4cbccb35cfb87f8263f5786e2d80ed326cbc7f0e71a99f43bfb988b9b7a02dd21');
  },
  'ed25519 vector': (r) => assert.strictEqual(r[0], 'e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b'),
  'x25519 vector': (r) => assert.strictEqual(r, '4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742'),
  pbkdf2: (r) => {
    assert.strictEqual(r[0], '0c60c80f961f0e71f3a9b524af6012062fe037a6');
    assert.strictEqual(r[1], '4b007901b765489abead49d926f721d065a429c1');
  },
  hkdf: (r) => assert.strictEqual(r[0], '3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865'),
};

const CLONED = 'no error';

test('secure contexts: file pages and secure schemes have crypto.subtle, in their workers too; others do not', async () => {
  const probe = `(async () => {
    const worker = new Worker('w.js');
    const inWorker = await new Promise((resolve) => {
      worker.onmessage = (e) => resolve(e.data);
      worker.onerror = (e) => resolve('worker error ' + e.message);
    });
    return [globalThis[${JSON.stringify(T.kSecureContextGlobal)}], typeof crypto.subtle, typeof SubtleCrypto, typeof CryptoKey,
      typeof crypto.getRandomValues, typeof crypto.randomUUID, inWorker];
  })()`;
  const worker = `(async () => {
    const d = self.crypto.subtle ? new Uint8Array(await crypto.subtle.digest('SHA-1', new TextEncoder().encode('abc'))) : [];
    postMessage([isSecureContext, typeof crypto.subtle, Array.from(d.slice(0, 4))]);
  })();`;
  const results = await inPages([
    { url: 'file://$DIR/page.html', script: probe },
    { url: 'app://host/page.html', script: probe },
    { url: 'plain://host/page.html', script: probe },
  ], { 'w.js': worker, '/w.js': worker });
  const inSecure = [true, 'object', 'function', 'function', 'function', 'function', [true, 'object', [0xa9, 0x99, 0x3e, 0x36]]];
  assert.deepStrictEqual(results[0], inSecure);
  assert.deepStrictEqual(results[1], inSecure);
  assert.deepStrictEqual(results[2],
    [false, 'undefined', 'undefined', 'undefined', 'function', 'function', [false, 'undefined', []]]);
});

test('keys clone: a non-extractable key posted to a worker signs there, its material still out of reach', async () => {
  const worker = `onmessage = async ({ data: { key, aes } }) => {
    const S = crypto.subtle;
    let exported;
    try { await S.exportKey('raw', key); exported = 'exported'; } catch (e) { exported = e.name; }
    const sig = await S.sign('HMAC', key, new TextEncoder().encode('m'));
    postMessage({ sig, exported, key, type: key.type, usages: key.usages, algorithm: key.algorithm,
      isKey: key instanceof CryptoKey, aes: new Uint8Array(await S.exportKey('raw', aes))[0] });
  };`;
  const script = `(async () => {
    const S = crypto.subtle;
    const key = await S.importKey('raw', new Uint8Array(32).fill(6), { name: 'HMAC', hash: 'SHA-384' }, false, ['sign', 'verify']);
    const aes = await S.importKey('raw', new Uint8Array(16).fill(8), 'AES-KW', true, ['wrapKey']);
    const worker = new Worker('kw.js');
    const r = await new Promise((resolve) => {
      worker.onmessage = (e) => resolve(e.data);
      worker.onerror = (e) => resolve({ error: e.message });
      worker.postMessage({ key, aes });
    });
    const back = r.key;
    const mine = structuredClone(key);
    return [r.exported, r.type, r.usages, r.algorithm, r.isKey, r.aes,
      await S.verify('HMAC', key, r.sig, new TextEncoder().encode('m')),
      back instanceof CryptoKey && back !== key, back.extractable,
      await S.verify('HMAC', mine, r.sig, new TextEncoder().encode('m'))];
  })()`;
  const [out] = await inPages([{ url: 'app://host/clone.html', script }], { '/kw.js': worker });
  assert.deepStrictEqual(out, [T.kInvalidAccessErrorName, 'secret', ['sign', 'verify'],
    { name: 'HMAC', length: 256, hash: { name: 'SHA-384' } }, true, 8, true, true, false, true]);
});

test('every family gives what Node.js webcrypto gives on the same inputs, and the known answers', async () => {
  const inputs = await makeInputs();
  const cases = Object.values(FAMILIES).flat();
  const script = caseScript(cases, inputs);
  const [page] = await inPages([{ url: 'file://$DIR/cases.html', script }]);
  const node = await runHere(script);
  for (const [name] of cases) {
    assert.ok(!page[name]?.error, `${name}: the page failed with ${page[name]?.error}`);
    assert.ok(!node[name]?.error, `${name}: Node.js failed with ${node[name]?.error}`);
    assert.deepStrictEqual(page[name], node[name], `${name}: ${JSON.stringify(page[name])} ${JSON.stringify(node[name])}`);
    VECTORS[name]?.(page[name]);
  }
  assert.strictEqual(page['ecdsa P-256'][0], true);
  assert.deepStrictEqual(page['rsa pss'].slice(0, 3), [true, true, false]);
  assert.strictEqual(page['rsa oaep'][0], 'secret message');
});

test('signatures and ciphertexts a page makes are what Node.js verifies and decrypts', async () => {
  const inputs = await makeInputs();
  const script = `(async () => {
    ${PRELUDE}
    const I = ${JSON.stringify(inputs)};
    const S = crypto.subtle;
    const out = {};
    for (const c of ['P-256', 'P-384', 'P-521']) {
      const k = await S.importKey('pkcs8', unhex(I[c].pkcs8), { name: 'ECDSA', namedCurve: c }, false, ['sign']);
      out[c] = hex(await S.sign({ name: 'ECDSA', hash: I[c].hash }, k, unhex(I.msg)));
    }
    const pss = await S.importKey('pkcs8', unhex(I.rsa.pkcs8), { name: 'RSA-PSS', hash: 'SHA-256' }, false, ['sign']);
    out.pss = hex(await S.sign({ name: 'RSA-PSS', saltLength: 32 }, pss, unhex(I.msg)));
    const oaep = await S.importKey('spki', unhex(I.rsa.oaepSpki), { name: 'RSA-OAEP', hash: 'SHA-256' }, false, ['encrypt']);
    out.oaep = hex(await S.encrypt({ name: 'RSA-OAEP' }, oaep, utf8('from the page')));
    const gen = await S.generateKey({ name: 'ECDSA', namedCurve: 'P-256' }, false, ['sign', 'verify']);
    out.genSpki = hex(await S.exportKey('spki', gen.publicKey));
    out.genSig = hex(await S.sign({ name: 'ECDSA', hash: 'SHA-256' }, gen.privateKey, utf8('m')));
    return out;
  })()`;
  const [out] = await inPages([{ url: 'file://$DIR/sign.html', script }]);
  const msg = Buffer.from(inputs.msg, 'hex');
  const h = (x) => Buffer.from(x, 'hex');
  for (const c of ['P-256', 'P-384', 'P-521']) {
    const pub = await subtle.importKey('spki', h(inputs[c].spki), { name: 'ECDSA', namedCurve: c }, false, ['verify']);
    assert.ok(await subtle.verify({ name: 'ECDSA', hash: inputs[c].hash }, pub, h(out[c]), msg), c);
  }
  const pss = await subtle.importKey('spki', h(inputs.rsa.spki), { name: 'RSA-PSS', hash: 'SHA-256' }, false, ['verify']);
  assert.ok(await subtle.verify({ name: 'RSA-PSS', saltLength: 32 }, pss, h(out.pss), msg));
  const oaep = await subtle.importKey('pkcs8', h(inputs.rsa.oaepPkcs8), { name: 'RSA-OAEP', hash: 'SHA-256' }, false, ['decrypt']);
  assert.strictEqual(Buffer.from(await subtle.decrypt({ name: 'RSA-OAEP' }, oaep, h(out.oaep))).toString(), 'from the page');
  const gen = await subtle.importKey('spki', h(out.genSpki), { name: 'ECDSA', namedCurve: 'P-256' }, false, ['verify']);
  assert.ok(await subtle.verify({ name: 'ECDSA', hash: 'SHA-256' }, gen, h(out.genSig), Buffer.from('m')));
});

// [what is tried, expression (S: crypto.subtle; k.*: keys made first), the
// error name it rejects with, or 'ok:<value>' for what it resolves to].
const BAD = [
  ['unknown digest', `S.digest('SHA-3', new Uint8Array(1))`, 'NotSupportedError'],
  ['no arguments', `S.digest()`, 'TypeError'],
  ['a string as data', `S.digest('SHA-256', 'abc')`, 'TypeError'],
  ['a number as algorithm', `S.digest(256, new Uint8Array(1))`, 'NotSupportedError'],
  ['an algorithm without a name', `S.digest({}, new Uint8Array(1))`, 'TypeError'],
  ['a name whose toString throws', `S.digest({ name: { toString() { throw new RangeError('no'); } } }, new Uint8Array(1))`, 'RangeError'],
  ['a proxy that throws', `S.digest(new Proxy({}, { get() { throw new URIError('trap'); } }), new Uint8Array(1))`, 'URIError'],
  ['data detached by the algorithm getter', `(() => { const b = new ArrayBuffer(64); return S.digest({ get name() { structuredClone(b, { transfer: [b] }); return 'SHA-1'; } }, b).then((d) => d.byteLength); })()`, 'ok:20'],
  ['an AES key of 15 bytes', `S.importKey('raw', new Uint8Array(15), 'AES-GCM', false, ['encrypt'])`, 'DataError'],
  ['an AES key for signing', `S.importKey('raw', new Uint8Array(16), 'AES-GCM', false, ['sign'])`, 'SyntaxError'],
  ['a secret key without usages', `S.importKey('raw', new Uint8Array(16), 'AES-CBC', false, [])`, 'SyntaxError'],
  ['an unknown format', `S.importKey('der', new Uint8Array(16), 'AES-CBC', false, ['encrypt'])`, 'TypeError'],
  ['an unknown usage', `S.importKey('raw', new Uint8Array(16), 'AES-CBC', false, ['encrypt', 'launch'])`, 'TypeError'],
  ['usages not a sequence', `S.importKey('raw', new Uint8Array(16), 'AES-CBC', false, 'encrypt')`, 'TypeError'],
  ['a JWK that is a string', `S.importKey('jwk', '{}', 'AES-CBC', false, ['encrypt'])`, 'TypeError'],
  ['a JWK of the wrong kty', `S.importKey('jwk', { kty: 'RSA', k: 'AAAAAAAAAAAAAAAAAAAAAA' }, 'AES-CBC', false, ['encrypt'])`, 'DataError'],
  ['a JWK k that is not base64url', `S.importKey('jwk', { kty: 'oct', k: '!!!!' }, 'AES-CBC', false, ['encrypt'])`, 'DataError'],
  ['a JWK alg of another length', `S.importKey('jwk', { kty: 'oct', k: 'AAAAAAAAAAAAAAAAAAAAAA', alg: 'A256CBC' }, 'AES-CBC', false, ['encrypt'])`, 'DataError'],
  ['a JWK with ext false made extractable', `S.importKey('jwk', { kty: 'oct', k: 'AAAAAAAAAAAAAAAAAAAAAA', ext: false }, 'AES-CBC', true, ['encrypt'])`, 'DataError'],
  ['a JWK whose key_ops lack the usage', `S.importKey('jwk', { kty: 'oct', k: 'AAAAAAAAAAAAAAAAAAAAAA', key_ops: ['decrypt'] }, 'AES-CBC', false, ['encrypt'])`, 'DataError'],
  ['an EC JWK with a short x', `S.importKey('jwk', { kty: 'EC', crv: 'P-256', x: 'AAAA', y: 'AAAA' }, { name: 'ECDSA', namedCurve: 'P-256' }, true, ['verify'])`, 'DataError'],
  ['an EC JWK of another curve', `S.importKey('jwk', { kty: 'EC', crv: 'P-384', x: 'AAAA', y: 'AAAA' }, { name: 'ECDSA', namedCurve: 'P-256' }, true, ['verify'])`, 'DataError'],
  ['an RSA JWK that is no key', `S.importKey('jwk', { kty: 'RSA', n: 'AQ', e: 'AQAB' }, { name: 'RSA-PSS', hash: 'SHA-256' }, true, ['verify'])`, 'DataError'],
  ['garbage SPKI', `S.importKey('spki', new Uint8Array(40).fill(48), { name: 'ECDSA', namedCurve: 'P-256' }, true, ['verify'])`, 'DataError'],
  ['an SPKI of another curve', `S.importKey('spki', k.p384spki, { name: 'ECDSA', namedCurve: 'P-256' }, true, ['verify'])`, 'DataError'],
  ['an SPKI with bytes after it', `S.importKey('spki', new Uint8Array([...k.p384spki, 0]), { name: 'ECDSA', namedCurve: 'P-384' }, true, ['verify'])`, 'DataError'],
  ['an EC SPKI as Ed25519', `S.importKey('spki', k.p384spki, 'Ed25519', true, ['verify'])`, 'DataError'],
  ['an unknown curve', `S.importKey('raw', new Uint8Array(65), { name: 'ECDSA', namedCurve: 'P-999' }, true, ['verify'])`, 'NotSupportedError'],
  ['a point off the curve', `S.importKey('raw', new Uint8Array([4, ...new Uint8Array(64).fill(1)]), { name: 'ECDH', namedCurve: 'P-256' }, true, [])`, 'DataError'],
  ['an ECDH public key with usages', `S.importKey('raw', k.p384raw, { name: 'ECDH', namedCurve: 'P-384' }, true, ['deriveBits'])`, 'SyntaxError'],
  ['an Ed25519 key of 31 bytes', `S.importKey('raw', new Uint8Array(31), 'Ed25519', true, ['verify'])`, 'DataError'],
  ['raw RSA', `S.importKey('raw', new Uint8Array(256), { name: 'RSA-OAEP', hash: 'SHA-256' }, true, ['encrypt'])`, 'NotSupportedError'],
  ['an extractable PBKDF2 key', `S.importKey('raw', new Uint8Array(8), 'PBKDF2', true, ['deriveBits'])`, 'SyntaxError'],
  ['HMAC without a hash', `S.importKey('raw', new Uint8Array(8), { name: 'HMAC' }, true, ['sign'])`, 'TypeError'],
  ['HMAC with MD5', `S.importKey('raw', new Uint8Array(8), { name: 'HMAC', hash: 'MD5' }, true, ['sign'])`, 'NotSupportedError'],
  ['HMAC longer than its key', `S.importKey('raw', new Uint8Array(8), { name: 'HMAC', hash: 'SHA-256', length: 72 }, true, ['sign'])`, 'DataError'],
  ['an empty HMAC key', `S.importKey('raw', new Uint8Array(0), { name: 'HMAC', hash: 'SHA-256' }, true, ['sign'])`, 'DataError'],
  ['AES-GCM without an iv', `S.encrypt({ name: 'AES-GCM' }, k.gcm, new Uint8Array(4))`, 'TypeError'],
  ['AES-GCM with an empty iv', `S.encrypt({ name: 'AES-GCM', iv: new Uint8Array(0) }, k.gcm, new Uint8Array(4))`, 'OperationError'],
  ['AES-GCM tag of 33 bits', `S.encrypt({ name: 'AES-GCM', iv: new Uint8Array(12), tagLength: 33 }, k.gcm, new Uint8Array(4))`, 'OperationError'],
  ['AES-GCM tag out of octet range', `S.encrypt({ name: 'AES-GCM', iv: new Uint8Array(12), tagLength: 300 }, k.gcm, new Uint8Array(4))`, 'TypeError'],
  ['AES-GCM tag NaN', `S.encrypt({ name: 'AES-GCM', iv: new Uint8Array(12), tagLength: NaN }, k.gcm, new Uint8Array(4))`, 'TypeError'],
  ['AES-GCM ciphertext shorter than its tag', `S.decrypt({ name: 'AES-GCM', iv: new Uint8Array(12) }, k.gcm, new Uint8Array(15))`, 'OperationError'],
  ['AES-GCM ciphertext tampered', `S.encrypt({ name: 'AES-GCM', iv: new Uint8Array(12) }, k.gcm, new Uint8Array(4)).then((c) => { const b = new Uint8Array(c); b[0] ^= 1; return S.decrypt({ name: 'AES-GCM', iv: new Uint8Array(12) }, k.gcm, b); })`, 'OperationError'],
  ['AES-CBC iv of 15 bytes', `S.encrypt({ name: 'AES-CBC', iv: new Uint8Array(15) }, k.cbc, new Uint8Array(4))`, 'OperationError'],
  ['AES-CBC bad padding', `S.decrypt({ name: 'AES-CBC', iv: new Uint8Array(16) }, k.cbc, new Uint8Array(16))`, 'OperationError'],
  ['AES-CBC ciphertext not whole blocks', `S.decrypt({ name: 'AES-CBC', iv: new Uint8Array(16) }, k.cbc, new Uint8Array(17))`, 'OperationError'],
  ['AES-CTR counter length 0', `S.encrypt({ name: 'AES-CTR', counter: new Uint8Array(16), length: 0 }, k.ctr, new Uint8Array(4))`, 'OperationError'],
  ['AES-CTR counter length 129', `S.encrypt({ name: 'AES-CTR', counter: new Uint8Array(16), length: 129 }, k.ctr, new Uint8Array(4))`, 'OperationError'],
  ['AES-CTR counter of 8 bytes', `S.encrypt({ name: 'AES-CTR', counter: new Uint8Array(8), length: 64 }, k.ctr, new Uint8Array(4))`, 'OperationError'],
  ['AES-CTR counter that would repeat', `S.encrypt({ name: 'AES-CTR', counter: new Uint8Array(16), length: 2 }, k.ctr, new Uint8Array(80))`, 'OperationError'],
  ['a key without the usage', `S.decrypt({ name: 'AES-GCM', iv: new Uint8Array(12) }, k.gcmEncryptOnly, new Uint8Array(32))`, 'InvalidAccessError'],
  ['a key of another algorithm', `S.encrypt({ name: 'AES-GCM', iv: new Uint8Array(12) }, k.cbc, new Uint8Array(4))`, 'InvalidAccessError'],
  ['a plain object as key', `S.encrypt({ name: 'AES-GCM', iv: new Uint8Array(12) }, { type: 'secret', algorithm: { name: 'AES-GCM' } }, new Uint8Array(4))`, 'TypeError'],
  ['an object made from CryptoKey.prototype', `S.encrypt({ name: 'AES-GCM', iv: new Uint8Array(12) }, Object.create(CryptoKey.prototype), new Uint8Array(4))`, 'TypeError'],
  ['AES-KW for encrypt', `S.encrypt('AES-KW', k.kw, new Uint8Array(16))`, 'NotSupportedError'],
  ['HMAC with an AES key', `S.sign('HMAC', k.gcm, new Uint8Array(4))`, 'InvalidAccessError'],
  ['ECDSA without a hash', `S.sign({ name: 'ECDSA' }, k.ec.privateKey, new Uint8Array(4))`, 'TypeError'],
  ['ECDSA signing with the public key', `S.sign({ name: 'ECDSA', hash: 'SHA-256' }, k.ec.publicKey, new Uint8Array(4))`, 'InvalidAccessError'],
  ['an ECDSA signature of the wrong length', `S.verify({ name: 'ECDSA', hash: 'SHA-256' }, k.ec.publicKey, new Uint8Array(63), new Uint8Array(4))`, 'ok:false'],
  ['RSA-PSS with a huge salt', `S.verify({ name: 'RSA-PSS', saltLength: 2 ** 32 - 1 }, k.pss.publicKey, new Uint8Array(128), new Uint8Array(4))`, 'ok:false'],
  ['RSA-PSS salt out of range', `S.sign({ name: 'RSA-PSS', saltLength: -1 }, k.pss.privateKey, new Uint8Array(4))`, 'TypeError'],
  ['RSA-OAEP data too long', `S.encrypt({ name: 'RSA-OAEP' }, k.oaep.publicKey, new Uint8Array(1000))`, 'OperationError'],
  ['RSA-OAEP garbage ciphertext', `S.decrypt({ name: 'RSA-OAEP' }, k.oaep.privateKey, new Uint8Array(128))`, 'OperationError'],
  ['export a non-extractable key', `S.exportKey('raw', k.gcm)`, 'InvalidAccessError'],
  ['export RSA as raw', `S.exportKey('raw', k.pss.publicKey)`, 'NotSupportedError'],
  ['export a private key as SPKI', `S.exportKey('spki', k.ec.privateKey)`, 'InvalidAccessError'],
  ['export a secret key as PKCS#8', `S.exportKey('pkcs8', k.cbc)`, 'NotSupportedError'],
  ['export something that is no key', `S.exportKey('raw', new Uint8Array(4))`, 'TypeError'],
  ['an AES key of 100 bits', `S.generateKey({ name: 'AES-GCM', length: 100 }, true, ['encrypt'])`, 'OperationError'],
  ['a publicExponent that is an array', `S.generateKey({ name: 'RSA-PSS', modulusLength: 1024, publicExponent: [1, 0, 1], hash: 'SHA-256' }, true, ['sign'])`, 'TypeError'],
  ['an RSA modulus of 100 bits', `S.generateKey({ name: 'RSA-PSS', modulusLength: 100, publicExponent: new Uint8Array([1, 0, 1]), hash: 'SHA-256' }, true, ['sign'])`, 'OperationError'],
  ['an even public exponent', `S.generateKey({ name: 'RSA-PSS', modulusLength: 1024, publicExponent: new Uint8Array([2]), hash: 'SHA-256' }, true, ['sign'])`, 'OperationError'],
  ['a key pair only for verifying', `S.generateKey({ name: 'ECDSA', namedCurve: 'P-256' }, true, ['verify'])`, 'SyntaxError'],
  ['an ECDSA key for encrypting', `S.generateKey({ name: 'ECDSA', namedCurve: 'P-256' }, true, ['sign', 'encrypt'])`, 'SyntaxError'],
  ['generate a hash', `S.generateKey('SHA-256', true, ['sign'])`, 'NotSupportedError'],
  ['an HMAC key of 0 bits', `S.generateKey({ name: 'HMAC', hash: 'SHA-256', length: 0 }, true, ['sign'])`, 'OperationError'],
  ['PBKDF2 with 0 iterations', `S.deriveBits({ name: 'PBKDF2', salt: new Uint8Array(4), iterations: 0, hash: 'SHA-256' }, k.pbkdf2, 128)`, 'OperationError'],
  ['PBKDF2 with -1 iterations', `S.deriveBits({ name: 'PBKDF2', salt: new Uint8Array(4), iterations: -1, hash: 'SHA-256' }, k.pbkdf2, 128)`, 'TypeError'],
  ['PBKDF2 of 7 bits', `S.deriveBits({ name: 'PBKDF2', salt: new Uint8Array(4), iterations: 1, hash: 'SHA-256' }, k.pbkdf2, 7)`, 'OperationError'],
  ['PBKDF2 without a length', `S.deriveBits({ name: 'PBKDF2', salt: new Uint8Array(4), iterations: 1, hash: 'SHA-256' }, k.pbkdf2, null)`, 'OperationError'],
  ['HKDF without info', `S.deriveBits({ name: 'HKDF', salt: new Uint8Array(4), hash: 'SHA-256' }, k.hkdf, 128)`, 'TypeError'],
  ['HKDF longer than 255 hashes', `S.deriveBits({ name: 'HKDF', salt: new Uint8Array(4), info: new Uint8Array(0), hash: 'SHA-1' }, k.hkdf, 8 * 20 * 256)`, 'OperationError'],
  ['ECDH without public', `S.deriveBits({ name: 'ECDH' }, k.dh.privateKey, 128)`, 'TypeError'],
  ['ECDH with a private key as public', `S.deriveBits({ name: 'ECDH', public: k.dh.privateKey }, k.dh.privateKey, 128)`, 'InvalidAccessError'],
  ['ECDH with a key of another curve', `S.deriveBits({ name: 'ECDH', public: k.dh384 }, k.dh.privateKey, 128)`, 'InvalidAccessError'],
  ['ECDH longer than its secret', `S.deriveBits({ name: 'ECDH', public: k.dh.publicKey }, k.dh.privateKey, 264)`, 'OperationError'],
  ['deriveKey to ECDSA', `S.deriveKey({ name: 'ECDH', public: k.dh.publicKey }, k.dh.privateKey, { name: 'ECDSA', namedCurve: 'P-256' }, true, ['sign'])`, 'NotSupportedError'],
  ['deriveKey to HMAC of 0 bits', `S.deriveKey({ name: 'ECDH', public: k.dh.publicKey }, k.dh.privateKey, { name: 'HMAC', hash: 'SHA-256', length: 0 }, true, ['sign'])`, 'TypeError'],
  ['deriveBits with a key only for deriveKey', `S.deriveBits({ name: 'HKDF', salt: new Uint8Array(4), info: new Uint8Array(0), hash: 'SHA-256' }, k.hkdfKeyOnly, 128)`, 'InvalidAccessError'],
  ['wrap a non-extractable key', `S.wrapKey('raw', k.gcm, k.kw, 'AES-KW')`, 'InvalidAccessError'],
  ['AES-KW of 20 bytes', `S.wrapKey('raw', k.hmac20, k.kw, 'AES-KW')`, 'OperationError'],
  ['wrap with a key lacking wrapKey', `S.wrapKey('raw', k.cbc2, k.cbc, { name: 'AES-CBC', iv: new Uint8Array(16) })`, 'InvalidAccessError'],
  ['unwrap tampered AES-KW', `S.unwrapKey('raw', new Uint8Array(24), k.kw, 'AES-KW', 'AES-CBC', true, ['encrypt'])`, 'OperationError'],
  ['unwrap a JWK that is no JSON', `S.encrypt({ name: 'AES-CBC', iv: new Uint8Array(16) }, k.cbcWrap, new TextEncoder().encode('{not json')).then((w) => S.unwrapKey('jwk', w, k.cbcWrap, { name: 'AES-CBC', iv: new Uint8Array(16) }, 'AES-CBC', true, ['encrypt']))`, 'DataError'],
  ['unwrap to a key without usages', `S.wrapKey('raw', k.cbc2, k.kw2, 'AES-KW').then((w) => S.unwrapKey('raw', w, k.kw2, 'AES-KW', 'AES-CBC', true, []))`, 'SyntaxError'],
];

test('hostile arguments reject with the standard error and leave the renderer working', async () => {
  const script = `(async () => {
    const S = crypto.subtle;
    const aes = (name, usages, bytes = 16, ex = false) => S.importKey('raw', new Uint8Array(bytes).fill(2), name, ex, usages);
    const k = {
      gcm: await aes('AES-GCM', ['encrypt', 'decrypt']),
      gcmEncryptOnly: await aes('AES-GCM', ['encrypt']),
      cbc: await aes('AES-CBC', ['encrypt', 'decrypt'], 16, true),
      cbc2: await aes('AES-CBC', ['encrypt'], 32, true),
      cbcWrap: await aes('AES-CBC', ['encrypt', 'unwrapKey']),
      ctr: await aes('AES-CTR', ['encrypt']),
      kw: await aes('AES-KW', ['wrapKey', 'unwrapKey']),
      kw2: await aes('AES-KW', ['wrapKey', 'unwrapKey'], 24),
      hmac20: await S.importKey('raw', new Uint8Array(20), { name: 'HMAC', hash: 'SHA-1' }, true, ['sign']),
      pbkdf2: await S.importKey('raw', new Uint8Array(8), 'PBKDF2', false, ['deriveBits']),
      hkdf: await S.importKey('raw', new Uint8Array(8), 'HKDF', false, ['deriveBits']),
      hkdfKeyOnly: await S.importKey('raw', new Uint8Array(8), 'HKDF', false, ['deriveKey']),
      ec: await S.generateKey({ name: 'ECDSA', namedCurve: 'P-256' }, false, ['sign', 'verify']),
      dh: await S.generateKey({ name: 'ECDH', namedCurve: 'P-256' }, false, ['deriveBits', 'deriveKey']),
      pss: await S.generateKey({ name: 'RSA-PSS', modulusLength: 1024, publicExponent: new Uint8Array([1, 0, 1]), hash: 'SHA-256' }, false, ['sign', 'verify']),
      oaep: await S.generateKey({ name: 'RSA-OAEP', modulusLength: 1024, publicExponent: new Uint8Array([1, 0, 1]), hash: 'SHA-256' }, false, ['encrypt', 'decrypt']),
    };
    const p384 = await S.generateKey({ name: 'ECDH', namedCurve: 'P-384' }, true, ['deriveBits']);
    k.dh384 = p384.publicKey;
    k.p384spki = new Uint8Array(await S.exportKey('spki', p384.publicKey));
    k.p384raw = new Uint8Array(await S.exportKey('raw', p384.publicKey));
    const out = [];
    for (const [what, run] of [${BAD.map(([w, e]) => `[${JSON.stringify(w)}, () => ${e}]`).join(',\n')}]) {
      let promise;
      try {
        promise = run();
      } catch (e) {
        out.push([what, 'threw ' + e.name]);
        continue;
      }
      if (!(promise instanceof Promise)) { out.push([what, 'no promise']); continue; }
      out.push([what, await promise.then((v) => 'ok:' + v, (e) => e instanceof Error || e instanceof DOMException ? e.name : 'odd ' + String(e))]);
    }
    // The interfaces themselves.
    const getter = Object.getOwnPropertyDescriptor(CryptoKey.prototype, 'type').get;
    const tries = [() => new CryptoKey(), () => new SubtleCrypto(), () => getter.call({}), () => getter.call(S),
      () => structuredClone(k.gcm)];
    for (const t of tries) { try { t(); out.push('no error'); } catch (e) { out.push(e.name); } }
    // A non-extractable key shows no material anywhere script can look.
    out.push(Reflect.ownKeys(k.gcm).length, JSON.stringify(k.gcm), Object.keys(k.gcm.algorithm).sort().join(),
      k.gcm.algorithm === k.gcm.algorithm, k.gcm.usages === k.gcm.usages);
    out.push(new Uint8Array(await S.digest('SHA-256', new Uint8Array(0)))[0]);
    return out;
  })()`;
  const [out] = await inPages([{ url: 'app://host/bad.html', script }]);
  // The standard's DOMException names as the runtime spells them.
  const named = (e) => T[`k${e}Name`] ?? e;
  assert.deepStrictEqual(out.slice(0, BAD.length), BAD.map(([what, , expected]) => [what, named(expected)]));
  assert.deepStrictEqual(out.slice(BAD.length), ['TypeError', 'TypeError', 'TypeError', 'TypeError',
    CLONED, 0, '{}', 'length,name', true, true, 0xe3]);
});
