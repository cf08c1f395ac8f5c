'use strict';
// The page script module and frames as script objects: lookups by id, by
// frame and of all pages; the page's members in their order, with their
// receiver and argument errors; heap snapshots; frame trees, the frame
// lookups, a gone renderer; messages and ports a frame sends to its page.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, run, tempDir } = require('./harness');
const { runScenario } = require('./page_ipc_scenario');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const argumentError = (index) => new RegExp(`^TypeError: .*index ${index}\\b`);

test('page module and members: lookups, order, receivers, arguments, snapshots, frames, a gone renderer, a destroyed page', async () => {
  const dir = tempDir();
  fs.writeFileSync(path.join(dir, 'index.html'), '<title>T</title><iframe name=kid src=s.html></iframe>');
  fs.writeFileSync(path.join(dir, 's.html'), '<p>sub</p>');
  const url = `file://${dir}/index.html`;
  const r = await run([fixture('page_module_app'), texts, JSON.stringify({ url, scratch: dir })],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir } });
  assert.strictEqual(r.code, 0, r.stderr);
  const line = r.stdout.split('\n').find((l) => l.startsWith('{'));
  assert.ok(line, r.stdout + r.stderr);
  const out = JSON.parse(line);
  assert.strictEqual(out.error, undefined, out.error);

  // Module.
  assert.strictEqual(out.beforeReady, `Error: ${T.kFrameBeforeReadyError}`);
  assert.match(out.constructNoOptions, /^TypeError: /);
  // The class is exported under its own name.
  assert.deepStrictEqual(out.className, [T.kWebPageExportKey, true]);
  assert.deepStrictEqual(out.made, [true, null, `Error: ${T.kFrameGoneError}`]);
  for (const key of ['fromId', 'fromUnknownId', 'all', 'devTools', 'fromFrame', 'sameMain'])
    assert.strictEqual(out[key], true, key);

  // The members in their order, after the destroyed check and destroy.
  const own = out.prototypeNames.filter((n) => n !== 'constructor' && n !== T.kIsDestroyedMethodName);
  // The built-in script's execute method follows them.
  assert.deepStrictEqual(own, [...T.kWebPageMemberNames, T.kFrameRunScriptMethod, T.kPagePrintMethod,
    T.kPagePrintToPdfMethod]);

  // Receivers and arguments: the first bad argument is named and
  // conversion stops there.
  assert.match(out.navigateBadFirst, argumentError(0));
  assert.match(out.navigateBadFirstOnly, argumentError(0));
  assert.match(out.navigateBadSecond, argumentError(1));
  assert.strictEqual(out.otherClass, `TypeError: ${T.kIllegalInvocation}`);
  assert.strictEqual(out.plainObject, `TypeError: ${T.kDestroyedObjectError}`);
  assert.match(out.setId, /^TypeError: /);
  assert.strictEqual(out.noSetter, true);
  assert.strictEqual(out.inert, undefined);
  assert.strictEqual(out.equal, true);
  assert.strictEqual(out.historySize, 1);
  assert.deepStrictEqual(out.entry, { url, title: 'T' });
  assert.strictEqual(out.noEntry, null);

  // Frames.
  assert.deepStrictEqual(out.frames, {
    children: 1, subtree: ['main', 'child'], childParent: true, childTop: true, mainParent: null,
    childName: 'kid', childUrl: `file://${dir}/s.html`, mainOrigin: 'null', visibility: T.kFrameHidden,
    childSubtree: 1, childChildren: 0, byIds: true, byExistingIds: true, unknownIds: null,
    idNumber: 'number',
  });
  assert.strictEqual(out.gesture, `TypeError: ${T.kFrameGestureError}`);
  assert.strictEqual(out.pageGesture, `TypeError: ${T.kFrameGestureError}`);
  assert.strictEqual(out.transfer, `Error: ${T.kFrameTransferError}`);
  assert.strictEqual(out.clone, `Error: ${T.kFrameCloneError}`);

  // Heap snapshots.
  assert.strictEqual(out.snapshot, 'resolved');
  assert.strictEqual(out.snapshotWritten, true);
  assert.strictEqual(out.snapshotNoFile, `Error: ${T.kHeapSnapshotOpenError}${path.join(dir, 'no', 'such')}`);
  assert.strictEqual(out.goneSnapshot, `Error: ${T.kHeapSnapshotNoRendererError}`);
  // A page that never loaded has no main frame to take one in.
  assert.strictEqual(out.madeSnapshot, `Error: ${T.kHeapSnapshotNoFrameError}`);
  assert.strictEqual(out.droppedSnapshot, `Error: ${T.kHeapSnapshotFailedError}`);

  // The renderer went: the id still reads, the rest is gone, a post keeps
  // its ports.
  assert.strictEqual(out.goneId, true);
  assert.strictEqual(out.goneUrl, `Error: ${T.kFrameGoneError}`);
  assert.strictEqual(out.goneExecute, `Error: ${T.kFrameGoneError}`);
  assert.strictEqual(out.gonePageExecute, `Error: ${T.kFrameGoneError}`);
  assert.strictEqual(out.gonePost, `Error: ${T.kFrameGoneError}`);
  assert.strictEqual(out.portKept, 'kept');

  // The page went.
  assert.strictEqual(out.destroyedCheck, true);
  assert.strictEqual(out.destroyedCall, `TypeError: ${T.kDestroyedObjectError}`);
  assert.strictEqual(out.destroyedInert, `TypeError: ${T.kDestroyedObjectError}`);
  assert.deepStrictEqual(out.destroyedMembers, []);
  assert.strictEqual(out.destroyedLookup, true);
});

test('frames send and post to their own page; a refused transfer sends nothing', async () => {
  const I = `window.${T.kTestIpcGlobal}`;
  const listen = (who) => `
    ${I}.${T.kScriptIpcOn}('to-page', (internal, channel, ports, value) =>
      ${I}.ipc.${T.kIpcSendMethod}(false, 'heard', ['${who}', internal, ports.length, value]));
    ${I}.${T.kScriptIpcOn}('to-page-ports', (internal, channel, ports, value) => {
      ${I}.ipc.${T.kIpcSendMethod}(false, 'heard', ['${who}-ports', internal, ports.length, value]);
      ports[0].postMessage('back from ${who}');
    });`;
  const { result } = await runScenario(listen('main'), `
    const heard = [];
    let done;
    const finished = new Promise((resolve) => { done = resolve; });
    object().on(T.kPageMessageEvent, (e, internal, channel, value) => {
      heard.push(value);
      if (value[0] === 'main' && value[3] === 'last') done();
    });
    await load();
    const main = object().mainFrame;
    const [child] = main.frames;
    const { MessageChannel } = require('brivanel');
    const { port1, port2 } = new MessageChannel();
    const back = new Promise((resolve) => { port2.on('message', (m) => resolve(m.data)); port2.start(); });
    let refused;
    try { main._postMessage('to-page-ports', 'nothing', [port1, {}]); } catch (e) { refused = e.message; }
    child._send(true, 'to-page', [2]);
    main._send(false, 'to-page', [1, 'x']);
    main._postMessage('to-page-ports', 'p', [port1]);
    main._send(false, 'to-page', 'last');
    await finished;
    return { heard, refused, back: await back };
  `, {
    subframeScript: listen('child'),
    options: { [T.kPageWebPreferencesOption]: { [T.kSubframeIpcPreference]: true } },
  });
  assert.strictEqual(result.refused, T.kFrameTransferError);
  assert.deepStrictEqual(result.heard.filter((h) => h[0].startsWith('main')), [
    ['main', false, 0, [1, 'x']], ['main-ports', false, 1, ['p']], ['main', false, 0, 'last'],
  ]);
  assert.deepStrictEqual(result.heard.filter((h) => h[0] === 'child'), [['child', true, 0, [2]]]);
  assert.strictEqual(result.back, 'back from main');
});

test('the page runs script in its main frame: values, awaited promises, thrown Errors and values', async () => {
  const { result } = await runScenario('', `
    await load();
    const run = (code) => object()[T.kFrameRunScriptMethod](code).then((v) => ['resolved', v], (e) =>
      e instanceof Error ? ['Error', e.name, e.message] : ['rejected', e]);
    const cases = ['1+1', '({a:[1,null]})', 'Promise.resolve(3)', "throw new Error('x')",
      "throw new TypeError('t')", 'throw 5'];
    const out = [];
    for (const code of cases) out.push(await run(code));
    // A child frame runs its own.
    out.push(await object().mainFrame.frames[0][T.kFrameRunScriptMethod]('document.title', true));
    return out;
  `, { subframeScript: "document.title = 'sub'" });
  assert.deepStrictEqual(result, [
    ['resolved', 2], ['resolved', { a: [1, null] }], ['resolved', 3],
    ['Error', 'Error', 'x'], ['Error', 'TypeError', 't'], ['rejected', 5], 'sub',
  ]);
});
