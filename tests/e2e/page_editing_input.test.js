'use strict';
// A page's editing commands and synthetic input on a real renderer: the
// editor's commands on a field and an editable element (values, carets,
// input types, undo and redo, the clipboard), mouse, wheel and keys as DOM
// events, the input and cursor events, the context menu and copying an
// image at a point.
const test = require('node:test');
const assert = require('node:assert');
const { runScenario } = require('./page_ipc_scenario');
const T = require('./fixed_texts');

// Shared by the scenarios: run code in the page, and the clipboard.
const PRELUDE = `
  await load();
  const brivanel = require('brivanel');
  const clipboard = brivanel[T.kClipboardPublicName];
  const p = object();
  const runIn = async (id, code) => {
    const r = await hooks[T.kPageExecuteHook](id, code);
    if (r[0]) throw new Error('page: ' + JSON.stringify(r));
    return r[2];
  };
  const run = (code) => runIn(page, code);
  // A page that is its window's (the page object is its platform page's
  // delegate), loaded with the scenario's own document.
  const windowPage = async (show) => {
    const win = new brivanel[T.kPageWindowExportKey]({ [T.kShowOption]: show });
    const wp = win[T.kContentPageKey];
    const loaded = new Promise((resolve) => wp.once(T.kPageLoadFinishedEvent, resolve));
    wp[T.kPageNavigateMethod](context.url);
    await loaded;
    return { win, wp, runHere: (code) => wp[T.kFrameRunScriptMethod](code) };
  };
`;

const FIELD_PAGE = `
  document.body.innerHTML = '<input id=f><div id=c contenteditable>hello world</div>' +
    '<div id=tall style="position:absolute;left:0px;top:0px;width:10px;height:5000px"></div>';
  for (const id of ['f', 'c']) window[id] = document.getElementById(id);
  window.log = [];
  for (const type of ['beforeinput', 'input'])
    document.addEventListener(type, (e) => log.push(type + ':' + e.inputType));
  document.addEventListener('scroll', () => log.push('scroll:' + scrollY));
`;

test('editing table on "hello world": command and selection give value, caret, input types; undo and redo', async () => {
  const { result } = await runScenario(FIELD_PAGE, PRELUDE + `
    const out = {};
    const setUp = (from, to) => run(\`f.value = 'hello world'; f.focus(); f.setSelectionRange(\${from}, \${to}); log.length = 0\`);
    const state = () => run('[f.value, f.selectionStart, f.selectionEnd, log.slice()]');
    const cases = [
      ['cut', T.kPageCutMethod, 0, 5, []],
      ['copy', T.kPageCopyMethod, 6, 11, []],
      ['paste', T.kPagePasteMethod, 0, 5, []],
      ['pasteMatching', T.kPagePasteAndMatchStyleMethod, 6, 11, []],
      ['deleteSelection', T.kPageDeleteMethod, 5, 11, []],
      ['deleteCaret', T.kPageDeleteMethod, 5, 5, []],
      ['selectAll', T.kPageSelectAllMethod, 3, 3, []],
      ['unselect', T.kPageUnselectMethod, 0, 5, []],
      ['adjust', T.kPageAdjustSelectionMethod, 0, 5, [{ [T.kAdjustSelectionStartKey]: 1, [T.kAdjustSelectionEndKey]: -1 }]],
      ['adjustOldKey', T.kPageAdjustSelectionMethod, 0, 5, [{ [T.kAdjustSelectionOldEndKey]: 2 }]],
      ['adjustNothing', T.kPageAdjustSelectionMethod, 0, 5, []],
      ['replace', T.kPageReplaceMethod, 0, 5, ['HI']],
    ];
    for (const [name, method, from, to, args] of cases) {
      clipboard[T.kClipboardWriteTextFunction]('HEY');
      await setUp(from, to);
      p[method](...args);
      out[name] = [...await state(), clipboard[T.kClipboardReadTextFunction]()];
    }
    // Undo and redo of the editor's own edits; a value set by script
    // since then clears the field's history.
    await setUp(0, 5);
    p[T.kPageCutMethod]();
    p[T.kPageUndoMethod]();
    out.undo = await state();
    p[T.kPageRedoMethod]();
    out.redo = await state();
    await run("f.value = 'script'");
    p[T.kPageUndoMethod]();
    out.undoAfterScript = await state();
    // A prevented beforeinput edits nothing.
    await setUp(0, 5);
    await run("f.addEventListener('beforeinput', (e) => e.preventDefault(), { once: true })");
    p[T.kPageReplaceMethod]('X');
    out.prevented = await state();
    // The editable element, by Selection and Range.
    await run(\`c.focus(); const r = document.createRange(); r.setStart(c.firstChild, 0); r.setEnd(c.firstChild, 5);
      getSelection().removeAllRanges(); getSelection().addRange(r); log.length = 0\`);
    p[T.kPageCutMethod]();
    p[T.kPagePasteMethod]();
    out.editable = await run('[c.textContent, log.slice()]');
    // Nothing focused: nothing.
    await setUp(0, 5);
    await run('f.blur(); log.length = 0');
    clipboard[T.kClipboardWriteTextFunction]('kept');
    p[T.kPageCutMethod]();
    p[T.kPageReplaceMethod]('X');
    out.unfocused = [...await state(), clipboard[T.kClipboardReadTextFunction]()];
    // Scrolls act on the document, within its extent.
    await run('log.length = 0');
    p[T.kPageScrollToBottomMethod]();
    p[T.kPageScrollToBottomMethod]();
    p[T.kPageScrollToTopMethod]();
    out.scrolls = await run('[log.slice(), innerHeight]');
    return out;
  `);
  const cut = ['beforeinput:deleteByCut', 'input:deleteByCut'];
  assert.deepStrictEqual(result.cut, [' world', 0, 0, cut, 'hello']);
  assert.deepStrictEqual(result.copy, ['hello world', 6, 11, [], 'world']);
  assert.deepStrictEqual(result.paste, ['HEY world', 3, 3, ['beforeinput:insertFromPaste', 'input:insertFromPaste'], 'HEY']);
  assert.deepStrictEqual(result.pasteMatching, ['hello HEY', 9, 9, ['beforeinput:insertFromPaste', 'input:insertFromPaste'], 'HEY']);
  const back = ['beforeinput:deleteContentBackward', 'input:deleteContentBackward'];
  assert.deepStrictEqual(result.deleteSelection, ['hello', 5, 5, back, 'HEY']);
  assert.deepStrictEqual(result.deleteCaret, ['hell world', 4, 4, back, 'HEY']);
  assert.deepStrictEqual(result.selectAll, ['hello world', 0, 11, [], 'HEY']);
  assert.deepStrictEqual(result.unselect, ['hello world', 5, 5, [], 'HEY']);
  assert.deepStrictEqual(result.adjust, ['hello world', 1, 4, [], 'HEY']);
  assert.deepStrictEqual(result.adjustOldKey, ['hello world', 0, 7, [], 'HEY']);
  assert.deepStrictEqual(result.adjustNothing, ['hello world', 0, 5, [], 'HEY']);
  assert.deepStrictEqual(result.replace,
    ['HI world', 2, 2, ['beforeinput:insertReplacementText', 'input:insertReplacementText'], 'HEY']);
  assert.deepStrictEqual(result.undo, ['hello world', 0, 5, [...cut, 'beforeinput:historyUndo', 'input:historyUndo']]);
  assert.deepStrictEqual(result.redo.slice(0, 3), [' world', 0, 0]);
  assert.deepStrictEqual(result.undoAfterScript.slice(0, 1), ['script']);
  assert.deepStrictEqual(result.prevented, ['hello world', 0, 5, ['beforeinput:insertReplacementText']]);
  assert.deepStrictEqual(result.editable, ['hello world', [...cut, 'beforeinput:insertFromPaste', 'input:insertFromPaste']]);
  assert.deepStrictEqual(result.unfocused, ['hello world', 0, 5, [], 'kept']);
  const [scrolls, innerHeight] = result.scrolls;
  assert.deepStrictEqual(scrolls, [`scroll:${5000 - innerHeight}`, 'scroll:0']);
});

const INPUT_PAGE = `
  document.body.innerHTML =
    '<div id=tall style="position:absolute;left:0px;top:0px;width:10px;height:5000px"></div>' +
    '<button id=b style="position:absolute;left:10px;top:20px;width:100px;height:40px;cursor:pointer">B</button>' +
    '<input id=f style="position:absolute;left:10px;top:100px;width:100px;height:20px">' +
    '<a id=a href="https://link.test/x" style="position:absolute;left:200px;top:20px;width:50px;height:20px">go</a>';
  window.f = document.getElementById('f');
  window.log = [];
  for (const type of ['mousedown', 'mouseup', 'click', 'dblclick', 'mouseover', 'mouseout', 'mouseenter', 'mouseleave', 'contextmenu'])
    document.addEventListener(type, (e) => {
      if (e.target.id === 'b' || e.target.id === 'a') log.push([type, e.target.id, e.clientX, e.clientY, e.button, e.detail]);
    }, true);
  document.addEventListener('wheel', (e) => log.push(['wheel', e.deltaY, e.clientX]));
  document.addEventListener('scroll', () => log.push(['scroll', scrollY]));
  document.addEventListener('keydown', (e) => log.push(['keydown', e.key]));
`;

test('input table: mouse, wheel and keys become DOM events; the input event sees each; bad events throw and send nothing', async () => {
  const { result } = await runScenario(INPUT_PAGE, PRELUDE + `
    const out = {};
    const seen = [];
    p.on(T.kPageInputEvent, (e, input) => seen.push(input[T.kTypeKey]));
    const type = (i) => T.kInputEventTypeNames[i + 1];
    const send = (fields) => p[T.kPageSendInputEventMethod](fields);
    const take = async () => { const l = await run('log.splice(0)'); return l; };
    const mouse = (t, x, y, extra = {}) => send({ [T.kTypeKey]: type(t), x, y, ...extra });
    mouse(2, 300, 300);
    await take();
    mouse(0, 15, 25, { [T.kButtonKey]: T.kMouseButtonLeft, [T.kClickCountKey]: 1 });
    mouse(1, 15, 25, { [T.kButtonKey]: T.kMouseButtonLeft, [T.kClickCountKey]: 1 });
    out.click = await take();
    mouse(0, 16, 26, { [T.kButtonKey]: T.kMouseButtonLeft, [T.kClickCountKey]: 2 });
    mouse(1, 16, 26, { [T.kButtonKey]: T.kMouseButtonLeft, [T.kClickCountKey]: 2 });
    out.double = (await take()).map((e) => e[0]);
    mouse(2, 300, 300);
    out.left = (await take()).map((e) => e[0]);
    seen.length = 0;
    send({ [T.kTypeKey]: type(6), x: 300, y: 300, [T.kDeltaYKey]: -100 });
    out.wheel = [await take(), seen.slice()];
    // Keys: typed characters, Backspace, and a prevented key down. The
    // page has scrolled by 100: the field's box is at the view's top.
    mouse(0, 20, 5, { [T.kButtonKey]: T.kMouseButtonLeft, [T.kClickCountKey]: 1 });
    mouse(1, 20, 5, { [T.kButtonKey]: T.kMouseButtonLeft, [T.kClickCountKey]: 1 });
    await take();
    seen.length = 0;
    for (const key of ['h', 'i', 'x']) send({ [T.kTypeKey]: type(10), [T.kKeyCodeKey]: key });
    send({ [T.kTypeKey]: type(8), [T.kKeyCodeKey]: 'Backspace' });
    await run("f.addEventListener('keydown', (e) => e.preventDefault(), { once: true })");
    send({ [T.kTypeKey]: type(8), [T.kKeyCodeKey]: 'Backspace' });
    out.typed = [await run('f.value'), await take(), seen.slice()];
    // Refused events: nothing is sent.
    seen.length = 0;
    out.refused = [];
    for (const bad of [{}, { [T.kTypeKey]: 'nothing' }, { [T.kTypeKey]: type(0), x: NaN, y: 1 },
      { [T.kTypeKey]: type(6), x: 1, y: 1, [T.kDeltaXKey]: Infinity }, 7, undefined]) {
      try { send(bad); out.refused.push('sent'); } catch (e) { out.refused.push(String(e)); }
    }
    await run('0');
    out.refusedSeen = seen.slice();
    // A page with no view yet takes anything and does nothing.
    const fresh = new brivanel[T.kPageWindowExportKey]({ [T.kShowOption]: false })[T.kContentPageKey];
    const freshSeen = [];
    fresh.on(T.kPageInputEvent, () => freshSeen.push(1));
    fresh[T.kPageSendInputEventMethod]({});
    fresh[T.kPageSendInputEventMethod]({ [T.kTypeKey]: type(0), x: 1, y: 1 });
    out.noView = freshSeen.length;
    return out;
  `);
  assert.deepStrictEqual(result.click, [
    ['mouseover', 'b', 15, 25, 0, 1], ['mouseenter', 'b', 15, 25, 0, 1],
    ['mousedown', 'b', 15, 25, 0, 1], ['mouseup', 'b', 15, 25, 0, 1], ['click', 'b', 15, 25, 0, 1],
  ]);
  assert.deepStrictEqual(result.double, ['mousedown', 'mouseup', 'click', 'dblclick']);
  assert.deepStrictEqual(result.left, ['mouseout', 'mouseleave']);
  const [wheelLog, wheelSeen] = result.wheel;
  assert.deepStrictEqual(wheelLog, [['wheel', 100, 300], ['scroll', 100]]);
  assert.deepStrictEqual(wheelSeen, [T.kInputEventTypeNames[7], T.kInputEventTypeNames[7]]);
  const [value, keyLog, keySeen] = result.typed;
  assert.strictEqual(value, 'hi');
  assert.deepStrictEqual(keyLog, [['keydown', 'Backspace'], ['keydown', 'Backspace']]);
  // A key down reaches the page as a raw key down.
  assert.deepStrictEqual(keySeen, [...Array(3).fill(T.kInputEventTypeNames[11]), ...Array(2).fill(T.kInputEventTypeNames[8])]);
  assert.deepStrictEqual(result.refused, Array(6).fill(`TypeError: ${T.kPageInputEventError}`));
  assert.deepStrictEqual(result.refusedSeen, []);
  assert.strictEqual(result.noView, 0);
});

test('cursor changes, the context menu of a right click and of a context-menu event, and copying an image at a point', async () => {
  const { result } = await runScenario(INPUT_PAGE, PRELUDE + `
    const { wp: p2, runHere } = await windowPage(false);
    {
    const p = p2;
    const run = runHere;
    const images = brivanel[T.kImageModuleExportKey];
    const png = images[T.kCreateFromPixelsFunction](Buffer.from([10, 20, 30, 255, 40, 50, 60, 255]),
      { [T.kImageWidthKey]: 2, [T.kImageHeightKey]: 1 })[T.kToDataUrlMethod]();
    await run(\`const img = document.createElement('img'); img.id = 'img'; img.alt = 'two';
      img.src = '\${png}'; img.setAttribute('style', 'position:absolute;left:300px;top:20px;width:20px;height:10px');
      document.body.append(img);
      const odd = document.createElement('div');
      odd.setAttribute('style', 'position:absolute;left:300px;top:200px;width:20px;height:20px;cursor:url("\${png}") 1 0, auto');
      document.body.append(odd);\`);
    const out = { cursors: [], menus: [] };
    p.on(T.kPageCursorEvent, (e, text, image, scale, size, hotspot) =>
      out.cursors.push(image ? [text, image[T.kGetSizeMethod](), scale, size, hotspot] : [text]));
    p.on(T.kPageContextMenuEvent, (e, params) => out.menus.push(params));
    const type = (i) => T.kInputEventTypeNames[i + 1];
    const mouse = (t, x, y, extra = {}) => p[T.kPageSendInputEventMethod]({ [T.kTypeKey]: type(t), x, y, ...extra });
    mouse(2, 20, 30);
    mouse(2, 20, 105);
    mouse(2, 305, 205);
    mouse(2, 20, 31);
    await run('0');
    // A right click on the link; a context-menu event on the field; one
    // the page prevents.
    const right = { [T.kButtonKey]: T.kMouseButtonRight, [T.kClickCountKey]: 1 };
    mouse(0, 210, 25, right);
    mouse(1, 210, 25, right);
    await run("f.value = 'some text'; f.focus(); f.setSelectionRange(0, 4)");
    mouse(5, 20, 105);
    await run("document.addEventListener('contextmenu', (e) => e.preventDefault(), { once: true })");
    mouse(5, 20, 105);
    await run('0');
    out.menus = out.menus.map((m) => ({ x: m.x, y: m.y, link: m.linkURL, text: m.linkText, selection: m.selectionText,
      editable: m.isEditable, cut: m.editFlags.canCut, copy: m.editFlags.canCopy, frame: m.frame === p.mainFrame }));
    // Copy image at: the positioned image's pixels; elsewhere nothing.
    clipboard[T.kClipboardWriteTextFunction]('before');
    p[T.kPageCopyImageAtMethod](5, 500);
    await run('0');
    out.noImage = clipboard[T.kClipboardReadTextFunction]();
    p[T.kPageCopyImageAtMethod](305, 25);
    await run('0');
    await new Promise((r) => setTimeout(r, 200));
    out.image = clipboard[T.kClipboardReadImageFunction]()[T.kGetSizeMethod]();
    return out;
    }
  `);
  // Over the button, the field, the custom cursor, the button again; the
  // link keeps the pointer; the field.
  const pointer = [T.kCursorTypeTexts[3]];
  const text = [T.kCursorTypeTexts[4]];
  const size = { [T.kImageWidthKey]: 2, [T.kImageHeightKey]: 1 };
  assert.deepStrictEqual(result.cursors, [pointer, text,
    [T.kCursorTypeTexts[46], size, 1, size, { x: 1, y: 0 }], pointer, text]);
  assert.deepStrictEqual(result.menus, [
    { x: 210, y: 25, link: 'https://link.test/x', text: 'go', selection: '', editable: false, cut: false, copy: false, frame: true },
    { x: 20, y: 105, link: '', text: '', selection: 'some', editable: true, cut: true, copy: true, frame: true },
  ]);
  assert.strictEqual(result.noImage, 'before');
  assert.deepStrictEqual(result.image, { width: 2, height: 1 });
});

test('focus, the kind text, the view handle and the capture state; every new member on a destroyed page throws', async () => {
  const { result } = await runScenario('', PRELUDE + `
    const out = {};
    const { win, wp, runHere } = await windowPage(false);
    out.before = wp[T.kPageIsFocusedMethod]();
    // A hidden window's page has no focus, whatever its view says.
    wp[T.kPageFocusMethod]();
    out.hidden = [wp[T.kPageIsFocusedMethod](), await runHere('document.hasFocus()')];
    win[T.kWindowShowMember]();
    out.shown = wp[T.kPageIsFocusedMethod]();
    out.kind = [wp[T.kPageGetTypeMethod](), p[T.kPageGetTypeMethod]()];
    out.view = [wp[T.kPageGetNativeViewMethod]().equals(win[T.kWindowGetNativeWindowHandleMember]()),
      p[T.kPageGetNativeViewMethod]().length];
    out.captured = p[T.kPageIsBeingCapturedMethod]();
    const names = [T.kPageUndoMethod, T.kPageRedoMethod, T.kPageCutMethod, T.kPageCopyMethod,
      T.kPageCenterSelectionMethod, T.kPagePasteMethod, T.kPagePasteAndMatchStyleMethod, T.kPageDeleteMethod,
      T.kPageSelectAllMethod, T.kPageUnselectMethod, T.kPageScrollToTopMethod, T.kPageScrollToBottomMethod,
      T.kPageAdjustSelectionMethod, T.kPageReplaceMethod, T.kPageFocusMethod, T.kPageIsFocusedMethod,
      T.kPageSendInputEventMethod, T.kPageGetTypeMethod, T.kPageCopyImageAtMethod,
      T.kPageGetNativeViewMethod, T.kPageIsBeingCapturedMethod];
    hooks[T.kPageDestroyHook](page);
    await new Promise((r) => setTimeout(r, 100));
    out.destroyed = names.map((name) => { try { p[name]('x', 1); return 'ran'; } catch (e) { return String(e); } });
    return out;
  `);
  assert.strictEqual(result.before, false);
  assert.deepStrictEqual(result.hidden, [false, true]);
  assert.strictEqual(result.shown, true);
  assert.deepStrictEqual(result.kind, [T.kPageKindWindow, T.kPageKindRemote]);
  // The window's handle; a page with no window has none (8 zero bytes).
  assert.deepStrictEqual(result.view, [true, 8]);
  assert.strictEqual(result.captured, false);
  assert.deepStrictEqual(result.destroyed, Array(21).fill(`TypeError: ${T.kDestroyedObjectError}`));
});

// The input event is built only while the page has listeners for it: one,
// several, a once listener, and none again after they are removed.
test('the input event follows its listeners as they come and go', async () => {
  const { result } = await runScenario('', PRELUDE + `
    const key = { [T.kTypeKey]: T.kInputEventTypeNames[10], [T.kKeyCodeKey]: 'a' };
    const heard = [];
    const one = () => heard.push('one');
    const two = () => heard.push('two');
    const steps = [
      ['none', () => {}],
      ['one', () => p.on(T.kPageInputEvent, one)],
      ['two', () => p.on(T.kPageInputEvent, two)],
      ['back to one', () => p.off(T.kPageInputEvent, one)],
      ['once', () => { p.off(T.kPageInputEvent, two); p.once(T.kPageInputEvent, () => heard.push('once')); }],
      ['none again', () => {}],
    ];
    const out = [];
    for (const [name, change] of steps) {
      change();
      heard.length = 0;
      p[T.kPageSendInputEventMethod](key);
      await run('0');
      out.push([name, heard.slice()]);
    }
    return out;
  `);
  assert.deepStrictEqual(result, [
    ['none', []], ['one', ['one']], ['two', ['one', 'two']], ['back to one', ['two']],
    ['once', ['once']], ['none again', []],
  ]);
});
