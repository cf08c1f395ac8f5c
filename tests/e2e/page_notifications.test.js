'use strict';
// A page's Notification on the real executable: the permission it asks,
// the toast each one becomes (read from the platform's toast records), the
// events the page hears for the user's and the platform's doings, and a
// renderer that sends what no page can.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { tempDir } = require('./harness');
const { runScenario } = require('./page_ipc_scenario');
const T = require('./fixed_texts');

const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

// In the page: each notification it makes records its events, by title.
const PAGE = `
  globalThis.events = [];
  globalThis.kept = [];
  globalThis.make = (title, options) => {
    const n = new Notification(title, options);
    for (const type of ['show', 'click', 'close', 'error']) n.addEventListener(type, () => events.push(title + ':' + type));
    kept.push(n);
    return kept.length - 1;
  };
`;

// The scenario's helpers: script in the page, the toast records, waits.
const PRELUDE = `
  const brivanel = require('brivanel');
  const ses = brivanel[T.kSessionPublicName][T.kDefaultSessionProperty];
  const run = async (code) => {
    const [exception, , value, name, message] = await hooks[T.kPageExecuteHook](page, code);
    if (exception) throw new Error(name + ': ' + message);
    return value;
  };
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const records = () => hooks[T.kToastRecordsHook]().map((r) => ({
    id: r[T.kToastRecordIdKey], xml: r[T.kToastRecordXmlKey], tag: r[T.kToastRecordTagKey],
    life: r[T.kToastRecordLifeKey] }));
  const events = () => run('events');
  // The page's script object: a page without one may show nothing.
  const pageObject = context.object;
  // Until the page heard n events, or the wait's end.
  const heard = async (n) => {
    for (const end = Date.now() + 20000; Date.now() < end; await sleep(20)) {
      const seen = await events();
      if (seen.length >= n) return seen;
    }
    return events();
  };
  await load();
`;

test('a page notification: granted by default, its toast and show event; one tag twice; closed by the page', async () => {
  const { result: r } = await runScenario(PAGE, `${PRELUDE}
    const out = {};
    out.permission = await run('Notification.permission');
    out.requested = await run('Notification.requestPermission()');
    out.callback = await run('new Promise((resolve) => Notification.requestPermission(resolve))');
    await run('make("one", { body: "first body", tag: "t" })');
    out.shown = await heard(1);
    out.first = records();
    await run('make("two", { body: "second body", tag: "t" })');
    out.replaced = await heard(3);
    out.second = records();
    await run('kept[1].close()');
    out.closed = await heard(4);
    out.afterClose = records();
    out.routed = hooks[T.kPageNotificationCountHook]();
    return out;
  `);
  assert.deepStrictEqual([r.permission, r.requested, r.callback], ['granted', 'granted', 'granted']);
  assert.deepStrictEqual(r.shown, ['one:show']);
  assert.strictEqual(r.first.length, 1);
  assert.match(r.first[0].xml, /first body/);
  assert.deepStrictEqual(r.first[0].life, ['shown']);
  // The second of the same tag hides the first before it shows, and the
  // first's object hears its close first.
  assert.deepStrictEqual(r.replaced, ['one:show', 'one:close', 'two:show']);
  assert.deepStrictEqual(r.second.map((t) => t.life), [['shown', 'hidden'], ['shown']]);
  assert.strictEqual(r.second[0].tag, r.second[1].tag);
  // The page's close hides it and the page hears close; nothing is left.
  assert.deepStrictEqual(r.closed, ['one:show', 'one:close', 'two:show', 'two:close']);
  assert.deepStrictEqual(r.afterClose[1].life, ['shown', 'hidden']);
  assert.strictEqual(r.routed, 0);
});

test('denied by the application: no toast and no event', async () => {
  const { result: r } = await runScenario(PAGE, `${PRELUDE}
    ses[T.kSetPermissionRequestHandlerMethod]((who, name, callback) => callback(false));
    const out = {};
    out.requested = await run('Notification.requestPermission()');
    await run('make("refused", { body: "b" })');
    await sleep(500);
    out.events = await events();
    out.records = records();
    return out;
  `);
  assert.strictEqual(r.requested, 'denied');
  assert.deepStrictEqual(r.events, []);
  assert.deepStrictEqual(r.records, []);
});

test('silence, staying until acted on, icons; the user clicks and dismisses; a platform failure', async () => {
  const folder = tempDir();
  fs.writeFileSync(path.join(folder, 'icon.png'), Buffer.from(PNG.split(',')[1], 'base64'));
  const { result: r } = await runScenario(PAGE, `${PRELUDE}
    const out = {};
    hooks[T.kPageSetAudioMutedHook](pageObject, true);
    await run('make("muted", {})');
    await heard(1);
    hooks[T.kPageSetAudioMutedHook](pageObject, false);
    await run('make("loud", { requireInteraction: true, icon: ${JSON.stringify(PNG)} })');
    await run('make("broken icon", { icon: "data:image/png;base64,AAAA" })');
    // An icon file beside the page, through the page's loader.
    await run('make("from file", { icon: "icon.png" })');
    await run('make("quiet", { silent: true })');
    out.shown = (await heard(5)).slice().sort();
    out.xml = Object.fromEntries(records().map((t) => [t.xml.match(/muted|loud|broken icon|from file|quiet/)[0], t.xml]));
    const id = (word) => records().find((t) => t.xml.includes(word)).id;
    hooks[T.kToastActivateHook](id('muted'));
    hooks[T.kToastDismissHook](id('loud'), 0);
    hooks[T.kToastFailureHook](id('quiet'), -2147467259);
    out.after = (await heard(8)).slice(5).sort();
    // The toast the user dismissed, closed by the page after it heard the
    // close: nothing more.
    await run('kept[1].close()');
    await sleep(200);
    out.last = (await events()).length;
    out.routed = hooks[T.kPageNotificationCountHook]();
    return out;
  `, { folder });
  assert.deepStrictEqual(r.shown, ['broken icon:show', 'from file:show', 'loud:show', 'muted:show', 'quiet:show']);
  const silent = /<audio[^>]*silent="true"/;
  assert.match(r.xml.muted, silent);
  assert.match(r.xml.quiet, silent);
  assert.doesNotMatch(r.xml.loud, silent);
  // requireInteraction: the layout that stays until the user acts.
  assert.match(r.xml.loud, /scenario="reminder"/);
  assert.doesNotMatch(r.xml.muted, /scenario=/);
  // The decoded icon is a PNG the presenter wrote; an undecodable one is none.
  assert.match(r.xml.loud, /<image[^>]*src="[^"]*\.png"/);
  assert.doesNotMatch(r.xml.loud, /data:image/);
  assert.doesNotMatch(r.xml['broken icon'], /<image/);
  assert.match(r.xml['from file'], /<image[^>]*src="[^"]*\.png"/);
  assert.doesNotMatch(r.xml['from file'], /icon\.png/);
  assert.deepStrictEqual(r.after, ['loud:close', 'muted:click', 'quiet:error']);
  assert.strictEqual(r.last, 8);
  // The broken-icon and file-icon ones are still shown.
  assert.strictEqual(r.routed, 2);
});

test('a renderer that names another frame, reuses a number or sends oversized fields is killed; no toast', async () => {
  const { result: r, stderr } = await runScenario(PAGE, `${PRELUDE}
    const ipc = 'globalThis.' + T.kTestIpcGlobal + '.';
    const forged = (args) => ipc + T.kTestIpcNotificationOf + '(' + args.join(', ') + ')';
    const out = {};
    // Its own frame, a number of its own, within the limits: shown.
    await run(forged([0, 1000, 5, 0]));
    for (let i = 0; i < 100 && records().length < 1; ++i) await sleep(20);
    out.own = records().length;
    // A close of a number the frame never used reaches nothing.
    await run(ipc + T.kTestIpcCloseNotificationOf + '(999)');
    await sleep(200);
    out.afterStrayClose = records()[0].life;
    const cases = [[1000, 1, 5, 0], [0, 1000, 5, 0], [0, 2000, T.kMaxNotificationTextLength + 1, 0],
                   [0, 2001, 5, T.kMaxNotificationIconBytes + 1], [0, -3, 5, 0]];
    for (const args of cases) {
      const gone = hooks[T.kPageWaitForHook](page, T.kPageRenderProcessGoneEvent);
      run(forged(args)).catch(() => {});
      await gone;
      await hooks[T.kPageLoadHook](page, context.url);
      if (args !== cases[0]) continue;
      // The new renderer's frame takes the number for itself.
      await run(forged([0, 1000, 5, 0]));
      for (let i = 0; i < 100 && records().length < 2; ++i) await sleep(20);
    }
    out.records = records().length;
    return out;
  `, { env: { [T.kEnableLoggingEnvVar]: '1' } });
  assert.strictEqual(r.own, 1);
  assert.deepStrictEqual(r.afterStrayClose, ['shown']);
  // Only the two the frames were allowed: none of the forged ones.
  assert.strictEqual(r.records, 2);
  const kills = stderr.split('\n').filter((l) => l.includes(T.kBadMessageLogPrefix)).map((l) => l.split(': ').pop());
  assert.deepStrictEqual(kills, [T.kBadMessageReasonNames[0], T.kBadMessageReasonNames[10],
    T.kBadMessageReasonNames[3], T.kBadMessageReasonNames[3], T.kBadMessageReasonNames[3]]);
});
