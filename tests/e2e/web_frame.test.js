'use strict';
// The web-frame module's frame object on a test-hook page of a real
// renderer: zoom through the browser's session map, preferences, the spell
// checker without host, injected sheets, text commit, the frame tree, a
// gone frame, the eval policy, script in the main and isolated worlds, the
// worlds' set-up, the runtime's reserved element names and the page's
// show-ready event.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe } = require('./harness');
const { runScenario } = require('./page_ipc_scenario');

const T = require(path.join(path.dirname(exe), 'fixed_texts.json'));

// A page script that runs `body` (with f, the frame object, and
// check(name, fn) recording fn's value or its error's message) once the
// page has loaded, then sends the record; the scenario answers it.
async function onPage(body, { head = '', options = {}, events = [] } = {}) {
  const { result } = await runScenario(`</script>${head}<script>
    const test = ${'__brivanelTestIpc'};
    const T = ${JSON.stringify(T)};
    const f = test.${T.kTestIpcWebFrame};
    const out = {};
    const check = (name, fn) => {
      try { out[name] = fn(); } catch (e) { out[name] = { error: e.message, type: e.constructor.name }; }
    };
    const wait = (ms) => new Promise((r) => setTimeout(r, ms));
    addEventListener('load', async () => {
      try { await (async () => { ${body} })(); } catch (e) { out.failed = e.stack; }
      test.ipc.${T.kIpcSendMethod}(false, 'out', JSON.stringify(out));
    });
  `, `
    const seen = {};
    for (const name of ${JSON.stringify(events)}) object().on(name, () => { seen[name] = (seen[name] || 0) + 1; });
    const got = new Promise((resolve) => object().on(T.kPageMessageEvent, (e, i, c, v) => resolve(v)));
    load();
    const out = JSON.parse(await got);
    await new Promise((r) => setTimeout(r, 200));
    return { out, seen };
  `, { options, subframeScript: '1' });
  assert.strictEqual(result.out.failed, undefined, result.out.failed);
  return result;
}

const gone = (member) => ({ error: T.kFrameGoneLead + member + T.kFrameGoneTail, type: 'Error' });
const levelError = { error: T.kZoomLevelError, type: 'Error' };
const factorError = { error: T.kZoomFactorError, type: 'Error' };

test('zoom goes through the browser and refuses what is no level', async () => {
  // [call, argument, what it raises (undefined: nothing), the level after]
  const cases = [
    ['setZoomLevel', 2, undefined, 2],
    ['setZoomLevel', 'NaN', levelError, 2],
    ['setZoomLevel', 'Infinity', levelError, 2],
    ['setZoomLevel', '-Infinity', levelError, 2],
    ['setZoomFactor', 'Infinity', levelError, 2],
    ['setZoomFactor', 'NaN', levelError, 2],
    ['setZoomFactor', 0, factorError, 2],
    ['setZoomFactor', -1, factorError, 2],
    ['setZoomFactor', 1e-20, factorError, 2],
    ['setZoomFactor', 1, undefined, 0],
    ['setZoomFactor', 1.44, undefined, 2],
    ['setZoomFactor', 2.220446049250313e-16, undefined, -197.7],
  ];
  const { out } = await onPage(`
    check('initial', () => [f.${T.kFrameGetZoomLevel}(), f.${T.kFrameGetZoomFactor}()]);
    ${cases.map(([call, arg], i) => `
      check('r${i}', () => f[${JSON.stringify(call)}](${arg}));
      check('l${i}', () => Math.round(f.${T.kFrameGetZoomLevel}() * 10) / 10);`).join('')}
  `);
  assert.deepStrictEqual(out.initial, [0, 1]);
  cases.forEach(([call, arg, raised, level], i) => {
    assert.deepStrictEqual([out[`r${i}`], out[`l${i}`]], [raised, level], `${call}(${arg})`);
  });
});

test('preferences, spelling, sheets, text and the frame tree', async () => {
  const { out, seen } = await onPage(`
    check('prefs', () => ['${T.kPreferenceIsWebView}', '${T.kPreferenceHiddenPage}',
      '${T.kPreferenceNodeIntegration}', '${T.kPreferenceContextIsolation}', 'isWebview', '']
      .map((k) => f.${T.kFrameGetWebPreference}(k)));
    check('spelling', () => ['qwzxv', 'the'].map((w) =>
      [f.${T.kFrameIsWordMisspelled}(w), f.${T.kFrameGetWordSuggestions}(w)]));
    const color = () => getComputedStyle(document.body).color;
    check('sheets', () => {
      const rows = [];
      for (const options of [undefined, { ${T.kCssOriginKey}: 'USER' }, 7, { ${T.kCssOriginKey}: '${T.kCssOriginUser}' }]) {
        const key = f.${T.kFrameInsertCss}('body { color: rgb(1, 2, 3); }', options);
        const applied = color();
        f.${T.kFrameRemoveInsertedCss}(key);
        rows.push([typeof key, key.length > 0, applied, color()]);
      }
      f.${T.kFrameRemoveInsertedCss}('no such key');
      return rows;
    });
    check('text', () => {
      const input = document.createElement('input');
      input.value = 'abcd';
      document.body.append(input);
      input.focus();
      input.setSelectionRange(1, 3);
      let event = null;
      input.addEventListener('input', (e) => { event = e.data; });
      f.${T.kFrameInsertText}('XY');
      return [input.value, input.selectionStart, event];
    });
    check('tree', () => {
      const child = f.${T.kFrameFirstChild};
      child.${T.kFrameSetName}('kid');
      return {
        topTwice: [f.${T.kFrameTop} === f.${T.kFrameTop}, f.${T.kFrameTop}.${T.kFrameRoutingId} === f.${T.kFrameRoutingId}],
        mainParent: f.${T.kFrameParent}, opener: f.${T.kFrameOpener},
        childParent: child.${T.kFrameParent}.${T.kFrameRoutingId} === f.${T.kFrameRoutingId},
        childTop: child.${T.kFrameTop}.${T.kFrameRoutingId} === f.${T.kFrameRoutingId},
        sibling: child.${T.kFrameNextSibling},
        byName: [f.${T.kFrameFindByName}('kid')?.${T.kFrameRoutingId} === child.${T.kFrameRoutingId},
          f.${T.kFrameFindByName}('none'), f.${T.kFrameFindByName}('_self').${T.kFrameRoutingId} === f.${T.kFrameRoutingId}],
        bySelector: [f.${T.kFrameFindBySelector}('iframe').${T.kFrameRoutingId} === child.${T.kFrameRoutingId},
          f.${T.kFrameFindBySelector}('body'), f.${T.kFrameFindBySelector}('[['), f.${T.kFrameFindBySelector}('video')],
        byId: [f.${T.kFrameFindByRoutingId}(child.${T.kFrameRoutingId}).${T.kFrameRoutingId} === child.${T.kFrameRoutingId},
          f.${T.kFrameFindByRoutingId}(987654)],
        windows: [f.${T.kFrameRoutingIdOfWindow}(window) === f.${T.kFrameRoutingId},
          f.${T.kFrameRoutingIdOfWindow}(document.querySelector('iframe').contentWindow) === child.${T.kFrameRoutingId}],
        notAFrame: (() => { try { Object.getPrototypeOf(f).${T.kFrameSetName}.call({}, 'x'); return 'ran'; } catch (e) { return e.constructor.name; } })(),
      };
    });
    check('paths', () => [new Blob(['a']), new File(['a'], 'a.txt'), {}, 'x', null].map((value) => {
      try { return test.${T.kFilePathFunction}(value); } catch (e) { return e.constructor.name + ': ' + e.message; }
    }));
    check('cache', () => [Object.keys(f.${T.kFrameGetResourceUsage}()).length, typeof f.${T.kFrameClearCache}()]);
  `, { events: [T.kPageReadyToShowEvent] });
  assert.deepStrictEqual(out.prefs, [false, false, false, true, null, null]);
  // The option keys are the page options' own names.
  assert.deepStrictEqual([T.kPreferenceNodeIntegration, T.kPreferenceContextIsolation],
    [T.kNodeIntegrationPreference, T.kContextIsolationPreference]);
  assert.deepStrictEqual(out.spelling, [[false, []], [false, []]]);
  const on = 'rgb(1, 2, 3)';
  assert.deepStrictEqual(out.sheets, [
    ['string', true, on, ''], // author, removed
    ['string', true, on, ''], // 'USER' is no origin: author
    ['string', true, on, ''], // options not an object: author
    ['string', true, on, on], // user: not among the author sheets removal looks at
  ]);
  assert.deepStrictEqual(out.text, ['aXYd', 3, 'XY']);
  assert.deepStrictEqual(out.tree, {
    topTwice: [false, true], mainParent: null, opener: null, childParent: true, childTop: true,
    sibling: null, byName: [true, null, true], bySelector: [true, null, null, null],
    byId: [true, null], windows: [true, true], notAFrame: 'TypeError',
  });
  assert.deepStrictEqual(out.cache, [6, 'undefined']);
  const notAFile = 'TypeError: ' + T.kFilePathTypeError;
  assert.deepStrictEqual(out.paths, ['', '', notAFile, notAFile, notAFile]);
  // Once, for the main frame; the subframe's layout emits nothing.
  assert.deepStrictEqual(seen, { [T.kPageReadyToShowEvent]: 1 });
});

test('a kept frame object of a gone frame', async () => {
  // Members bound to the frame, each called on the gone child's object.
  const bound = [
    [T.kFrameSetName, "'x'"], [T.kFrameSetZoomLevel, '1'], [T.kFrameGetZoomLevel, ''],
    [T.kFrameGetWebPreference, "'isWebView'"], [T.kFrameIsWordMisspelled, "'a'"],
    [T.kFrameGetWordSuggestions, "'a'"], [T.kFrameSetVisualZoomLimits, '1, 2'],
    [T.kFrameInsertText, "'a'"], [T.kFrameInsertCss, "'a {}'"], [T.kFrameRemoveInsertedCss, "'1'"],
    [T.kFrameIsEvalAllowed, ''], [T.kFrameFindBySelector, "'a'"], [T.kFrameFindByName, "'a'"],
    [T.kFrameConfigureIsolatedWorld, `5, { ${T.kWorldInfoNameKey}: 'n' }`],
  ];
  const properties = [T.kFrameOpener, T.kFrameParent, T.kFrameTop, T.kFrameFirstChild,
    T.kFrameNextSibling, T.kFrameRoutingId];
  const { out } = await onPage(`
    const child = f.${T.kFrameFirstChild};
    const id = child.${T.kFrameRoutingId};
    document.querySelector('iframe').remove();
    for (let i = 0; i < 100 && f.${T.kFrameFindByRoutingId}(id) !== null; i++) await wait(20);
    ${bound.map(([name, args]) => `check(${JSON.stringify(name)}, () => child[${JSON.stringify(name)}](${args}));`).join('\n')}
    ${properties.map((name) => `check(${JSON.stringify(name)}, () => child[${JSON.stringify(name)}]);`).join('\n')}
    // Through the level's getter and setter, naming them.
    check('${T.kFrameGetZoomFactor}', () => child.${T.kFrameGetZoomFactor}());
    check('${T.kFrameSetZoomFactor}', () => child.${T.kFrameSetZoomFactor}(2));
    // A factor too small is refused before the frame is looked at.
    check('tiny', () => child.${T.kFrameSetZoomFactor}(0));
    // The runs reject rather than raising, their callback hearing it first.
    out.executed = [];
    for (const run of [() => child.${T.kFrameExecuteJavaScript}('1'),
      (cb) => child.${T.kFrameExecuteJavaScript}('1', cb),
      (cb) => child.${T.kFrameRunScriptsInIsolatedWorld}(5, [{ ${T.kScriptEntryCodeKey}: '1' }], cb)]) {
      const log = [];
      await run((value, error) => log.push([String(value), error.message]))
        .then(() => log.push('resolved'), (e) => log.push(e.message));
      out.executed.push(log);
    }
    check('alive', () => [child.${T.kFrameFindByRoutingId}(f.${T.kFrameRoutingId}).${T.kFrameRoutingId} === f.${T.kFrameRoutingId},
      child.${T.kFrameFindByRoutingId}(id), typeof child.${T.kFrameGetResourceUsage}(),
      typeof child.${T.kFrameClearCache}(), child.${T.kFrameRoutingIdOfWindow}(window) === f.${T.kFrameRoutingId}]);
  `);
  for (const [name] of bound) assert.deepStrictEqual(out[name], gone(name), name);
  for (const name of properties) assert.deepStrictEqual(out[name], gone(name), name);
  assert.deepStrictEqual(out[T.kFrameGetZoomFactor], gone(T.kFrameGetZoomLevel));
  assert.deepStrictEqual(out[T.kFrameSetZoomFactor], gone(T.kFrameSetZoomLevel));
  assert.deepStrictEqual(out.tiny, factorError);
  const main = gone(T.kFrameExecuteJavaScript).error;
  const isolated = gone(T.kFrameRunScriptsInIsolatedWorld).error;
  assert.deepStrictEqual(out.executed, [[main], [['undefined', main], main],
    [['undefined', isolated], isolated]]);
  assert.deepStrictEqual(out.alive, [true, null, 'object', 'undefined', true]);
});

test('a meta policy decides eval in the main world', async () => {
  // [policy (none: no meta element), eval allowed]
  const cases = [
    [null, true],
    ["script-src 'self' 'unsafe-inline'", false],
    ["script-src 'self' 'unsafe-inline' 'UNSAFE-EVAL'", true],
    ["default-src 'self' 'unsafe-inline'", false],
    ["default-src 'none'; script-src 'unsafe-inline' 'unsafe-eval'", true],
    ["img-src 'none'", true],
    ["require-trusted-types-for 'script'", false],
    ["script-src * 'unsafe-inline' 'unsafe-eval', script-src 'unsafe-inline'", false],
  ];
  for (const [policy, allowed] of cases) {
    const head = policy === null ? ''
      : `<meta http-equiv="Content-Security-Policy" content="${policy}">`;
    const { out } = await onPage(`
      check('answer', () => f.${T.kFrameIsEvalAllowed}());
      check('eval', () => eval('1 + 1'));
      check('function', () => new Function('return 3')());
    `, { head });
    const refused = { error: out.eval?.error, type: 'EvalError' };
    assert.deepStrictEqual([out.answer, out.eval, out.function?.type ?? out.function],
      [allowed, allowed ? 2 : refused, allowed ? 3 : 'EvalError'], String(policy));
  }
});

test('script runs in the main world, answering its callback first', async () => {
  // [arguments after the code, code, settled value or rejection text]; a
  // non-boolean before the callback is not taken for the flag, nor is it a
  // callback, so the callback after it is ignored.
  const failed = { rejected: T.kScriptFailedError };
  const cases = [
    ['', '1 + 1', 2],
    [', true', "document.title", 'ipc'],
    [', cb', 'Promise.resolve(5)', 5],
    [', true, cb', '({ a: [1] })', { a: [1] }],
    [', cb', 'throw new Error("x")', failed],
    [', cb', 'Promise.reject(1)', failed],
    [', 7, cb', 'globalThis.mark = 3', 3],
  ];
  const { out } = await onPage(`
    const order = [];
    const cb = function (value, error) { order.push(['callback', this === cb, value, error?.message]); };
    ${cases.map(([rest, code], i) => `
      await f.${T.kFrameExecuteJavaScript}(${JSON.stringify(code)}${rest}).then(
        (v) => order.push(['resolved', ${i}, v]), (e) => order.push(['rejected', ${i}, e.message]));`).join('')}
    out.order = order;
    check('notCode', () => f.${T.kFrameExecuteJavaScript}(7));
  `);
  const expected = [];
  cases.forEach(([rest, , result], i) => {
    const rejected = result && result.rejected;
    if (/^(, true)?, cb$/.test(rest)) expected.push(['callback', true, rejected ? null : result, rejected ? result.rejected : null]);
    expected.push(rejected ? ['rejected', i, result.rejected] : ['resolved', i, result]);
  });
  assert.deepStrictEqual(out.order, expected);
  assert.strictEqual(out.notCode.type, 'TypeError');
});

test('script runs in isolated worlds by id, mode and entries', async () => {
  const X = T.kFrameRunScriptsInIsolatedWorld;
  const c = (code, url) => (url === undefined ? `{ ${T.kScriptEntryCodeKey}: ${JSON.stringify(code)} }`
    : `{ ${T.kScriptEntryCodeKey}: ${JSON.stringify(code)}, ${T.kScriptEntryUrlKey}: ${JSON.stringify(url)} }`);
  const mark = (value) => `document.body.setAttribute('data-ran', ${JSON.stringify(value)}), ${JSON.stringify(value)}`;
  const resolved = (value) => ['resolved', value];
  const rejected = (text) => ['rejected', text];
  // [arguments, whether the scripts ran inside the call (null: not yet, or
  // never), the callback's calls as [value, error message], the settling]
  const cases = [
    [`5, [${c(mark('sync') + '; 40 + 2')}], cb`, 'sync', [[42, null]], resolved(42)],
    // An object of the isolated world comes back as the caller's own copy.
    [`5, [${c('globalThis.inWorld = 1; ({ a: [1], n: null })')}], true, cb`, null,
      [[{ a: [1], n: null, own: true }, null]], resolved({ a: [1], n: null, own: true })],
    [`5, [${c('globalThis.inWorld')}], cb`, null, [[1, null]], resolved(1)],
    [`0, [${c('globalThis.inMain = 3; inMain')}], cb`, null, [[3, null]], resolved(3)],
    [`-1, [${c(mark('negative'))}], cb`, null, [[null, T.kBadWorldIdError]], rejected(T.kBadWorldIdError)],
    [`${2 ** 29}, [${c(mark('too large'))}], cb`, null, [[null, T.kBadWorldIdError]], rejected(T.kBadWorldIdError)],
    // An entry without script text: none runs, the first one neither.
    [`5, [${c(mark('first'))}, { ${T.kScriptEntryUrlKey}: 'x.js' }], cb`, null,
      [[null, T.kScriptEntryNoCodeError]], rejected(T.kScriptEntryNoCodeError)],
    [`5, [${c('1')}, ${c('2')}]`, null, [], resolved(1)],
    [`5, [${c('String(new Error().stack).includes("https://a.test/entry.js")', 'https://a.test/entry.js')}]`,
      null, [], resolved(true)],
    [`5, [${c('throw new Error("x")')}], cb`, null, [[null, T.kScriptFailedError]], rejected(T.kScriptFailedError)],
    [`5, [${c('Promise.resolve(6)')}], cb`, null, [[6, null]], resolved(6)],
    // Too deep to copy: the world bridge's own message.
    [`5, [${c('let o = {}; for (let i = 0; i < 2000; i++) o = { o }; o')}], cb`, null,
      [[null, T.kBridgeDepthError]], rejected(T.kBridgeDepthError)],
    // Modes: only the two names, as written, post the run.
    [`5, [${c(mark('async'))}], '${T.kExecutionModeAsync}', cb`, null, [['async', null]], resolved('async')],
    [`5, [${c(mark('holding'))}], false, '${T.kExecutionModeAsyncHoldingLoad}', cb`, null,
      [['holding', null]], resolved('holding')],
    [`5, [${c(mark('cased'))}], 'Asynchronous', cb`, 'cased', [['cased', null]], resolved('cased')],
    [`5, [${c(mark('other'))}], 'later'`, 'other', [], resolved('other')],
    // Neither flag, mode nor function: the callback behind it is not taken.
    [`5, [${c('1')}], 7, cb`, null, [], resolved(1)],
  ];
  const { out } = await onPage(`
    const plain = (v) => (v && typeof v === 'object' ? { ...v, own: Object.getPrototypeOf(v) === Object.prototype } : v ?? null);
    out.rows = [];
    for (const [i, call] of ${JSON.stringify(cases.map(([args]) => args))}.entries()) {
      document.body.removeAttribute('data-ran');
      const log = [];
      const cb = function (value, error) { log.push(['callback', this === cb, plain(value), error ? error.message : null]); };
      const promise = eval('f.${X}(' + call + ')');
      const atOnce = document.body.getAttribute('data-ran');
      await promise.then((v) => log.push(['resolved', plain(v)]), (e) => log.push(['rejected', e.message]));
      out.rows.push([atOnce, log]);
    }
    out.leaked = [typeof globalThis.inWorld, globalThis.inMain];
    check('badArguments', () => [['a', []], [5, {}], [5, [1]], [5]].map((args) => {
      try { f.${X}(...args); return 'ran'; } catch (e) { return e.constructor.name; }
    }));
  `);
  cases.forEach(([args, atOnce, calls, settled], i) => {
    const expected = [atOnce, [...calls.map(([v, e]) => ['callback', true, v, e]),
      [settled[0], settled[1] === undefined ? null : settled[1]]]];
    // A posted run's mark shows in the value, once it ran.
    assert.deepStrictEqual(out.rows[i], expected, args);
  });
  assert.deepStrictEqual(out.leaked, ['undefined', 3]);
  assert.deepStrictEqual(out.badArguments, ['TypeError', 'TypeError', 'TypeError', 'TypeError']);
});

test('isolated worlds take an origin, a policy only with it, and a name', async () => {
  const { kWorldInfoOriginKey: O, kWorldInfoCspKey: P, kWorldInfoNameKey: N } = T;
  const policyError = { error: T.kWorldPolicyWithoutOriginError, type: 'Error' };
  const badId = { error: T.kBadWorldIdError, type: 'Error' };
  // [arguments, what it raises (undefined: nothing)]
  const cases = [
    [`6, { ${N}: 'tools' }`, undefined],
    [`6, { ${O}: 'https://a.test', ${P}: "script-src 'none'", ${N}: 'tools' }`, undefined],
    [`6, { ${P}: "script-src 'none'" }`, policyError],
    [`6, { ${P}: "script-src 'none'", ${O}: 7 }`, policyError],
    [`6, { ${P}: 7 }`, undefined],
    [`0, { ${N}: 'main' }`, badId],
    [`-2, { ${N}: 'negative' }`, badId],
    [`6, 'info'`, { type: 'TypeError' }],
  ];
  const { out } = await onPage(`
    ${cases.map(([args], i) => `check('r${i}', () => f.${T.kFrameConfigureIsolatedWorld}(${args}));`).join('\n')}
    out.afterwards = await f.${T.kFrameRunScriptsInIsolatedWorld}(6, [{ ${T.kScriptEntryCodeKey}: '2 + 2' }]);
  `);
  cases.forEach(([args, raised], i) => {
    const got = out[`r${i}`];
    assert.deepStrictEqual(raised?.error === undefined && got ? { type: got.type } : got, raised, args);
  });
  assert.strictEqual(out.afterwards, 4);
});

test('the runtime\'s element names are definable only inside the allowing call', async () => {
  const reserved = { type: 'DOMException' };
  // [how: outside, inside the call, or inside a call whose function throws
  // after defining; name; what it gives]. In order, so a row after a call
  // shows the names closed again.
  const steps = [
    ['outside', T.kGuestPageElementName, reserved],
    ['outside', T.kGuestContentElementName, reserved],
    ['outside', 'page-element', 'defined'],
    ['inside', T.kGuestPageElementName, 'defined'],
    ['outside', T.kGuestContentElementName, reserved],
    // What the function throws reaches the caller.
    ['throwing', 'thrown-element', { type: 'TypeError', message: 'inner' }],
    ['outside', T.kGuestContentElementName, reserved],
    ['inside', 'inside-element', 'defined'],
    ['inside', T.kGuestContentElementName, 'defined'],
  ];
  const { out } = await onPage(`
    const allow = f.${T.kAllowGuestElementDefinitionName};
    const define = (name) => { customElements.define(name, class extends HTMLElement {}); return 'defined'; };
    out.rows = ${JSON.stringify(steps.map(([how, name]) => [how, name]))}.map(([how, name]) => {
      try {
        if (how === 'outside') return define(name);
        let result = 'not run';
        // A plain function: called on its own, not as a method.
        allow(window, () => { result = define(name); if (how === 'throwing') throw new TypeError('inner'); });
        return result;
      } catch (e) { return e.name === 'DOMException' ? { type: e.name } : { type: e.name, message: e.message }; }
    });
    check('upgraded', () => document.createElement('${T.kGuestPageElementName}') instanceof customElements.get('${T.kGuestPageElementName}'));
    check('notAnObject', () => allow(1, () => {}));
  `);
  steps.forEach(([how, name, result], i) => {
    assert.deepStrictEqual(out.rows[i], result, `${how} ${name}`);
  });
  assert.strictEqual(out.upgraded, true);
  assert.strictEqual(out.notAnObject.type, 'TypeError');
});
