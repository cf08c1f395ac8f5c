'use strict';
// The protocol object on a fixture application: its table of schemes,
// completion functions and the deprecation warnings.
const test = require('node:test');
const assert = require('node:assert');
const { fixture, run } = require('./harness');
const T = require('./fixed_texts');

test('protocol: the table, completion functions, warnings and is-handled', async () => {
  const r = await run([fixture('protocol_app')]);
  assert.strictEqual(r.code, 0, r.stderr);
  const line = r.stdout.split('\n').find((l) => l.startsWith('{'));
  assert.ok(line, r.stdout + r.stderr);
  const s = JSON.parse(line);
  assert.strictEqual(s.beforeReady, `Error: ${T.kProtocolBeforeReadyError}`);
  assert.deepStrictEqual(s.standard, []);
  // Schemes are lower-case: "MyApp" registered "myapp", and the second
  // registration of it fails.
  assert.strictEqual(s.first, true);
  assert.strictEqual(s.second, false);
  assert.strictEqual(s.registeredLower, true);
  assert.strictEqual(s.registeredUpper, true);
  assert.strictEqual(s.intercept, true);
  assert.strictEqual(s.unregister, true);
  assert.strictEqual(s.unregisterAgain, false);
  assert.strictEqual(s.unintercept, true);
  assert.strictEqual(s.uninterceptAgain, false);
  assert.deepStrictEqual(s.interceptTwice, [true, false]);
  assert.strictEqual(s.notFunction, true);
  assert.deepStrictEqual(s.calls, [
    T.kSchemeRegisteredError, null, null, T.kSchemeNotRegisteredError,
    T.kSchemeNotInterceptedError, T.kSchemeInterceptedError,
  ]);
  assert.deepStrictEqual([s.handledHttps, s.handledX, s.handledNone], [true, true, false]);
  // One warning per call with a completion function, one per is-handled.
  const count = (type) => s.warnings.filter((w) => w === type).length;
  assert.strictEqual(count(T.kProtocolCallbackWarningType), 6);
  assert.strictEqual(count(T.kIsProtocolHandledWarningType), 3);
});
