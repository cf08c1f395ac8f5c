'use strict';
// A session's request hooks on a fixture application: the listener setters
// with their filters and refusals.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const app = fixture('request_hooks_app');

async function scenario(name) {
  const r = await run([app, texts, name], { env: { XDG_CONFIG_HOME: tempDir() }, timeoutMs: 60000 });
  return reportOf(r).result;
}

const typeError = (text) => `TypeError: ${text}`;

test('request hooks: the eight setters install, replace and remove, and refuse bad filters and listeners', async () => {
  const r = await scenario('setters');
  assert.strictEqual(r.typeName, T.kRequestHooksTypeName);
  assert.strictEqual(r.sameObject, true);
  assert.strictEqual(r.construct, `Error: ${T.kRequestHooksConstructionError}`);
  assert.match(r.wrongReceiver, /^TypeError: /);
  const urlsError = typeError(T.kFilterUrlsError);
  const listenerError = typeError(T.kListenerTypeError);
  const setters = [T.kBeforeRequestSetter, T.kBeforeSendingHeadersSetter, T.kResponseHeadersSetter,
    T.kHeadersSentSetter, T.kRedirectSetter, T.kResponseStartedSetter, T.kFailedSetter, T.kCompletedSetter];
  assert.deepStrictEqual(Object.keys(r.stages), setters);
  for (const [name, s] of Object.entries(r.stages)) {
    const at = `setter ${name}`;
    assert.strictEqual(s.initially, false, at);
    assert.deepStrictEqual(s.functionOnly, [null, true], at);
    assert.deepStrictEqual(s.replaced, [null, true], at);
    assert.deepStrictEqual(s.removed, [null, false], at);
    assert.deepStrictEqual(s.removedWithFilter, [null, null, false], at);
    assert.deepStrictEqual(s.typesOnly, [null, true], at);
    assert.strictEqual(s.typesString, null, at);
    // Refusals leave the table as it was (empty here).
    assert.deepStrictEqual(s.noUrls, [urlsError, false], at);
    assert.deepStrictEqual(s.numberInUrls, [urlsError, false], at);
    assert.strictEqual(s.urlsNotArray, urlsError, at);
    // Of two bad patterns, the first in byte order is reported.
    assert.strictEqual(s.badPatterns,
      typeError(`${T.kInvalidPatternPrefix}http://a.test: ${T.kPatternEmptyPath}`), at);
    assert.strictEqual(s.badPort,
      typeError(`${T.kInvalidPatternPrefix}http://a.test:x/: ${T.kPatternInvalidPort}`), at);
    assert.deepStrictEqual(s.unknownType, [typeError(`${T.kUnknownTypePrefix}pictures`), false], at);
    assert.strictEqual(s.noArgument, listenerError, at);
    assert.strictEqual(s.undefinedArgument, listenerError, at);
    assert.strictEqual(s.filterAlone, listenerError, at);
    assert.strictEqual(s.notAFunction, listenerError, at);
    assert.strictEqual(s.finally, false, at);
  }
  assert.strictEqual(r.oneLeft, true);
  assert.strictEqual(r.noneLeft, false);
});
