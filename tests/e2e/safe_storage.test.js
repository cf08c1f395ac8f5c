'use strict';
// Safe storage on a fixture application: round trips, the errors of each
// refused input before and after ready, the hooks, and the key file in the
// user-data folder (made 0600, read by a later run, refused when others
// could read it).
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run, scratchFolders } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const configs = scratchFolders('brivanel-safe-storage-');
const app = fixture('safe_storage_app');

// With logging on, so the refusal of a key file can be seen.
async function scenario(config, ...args) {
  const r = await run([`--${T.kEnableLoggingSwitch}`, app, texts, ...args],
    { env: { XDG_CONFIG_HOME: config } });
  return { out: reportOf(r), stderr: r.stderr };
}

const error = (text) => `Error: ${text}`;

test('safe storage: round trips, refused inputs, the switches', async () => {
  const config = configs();
  const { out } = await scenario(config, 'table');
  assert.deepStrictEqual(out.functions, [T.kDecryptStringFunction, T.kEncryptStringFunction,
    T.kIsEncryptionAvailableFunction, T.kIgnoreStorageFlagFunction]);
  // Unavailable before ready: the one text for both.
  assert.deepStrictEqual(out.beforeReady, { available: false,
    encrypt: error(T.kSafeStorageNotReadyError), decrypt: error(T.kSafeStorageNotReadyError) });
  assert.strictEqual(out.available, true);
  // "", "é😀" and 1 MiB: the prefix, nonce and tag around the text's bytes.
  const overhead = T.kStringPrefix.length + 12 + 16;
  assert.deepStrictEqual(out.roundTrips, Array(3).fill(
    { buffer: true, prefix: T.kStringPrefix, extra: overhead, same: true }));
  assert.strictEqual(out.differPerCall, true);
  assert.strictEqual(out.empty, '');
  // One byte, two bytes, the prefix only after the first byte.
  assert.deepStrictEqual(out.badPrefix, Array(3).fill(error(T.kDecryptBadPrefixError)));
  // A string, never an argument error; a typed array reads as a buffer.
  assert.deepStrictEqual(out.notBuffer, [error(T.kDecryptNotBufferError), null,
    error(T.kDecryptNotBufferError)]);
  // Damage anywhere, a cut tag, nothing but the header, the other prefix:
  // the one failure, never garbage.
  const failed = error(T.kDecryptFailedError);
  assert.deepStrictEqual(out.damaged, { flipped: [failed, failed, failed], cutTag: failed,
    onlyHeader: failed, v11: failed });
  assert.deepStrictEqual(out.arguments, {
    encryptNone: 'TypeError: Insufficient number of arguments.',
    encryptNumber: 'TypeError: Error processing argument at index 0, conversion failure from number',
    decryptNone: 'TypeError: Insufficient number of arguments.',
    flag: 'undefined',
  });
  // One failed encryption, then they work again.
  assert.deepStrictEqual(out.failedOnce, [error(T.kEncryptFailedError), 'x']);
  // Off after ready: each function's own text.
  assert.deepStrictEqual(out.off, { available: false, encrypt: error(T.kEncryptUnavailableError),
    decrypt: error(T.kDecryptUnavailableError) });
  assert.deepStrictEqual(out.onAgain, [true, 'secret']);
  // The key: 32 bytes, the user's alone, in a folder that is the user's alone.
  const key = path.join(out.userData, T.kKeyFileName);
  assert.strictEqual(fs.statSync(key).mode & 0o777, 0o600);
  assert.strictEqual(fs.statSync(key).size, 32);
  assert.strictEqual(fs.statSync(out.userData).mode & 0o777, 0o700);
});

test('a later run decrypts with the same key; another user-data folder cannot', async () => {
  const config = configs();
  const text = 'kept é😀 across runs';
  const { out: first } = await scenario(config, 'encrypt', text);
  const key = fs.readFileSync(path.join(first.userData, T.kKeyFileName));
  const { out: second } = await scenario(config, 'decrypt', first.sealed);
  assert.strictEqual(second.opened, text);
  // The key file was read, not made again.
  assert.ok(fs.readFileSync(path.join(first.userData, T.kKeyFileName)).equals(key));
  const { out: other } = await scenario(configs(), 'decrypt', first.sealed);
  assert.strictEqual(other.opened, error(T.kDecryptFailedError));
});

test('a key file others could read, or of another size, makes encryption unavailable and is kept', async () => {
  for (const [mode, size] of [[0o644, 32], [0o600, 16]]) {
    const config = configs();
    const userData = path.join(config, 'safe-storage-app');
    fs.mkdirSync(userData, { mode: 0o700 });
    const keyPath = path.join(userData, T.kKeyFileName);
    const key = Buffer.alloc(size, 7);
    fs.writeFileSync(keyPath, key, { mode });
    fs.chmodSync(keyPath, mode);
    const { out, stderr } = await scenario(config, 'available');
    assert.deepStrictEqual(out.available, [false, false], `mode ${mode.toString(8)} size ${size}`);
    // Logged once, however often it is asked.
    assert.strictEqual(stderr.split(keyPath).length - 1, 1, stderr);
    assert.ok(fs.readFileSync(keyPath).equals(key));
    assert.strictEqual(fs.statSync(keyPath).mode & 0o777, mode);
  }
});
