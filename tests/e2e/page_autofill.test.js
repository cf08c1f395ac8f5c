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
      '<input id=r dir=rtl list=dl style="position:absolute;left:300px;top:30px;width:100px;height:20px">' +
      '<datalist id=dl><option value=apple><option value=apricot label="Fruit B"><option value=avocado label=avocado></datalist>';
    window.f = document.getElementById('f');
    window.g = document.getElementById('g');
    window.r = document.getElementById('r');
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
    out.rowEvents = state()[T.kPopupEventsKey];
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
  // What assistive technology hears: a menu of items named by their values;
  // shown, then a row selected for each move.
  assert.deepStrictEqual([s[T.kPopupRoleKey], s[T.kPopupNameKey]],
    [T.kSuggestionPopupRole, T.kSuggestionPopupAccessibleName]);
  assert.deepStrictEqual(s[T.kPopupRowsKey].map((r) => [r[T.kPopupRoleKey], r[T.kPopupNameKey]]),
    ['apple', 'apricot', 'avocado'].map((v) => [T.kSuggestionRowRole, v]));
  assert.strictEqual(s[T.kPopupEventsKey][0], T.kShownAccessibilityEvent);
  assert.deepStrictEqual(result.rowEvents.slice(-3), Array(3).fill(T.kSelectionAccessibilityEvent));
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

test('a shown popup follows its data list; right to left, other windows, long lists, subframes', async () => {
  const { result } = await runScenario('', PRELUDE + `
    const out = {};
    const options = "<option value=apple><option value=apricot label='Fruit B'><option value=avocado label=avocado>";
    // A changed data list updates the shown popup; an emptied one hides it.
    await open();
    await run("document.getElementById('dl').appendChild(Object.assign(document.createElement('option'), { value: 'banana' }))");
    await settle();
    out.added = state()?.[T.kPopupValuesKey];
    await run("document.getElementById('dl').innerHTML = ''");
    await settle();
    out.emptied = state();
    await run(\`document.getElementById('dl').innerHTML = "\${options}"\`);
    // A right-to-left field's popup grows leftwards from its right edge.
    await run("r.value = ''; r.focus()");
    char('a');
    await settle();
    const rtl = state();
    out.rtl = rtl && [rtl[T.kPopupXKey], rtl[T.kPopupWidthKey]];
    // Another window taking the focus closes it.
    await open();
    const other = new brivanel[T.kPageWindowExportKey]({ [T.kShowOption]: true });
    await settle();
    out.otherWindow = state();
    other.close();
    // 600 options send 512; a value of 2,000 units arrives cut to 1,024.
    await run(\`document.body.insertAdjacentHTML('beforeend',
        '<input id=m list=ml style="position:absolute;left:20px;top:130px;width:100px;height:20px"><datalist id=ml></datalist>');
      const ml = document.getElementById('ml');
      for (let i = 0; i < 600; i++) ml.appendChild(Object.assign(document.createElement('option'), { value: i ? 'v' + i : 'x'.repeat(2000) }));
      document.getElementById('m').focus();\`);
    win.focus();
    char('a');
    await settle();
    const many = state();
    out.many = many && [many[T.kPopupValuesKey].length, many[T.kPopupLabelsKey].length,
      many[T.kPopupValuesKey][0].length, many[T.kPopupValuesKey][511]];
    // A subframe's navigation leaves the popup; the main frame's hid it
    // (above). The subframe navigates itself a while after it loaded.
    const subframeNavigated = new Promise((resolve) => {
      p.on(T.kPageFrameNavigatedEvent, (event, url) => { if (String(url).endsWith(',two')) resolve(true); });
      setTimeout(() => resolve(false), 4000);
    });
    await run(\`const frame = document.createElement('iframe');
      frame.src = 'data:text/html,' + encodeURIComponent(
        "<script>setTimeout(() => { location.href = 'data:text/html,two'; }, 600)</" + "script>");
      document.body.appendChild(frame);\`);
    await new Promise((r) => setTimeout(r, 200));
    await open();
    out.subframeNavigated = await subframeNavigated;
    await settle();
    out.afterSubframe = state() !== null;
    return out;
  `);
  assert.deepStrictEqual(result.added, ['apple', 'apricot', 'avocado', 'banana']);
  assert.strictEqual(result.emptied, null);
  // Its right edge at the field's (300 + 100), 173 wide.
  assert.deepStrictEqual(result.rtl, [227, 173]);
  assert.strictEqual(result.otherWindow, null);
  assert.deepStrictEqual(result.many, [512, 512, 1024, 'v511']);
  assert.strictEqual(result.subframeNavigated, true);
  assert.strictEqual(result.afterSubframe, true);
});

test('an accepted row reaches only the field it was shown for, and only while focused', async () => {
  const { result } = await runScenario('', PRELUDE + `
    await open();
    key('Down');
    // The page moves the focus to another field before the acceptance
    // arrives (the messages reach the renderer in this order).
    const moved = run('g.focus()');
    key('Return');
    await moved;
    await settle();
    return await run('[f.value, g.value, log.filter((l) => l.includes(":input:"))]');
  `);
  assert.deepStrictEqual(result, ['a', '', ['f:input:insertText:a']]);
});

test("an offscreen page has the popup drawn into its frames and its pointer routed to it", async () => {
  const { result } = await runScenario('', `
    await load();
    const brivanel = require('brivanel');
    const win = new brivanel[T.kPageWindowExportKey]({ [T.kShowOption]: false, width: 400, height: 300,
      backgroundColor: '#ff0000', webPreferences: { offscreen: true } });
    const p = win[T.kContentPageKey];
    const frames = [];
    p.on(T.kPagePaintEvent, (event, dirty, image) => frames.push({ dirty, image }));
    const loaded = new Promise((resolve) => p.once(T.kPageLoadFinishedEvent, resolve));
    p[T.kPageNavigateMethod](context.url);
    await loaded;
    const run = (code) => p[T.kFrameRunScriptMethod](code);
    const type = (i) => T.kInputEventTypeNames[i + 1];
    const send = (fields) => p[T.kPageSendInputEventMethod](fields);
    const state = () => hooks[T.kAutofillPopupStateHook](p);
    const delay = (ms) => new Promise((r) => setTimeout(r, ms));
    hooks[T.kMeasureSuggestionsByLengthHook](true);
    await run(\`
      document.body.innerHTML = '<input id=f list=dl style="position:absolute;left:20px;top:30px;width:100px;height:20px">' +
        '<div style="position:absolute;left:0;top:0;width:10px;height:3000px"></div>' +
        '<datalist id=dl><option value=apple><option value=apricot><option value=avocado></datalist>';
      window.f = document.getElementById('f');
      window.wheels = 0;
      window.moves = 0;
      addEventListener('wheel', () => wheels++);
      addEventListener('mousemove', () => moves++);
      f.focus();\`);
    send({ [T.kTypeKey]: type(10), [T.kKeyCodeKey]: 'a' });
    await delay(150);
    const out = {};
    const shown = state();
    out.shown = shown && [shown[T.kPopupShownKey], shown[T.kPopupXKey], shown[T.kPopupYKey],
      shown[T.kPopupWidthKey], shown[T.kPopupHeightKey]];
    const last = frames[frames.length - 1];
    const bitmap = last.image.toBitmap();
    const size = last.image.getSize();
    const at = (x, y) => Array.from(bitmap.subarray((y * size.width + x) * 4, (y * size.width + x) * 4 + 4));
    const popupDamage = frames.find((f) => f.dirty.x === 20 && f.dirty.y === 50);
    out.frame = { dirty: popupDamage?.dirty, inPopup: at(20 + 60, 50 + 12), border: at(20, 50), page: at(300, 250) };
    // The pointer over the popup (after its quiet time) selects a row,
    // relative to the popup and floored.
    send({ [T.kTypeKey]: type(2), x: 25.9, y: 50 + 30.7 });
    out.selected = state()[T.kPopupSelectedKey];
    // The page saw nothing of it; a move outside the popup is the page's.
    out.moves = [await run('moves')];
    send({ [T.kTypeKey]: type(2), x: 300, y: 250 });
    out.moves.push(await run('moves'));
    // A wheel outside it goes to the page, which scrolls: that hides it.
    send({ [T.kTypeKey]: type(6), x: 300, y: 250, [T.kDeltaYKey]: -100 });
    await delay(150);
    out.afterWheel = [state(), await run('[wheels, scrollY > 0]')];
    const cleared = frames[frames.length - 1].image;
    const b2 = cleared.toBitmap();
    out.afterWheelPixel = Array.from(b2.subarray(((50 + 12) * 400 + 80) * 4, ((50 + 12) * 400 + 80) * 4 + 4));
    return out;
  `);
  assert.deepStrictEqual(result.shown, [true, 20, 50, 100, 74]);
  assert.deepStrictEqual(result.frame.dirty, { x: 20, y: 50, width: 100, height: 74 });
  // Blue, green, red, alpha: the popup's white and grey border over the page's red.
  assert.deepStrictEqual(result.frame.inPopup, [255, 255, 255, 255]);
  assert.deepStrictEqual(result.frame.border, [0xA6, 0xA0, 0x9A, 255]);
  assert.deepStrictEqual(result.frame.page, [0, 0, 255, 255]);
  assert.strictEqual(result.selected, 1);
  assert.deepStrictEqual(result.moves, [0, 1]);
  assert.deepStrictEqual(result.afterWheel, [null, [1, true]]);
  assert.deepStrictEqual(result.afterWheelPixel, [0, 0, 255, 255]);
});

// A guest's popup shows in its embedder's window, shifted by where the
// guest's element sits there (its inline-style box, offset by its boxed
// ancestors) and following it as styles change; a reported position is
// believed only as a finite number within 32 bits.
test("a guest's popup is shifted by its element's place in the embedder and follows it", async () => {
  const element = T.kGuestPageElementName;
  const guest = 'data:text/html,' + encodeURIComponent(
    '<input id=f list=dl style="position:absolute;left:20px;top:30px;width:100px;height:20px">' +
    '<datalist id=dl><option value=apple><option value=apricot><option value=avocado></datalist>');
  const { result } = await runScenario('', `
    const brivanel = require('brivanel');
    const fs = require('fs');
    const path = require('path');
    const WebPage = brivanel[T.kWebPageExportKey];
    const win = new brivanel[T.kPageWindowExportKey]({ [T.kShowOption]: true,
      webPreferences: { [T.kWebviewTagPreference]: true } });
    const embedder = win[T.kContentPageKey];
    const file = path.join(path.dirname(new URL(context.url).pathname), 'embed.html');
    fs.writeFileSync(file, '<div style="position:absolute;left:0px;top:0px;width:10px;height:3000px"></div>' +
      '<div id=box style="position:absolute;left:10px;top:10px;width:600px;height:400px">' +
      '<${element} id=w style="position:absolute;left:90px;top:40px;width:300px;height:200px"></${element}></div>' +
      '<script>document.getElementById("w").setAttribute("${T.kGuestSourceAttribute}", ${JSON.stringify(JSON.stringify(guest)).slice(1, -1)});</' + 'script>');
    const delay = (ms) => new Promise((r) => setTimeout(r, ms));
    const wait = async (f) => { for (let i = 0; i < 500 && !f(); ++i) await delay(10); return f(); };
    embedder[T.kPageNavigateMethod]('file://' + file);
    const guests = () => WebPage[T.kWebPageGetAllFunction]().filter((p) => p[T.kWebPageHostPageMember] === embedder);
    await wait(() => guests().length === 1 && !guests()[0].isLoading() && guests()[0].getURL().startsWith('data:'));
    const g = guests()[0];
    if (!g) return { pages: WebPage[T.kWebPageGetAllFunction]().map((p) => p.getURL()) };
    await delay(100);
    const inEmbedder = (code) => embedder[T.kFrameRunScriptMethod](code);
    const type = (i) => T.kInputEventTypeNames[i + 1];
    hooks[T.kMeasureSuggestionsByLengthHook](true);
    const place = async () => {
      await g[T.kFrameRunScriptMethod]("document.getElementById('f').value = ''; document.getElementById('f').focus()");
      win.focus();
      g[T.kPageSendInputEventMethod]({ [T.kTypeKey]: type(10), [T.kKeyCodeKey]: 'a' });
      await delay(100);
      const s = hooks[T.kAutofillPopupStateHook](g);
      return s && [s[T.kPopupXKey], s[T.kPopupYKey]];
    };
    const out = { places: [await place()] };
    // The element's own style, then its boxed ancestor's.
    await inEmbedder("document.getElementById('w').style.left = '190px'");
    await delay(50);
    out.places.push(await place());
    await inEmbedder("document.getElementById('box').style.top = '40px'");
    await delay(50);
    out.places.push(await place());
    // The embedder scrolled by a wheel away from the guest: the guest moves
    // up with the page.
    embedder[T.kPageSendInputEventMethod]({ [T.kTypeKey]: type(6), x: 700, y: 500, [T.kDeltaYKey]: -100 });
    await delay(50);
    out.scrolled = await inEmbedder('scrollY');
    out.places.push(await place());
    await inEmbedder("scrollTo(0, 0); document.dispatchEvent(new Event('scroll'))");
    await delay(50);
    // What the browser is told: no place, or a place told by a page that
    // does not show the guest, keeps the last one; a fractional one rounds.
    const binding = process._linkedBinding(T.kGuestPagesModule);
    for (const [x, y] of [[NaN, 0], [0, Infinity], [3e10, 0], [0, -3e10]]) {
      binding[T.kSetGuestPositionFunction](embedder, g, x, y);
    }
    const stranger = new WebPage({});
    binding[T.kSetGuestPositionFunction](stranger, g, 500, 500);
    stranger.destroy();
    out.places.push(await place());
    binding[T.kSetGuestPositionFunction](embedder, g, 7.6, 9.4);
    out.places.push(await place());
    return out;
  `);
  assert.ok(result && result.places, JSON.stringify(result));
  // The field's popup under it (20, 50 in the guest), plus the element's
  // origin: (10 + 90, 10 + 40), (10 + 190, 50), (200, 40 + 40), less the
  // page's scroll; kept; (8, 9).
  assert.ok(result.scrolled > 0 && result.scrolled <= 130, String(result.scrolled));
  assert.deepStrictEqual(result.places,
    [[120, 100], [220, 100], [220, 130], [220, 130 - result.scrolled], [220, 130], [28, 59]]);
});
