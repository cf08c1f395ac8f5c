'use strict';
// The dialog module's certificate trust: a certificate whose chain's one
// fault is an untrusted root joins the trusted roots once the user says
// yes at the trust prompt (answered by the dialog driver), and requests to
// its server then succeed; a trusted chain resolves without a prompt; any
// other fault (a bad signature, an expired certificate) or the user's no
// rejects, and nothing is added.
const test = require('node:test');
const assert = require('node:assert');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const T = require('./fixed_texts');
const { makeCertificates, startServer, text } = require('./net_servers');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const certs = makeCertificates();

async function scenario(body) {
  const dir = tempDir();
  const file = path.join(dir, 'scenario.js');
  fs.writeFileSync(file, `'use strict';\nmodule.exports = async ({ brivanel, net, T, hooks, load }) => {\n` +
    `const trust = (...a) => brivanel[T.kDialogPublicName][T.kShowCertificateTrustDialogFunction](...a);\n` +
    `const outcome = (p) => p.then(() => 'resolved', (e) => e.message);\n` +
    `const code = async (url) => { const r = await load({ url }); ` +
    `const e = r.events.find((x) => x[0] === T.kErrorEvent); return e ? e[1] : 0; };\n` +
    `const yes = () => hooks[T.kDialogQueueAnswerHook]({ [T.kDialogAnswerButtonKey]: 6 });\n` +
    `const no = () => hooks[T.kDialogQueueAnswerHook]({ [T.kDialogAnswerButtonKey]: 7 });\n` +
    `${body}\n};\n`);
  const r = await run([fixture('net_module_app'), texts, file], { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir }, timeoutMs: 90000 });
  return reportOf(r).result;
}

// The certificate with one bit of its signature flipped.
function badSignature(pem) {
  const der = Buffer.from(new crypto.X509Certificate(pem).raw);
  der[der.length - 1] ^= 1;
  return `-----BEGIN CERTIFICATE-----\n${der.toString('base64').replace(/.{64}/g, '$&\n')}\n-----END CERTIFICATE-----\n`;
}

test('an untrusted root is added on yes; no, other faults and bad calls reject', async () => {
  const selfSigned = await startServer({ tls: true, tlsOptions: certs.selfSigned, routes: { '/': text('ok') } });
  try {
    const result = await scenario(`
      const url = ${JSON.stringify(selfSigned.url + '/')};
      const cert = { [T.kCertDataKey]: ${JSON.stringify(certs.selfSigned.cert)} };
      const out = { before: await code(url) };
      no();
      out.refused = await outcome(trust(null, cert, 'Trust it?'));
      out.prompt = await hooks[T.kDialogNextHook]();
      out.stillFailing = await code(url);
      // Expired and not trusted (0x21): no prompt, so the yes stays queued.
      yes();
      out.expired = await outcome(trust(null, { [T.kCertDataKey]: ${JSON.stringify(certs.expired.cert)} }, ''));
      out.accepted = await outcome(trust(null, cert, ''));
      out.after = await code(url);
      // Already trusted: resolves without asking (a no stays queued).
      no();
      out.again = await outcome(trust(null, cert, ''));
      return out;
    `);
    assert.strictEqual(result.before, 'net::ERR_CERT_AUTHORITY_INVALID');
    assert.strictEqual(result.refused, T.kCertificateNotTrustedError);
    assert.strictEqual(result.prompt[T.kDialogRecordCommonButtonsKey], 0x2 | 0x4);
    assert.strictEqual(result.prompt[T.kDialogRecordOnUiThreadKey], true);
    assert.strictEqual(result.stillFailing, result.before);
    assert.strictEqual(result.expired, T.kCertificateNotTrustedError);
    assert.strictEqual(result.accepted, 'resolved');
    assert.strictEqual(result.after, 0);
    assert.strictEqual(result.again, 'resolved');
  } finally {
    await selfSigned.close();
  }
});

test('a trusted chain resolves without a prompt; a bad signature rejects', async () => {
  const result = await scenario(`
    hooks[T.kNetAddTrustedRootHook](${JSON.stringify(certs.ca)});
    const thrown = (f) => { try { f(); return null; } catch (e) { return e.message; } };
    no();
    const out = { trusted: await outcome(trust(null, { [T.kCertDataKey]: ${JSON.stringify(certs.good.cert)} }, '')) };
    yes();
    out.badSignature = await outcome(trust(null, { [T.kCertDataKey]: ${JSON.stringify(badSignature(certs.good.cert))} }, ''));
    out.undefinedWindow = thrown(() => trust(undefined, { [T.kCertDataKey]: ${JSON.stringify(certs.good.cert)} }, ''));
    out.plainWindow = thrown(() => trust({}, { [T.kCertDataKey]: ${JSON.stringify(certs.good.cert)} }, ''));
    out.noCertificate = thrown(() => trust(null, {}, ''));
    out.noMessage = thrown(() => trust(null, { [T.kCertDataKey]: ${JSON.stringify(certs.good.cert)} }, 5));
    return out;
  `);
  assert.strictEqual(result.trusted, 'resolved');
  assert.strictEqual(result.badSignature, T.kCertificateNotTrustedError);
  for (const [key, index] of [['undefinedWindow', 0], ['plainWindow', 0], ['noCertificate', 1], ['noMessage', 2]])
    assert.ok(result[key].startsWith(`${T.kArgumentErrorBeforeIndex}${index}`), `${key}: ${result[key]}`);
});
