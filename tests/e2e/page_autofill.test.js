'use strict';
// Suggestion popups of text inputs with a data list, on a real renderer:
// typing shows the list's options under the field, keys and the mouse
// choose a row, the chosen value fills the field with an input event;
// script changes, other keys, long values and navigations behave.
const test = require('node:test');
const assert = require('node:assert');
const { runScenario } = require('./page_ipc_scenario');
const T = require('./fixed_texts');

const PRELUDE = `
  await load();
  const brivanel = require('brivanel');
  const win = new brivanel[T.kPageWindowExportKey]({ [T.kShowOption]: true });
  const p = win[T.kContentPageKey];
  const loaded = new Promise((resolve) => p.once(T.kPageLoadFinishedEvent, resolve));
  p[T.kPageNavigateMethod](context.url);
  await loaded;
  const run = (code) => p[T.kFrameRunScriptMethod](code);
  const type = (i) => T.kInputEventTypeNames[i + 1];
  const key = (name) => p[T.kPageSendInputEventMethod]({ [T.kTypeKey]: type(8), [T.kKeyCodeKey]: name });
  const char = (c) => p[T.kPageSendInputEventMethod]({ [T.kTypeKey]: type(10), [T.kKeyCodeKey]: c });
  const state = () => hooks[T.kAutofillPopupStateHook](p);
  const settle = () => run('new Promise((r) => setTimeout(r, 30))');
  hooks[T.kMeasureSuggestionsByLengthHook](true);
  await run(\`
    document.body.innerHTML = '<input id=f list=dl style="position:absolute;left:20px;top:30px;width:100px;height:20px">' +
      '<input id=g style="position:absolute;left:20px;top:80px;width:100px;height:20px">' +
      '<datalist id=dl><option value=apple><option value=apricot label="Fruit B"><option value=avocado label=avocado></datalist>';
    window.f = document.getElementById('f');
    window.g = document.getElementById('g');
    window.log = [];
    for (const el of [f, g]) {
      el.addEventListener('input', (e) => log.push(el.id + ':input:' + e.inputType + ':' + el.value));
      el.addEventListener('keydown', (e) => log.push(el.id + ':keydown:' + e.key));
    }
    f.focus();\`);
  // A fresh popup for f: empty the field, focus it and type "a".
  const open = async () => {
    await run("f.value = ''; f.focus(); log.length = 0");
    char('a');
    await settle();
    return state();
  };
`;

test('typing shows the rows; placement, widths, painting and accessibility', async () => {
  const { result } = await runScenario('', PRELUDE + `
    const out = {};
    out.shown = await open();
    out.row = [];
    for (const y of [25, 26, 73]) {
      hooks[T.kAutofillPopupMouseHook](p, 0, 5, y, 0, 60);
      out.row.push(state()[T.kPopupSelectedKey]);
    }
    key('Escape');
    await settle();
    out.afterEscape = state();
    out.log = await run('log.slice()');
    return out;
  `);
  const s = result.shown;
  assert.ok(s, 'popup shown');
  assert.strictEqual(s[T.kPopupShownKey], true);
  assert.deepStrictEqual(s[T.kPopupValuesKey], ['apple', 'apricot', 'avocado']);
  // A label equal to its value arrives empty.
  assert.deepStrictEqual(s[T.kPopupLabelsKey], ['', 'Fruit B', '']);
  assert.deepStrictEqual([s[T.kPopupXKey], s[T.kPopupYKey], s[T.kPopupHeightKey]], [20, 50, 74]);
  // 7 units of value and label at 10 pixels each: 70 + 70 + 10 + 23.
  assert.strictEqual(s[T.kPopupWidthKey], 173);
  assert.deepStrictEqual([s[T.kPopupPaintedWidthKey], s[T.kPopupPaintedHeightKey]], [173, 74]);
  assert.deepStrictEqual(result.row, [0, 1, 2]);
  assert.strictEqual(result.afterEscape, null);
  // Escape was the popup's: the page saw no keydown of it.
  assert.ok(!result.log.some((l) => l.includes('keydown:Escape')), JSON.stringify(result.log));
});

test('keys and the mouse accept rows; what is not a row passes to the page', async () => {
  const { result } = await runScenario('', PRELUDE + `
    const out = {};
    await open();
    key('Down'); key('Down'); key('Return');
    await settle();
    out.returned = [await run('[f.value, log.slice()]'), state()];
    // Return without a selected row is the page's.
    await open();
    key('Return');
    await settle();
    out.bareReturn = [await run('log.slice()'), state() !== null];
    // Tab fills and still reaches the page.
    await open();
    key('Down'); key('Tab');
    await settle();
    out.tab = await run('[f.value, log.slice()]');
    // A right release fills nothing; a left one over row 1 fills it.
    await open();
    hooks[T.kAutofillPopupMouseHook](p, 1, 5, 30, 0x1000, 0);
    const afterRight = state() !== null;
    hooks[T.kAutofillPopupMouseHook](p, 1, 5, 30, 0x800, 0);
    await settle();
    out.mouse = [afterRight, await run('f.value'), state()];
    // A move at 40 ms selects nothing.
    await open();
    hooks[T.kAutofillPopupMouseHook](p, 0, 5, 30, 0, 40);
    out.early = state()[T.kPopupSelectedKey];
    return out;
  `);
  const [[value, log], after] = result.returned;
  assert.strictEqual(value, 'apricot');
  assert.ok(log.includes('f:input:insertReplacementText:apricot'), JSON.stringify(log));
  assert.ok(!log.some((l) => l.includes('keydown:Down')), "arrows were the popup's");
  assert.strictEqual(after, null);
  assert.ok(result.bareReturn[0].includes('f:keydown:Enter'), JSON.stringify(result.bareReturn[0]));
  assert.strictEqual(result.bareReturn[1], true);
  assert.strictEqual(result.tab[0], 'apple');
  assert.ok(result.tab[1].includes('f:keydown:Tab'), JSON.stringify(result.tab[1]));
  assert.deepStrictEqual(result.mouse, [true, 'apricot', null]);
  assert.strictEqual(result.early, -1);
});

test('no popup for script changes, other keys, long values; a navigation hides it', async () => {
  const { result } = await runScenario('', PRELUDE + `
    const out = {};
    await run("f.value = 'a'; f.dispatchEvent(new InputEvent('input', { inputType: 'insertText' }))");
    await settle();
    out.script = state();
    await open();
    await run("f.value = 'x'.repeat(1023); f.setSelectionRange(1023, 1023)");
    char('y');
    await settle();
    out.at1024 = state() !== null;
    char('z');
    await settle();
    out.at1025 = state();
    // Focus elsewhere hides it.
    await open();
    await run('g.focus()');
    await settle();
    out.blurred = state();
    // A committed main-frame navigation hides it.
    await open();
    const moved = new Promise((resolve) => p.once(T.kPageLoadFinishedEvent, resolve));
    p[T.kPageNavigateMethod]('about:blank');
    await moved;
    out.navigated = state();
    return out;
  `);
  assert.strictEqual(result.script, null);
  assert.strictEqual(result.at1024, true);
  assert.strictEqual(result.at1025, null);
  assert.strictEqual(result.blurred, null);
  assert.strictEqual(result.navigated, null);
});
