'use strict';
// Guest pages shown by the guest-page element of a page allowed to embed
// them: the element's attach event, the guest's own page id and renderer,
// its source loaded, its title and its preload's host message on the
// element, the partition's session, and the element's removal ending the
// guest; from the attacker's side, forged guest requests of a page that
// may embed none, or about a guest it does not embed, or into a frame that
// is not its own.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { fixture, reportOf, run, tempDir } = require('./harness');
const { runScenario } = require('./page_ipc_scenario');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(require('./harness').exe), 'fixed_texts.json');

// Runs the guest_pages_app fixture with the files `files` (name -> text)
// written into a fresh folder and the main process's `scenario` (the body
// of an async function of { brivanel, T, dir }).
async function runGuests(makeFiles, scenario) {
  const dir = tempDir();
  for (const [name, text] of Object.entries(makeFiles(dir))) fs.writeFileSync(path.join(dir, name), text);
  const module = path.join(dir, 'scenario.js');
  fs.writeFileSync(module, `'use strict';\nmodule.exports = async ({ brivanel, T }) => {\n` +
    `const dir = ${JSON.stringify(dir)};\n${scenario}\n};\n`);
  const r = await run([fixture('guest_pages_app'), texts, module],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir }, timeoutMs: 90000 });
  return reportOf(r).result;
}

const element = T.kGuestPageElementName;

test('an element shows its guest: attach event, own ids, source, title and host message, partition; removal ends the guest', async () => {
  const result = await runGuests((dir) => ({
    'guest.html': '<title>guest title</title><p>guest</p>',
    'preload.js': `require('brivanel').${T.kPageIpcExportKey}.sendToHost('from-guest', 1, 'two');`,
    'embed.html': `<title>embedder</title>
      <${element} id=w ${T.kGuestPartitionAttribute}="guests"
        ${T.kGuestPreloadAttribute}="file://${dir}/preload.js"></${element}>
      <script>
        const w = document.getElementById('w');
        const out = { events: [] };
        const report = () => { document.title = JSON.stringify(out); };
        w.addEventListener('${T.kGuestAttachedEvent}', () => out.events.push('attach'));
        w.addEventListener('${T.kGuestHostMessageEvent}', (e) => {
          out.host = [e.${T.kGuestChannelKey}, e.${T.kGuestArgsKey}];
        });
        w.addEventListener('${T.kPageTitleEvent}', async (e) => {
          if (e.${T.kGuestTitleKey} !== 'guest title') return;
          out.title = e.${T.kGuestTitleKey};
          out.id = w.getWebContentsId();
          out.pid = await w.getProcessId();
          out.url = await w.getURL();
          report();
        });
        // The source after the element is in the document.
        w.setAttribute('${T.kGuestSourceAttribute}', location.href.replace('embed.html', 'guest.html'));
      </script>`,
  }), `
    const WebPage = brivanel[T.kWebPageExportKey];
    const page = new WebPage({ [T.kWebviewTagPreference]: true });
    const titled = (want) => new Promise((resolve) => page.on(T.kPageTitleEvent, (e, title) => {
      if (want(title)) resolve(title);
    }));
    const first = titled((title) => title.startsWith('{'));
    page.navigate('file://' + dir + '/embed.html');
    const out = JSON.parse(await first);
    const guest = WebPage[T.kWebPageGetAllFunction]().find((p) => p.id === out.id);
    out.kept = !!guest;
    out.embedder = [page.id, page.getProcessId()];
    out.host = [out.host, guest[T.kWebPageHostPageMember] === page, page[T.kWebPageHostPageMember]];
    out.session = guest[T.kSessionOption] === brivanel[T.kSessionPublicName][T.kFromPartitionFunction]('guests');
    out.otherSession = page[T.kSessionOption] !== guest[T.kSessionOption];
    // Removing the element ends the guest.
    const gone = new Promise((resolve) => guest.once(T.kPageDestroyedEvent, resolve));
    out.removed = await page[T.kFrameRunScriptMethod](
      '(() => { const view = document.getElementById("w"); view.remove();' +
      ' return view.getURL().then(() => "answered", (e) => e.message); })()');
    await gone;
    out.after = WebPage[T.kWebPageGetAllFunction]().map((p) => p.id);
    // The guest members of a destroyed page: the destroyed-object TypeError.
    const thrown = (f) => { try { f(); return 'none'; } catch (e) { return e.constructor.name + ': ' + e.message; } };
    out.destroyedMembers = [
      () => guest[T.kWebPageIgnoreMenuShortcutsMember](true),
      () => guest[T.kWebPageAttachMember](page, 1),
      () => guest[T.kWebPageDetachMember](),
      () => guest[T.kWebPageHostPageMember],
    ].map(thrown);
    return out;
  `);
  assert.deepStrictEqual(result.events, ['attach']);
  assert.strictEqual(result.title, 'guest title');
  assert.ok(result.url.endsWith('/guest.html'), result.url);
  assert.ok(result.kept);
  // Its own page and its own renderer.
  assert.notStrictEqual(result.id, result.embedder[0]);
  assert.ok(result.pid > 0 && result.pid !== result.embedder[1], JSON.stringify(result));
  assert.deepStrictEqual(result.host, [['from-guest', [1, 'two']], true, null]);
  assert.strictEqual(result.session, true);
  assert.strictEqual(result.otherSession, true);
  assert.deepStrictEqual(result.after, [result.embedder[0]]);
  assert.strictEqual(result.removed, T.kGuestNotAttachedError);
  assert.deepStrictEqual(result.destroyedMembers, Array(4).fill(`TypeError: ${T.kDestroyedObjectError}`));
});

test('a page that may embed no guests has no element and its forged requests are refused', async () => {
  const I = `window.${T.kTestIpcGlobal}`;
  const page = (forged) => `
    const ipc = ${I}.ipc;
    Promise.all([${forged.map((r) => `ipc.${T.kIpcInvokeMethod}(true, '${T.kGuestRequestChannel}', ${r})`).join(', ')}]
      .map((p) => p.then((v) => v, (e) => 'rejected: ' + e.message)))
      .then((answers) => ipc.${T.kIpcSendMethod}(false, 'answers',
        { answers, defined: customElements.get('${element}') !== undefined }));`;
  const scenario = `
    const answers = new Promise((resolve) => object().on(T.kPageMessageEvent, (e, i, c, v) => resolve(v)));
    load();
    return await answers;`;
  const attach = `['${T.kGuestRequestAttach}', 1, 'about:blank', '', '', false, '', '']`;
  const refused = await runScenario(page([attach]), scenario);
  assert.strictEqual(refused.result.defined, false);
  // The answer is the runtime's own error record.
  assert.match(JSON.stringify(refused.result.answers[0]), new RegExp(T.kGuestRequestRefusedError));

  // Allowed to embed, the page still reaches only its own frames and its
  // own guests: another page's guest (id 1, made first) stays untouched.
  const dir = tempDir();
  fs.writeFileSync(path.join(dir, 'victim.html'),
    `<${element} ${T.kGuestSourceAttribute}="about:blank"></${element}>`);
  const allowed = await runScenario(page([
    attach,
    `['${T.kGuestRequestCall}', 1, 'getURL', []]`,
    `['${T.kGuestRequestDetach}', 1]`,
    `'${T.kGuestRequestAttach}'`,
  ]), `
    const WebPage = require('brivanel')[T.kWebPageExportKey];
    const victim = new WebPage({ [T.kWebviewTagPreference]: true });
    const guests = () => WebPage[T.kWebPageGetAllFunction]().filter((p) => p[T.kWebPageHostPageMember] === victim);
    const guestMade = new Promise((resolve) => {
      const poll = setInterval(() => {
        if (guests().length > 0) { clearInterval(poll); resolve(); }
      }, 10);
    });
    victim.navigate(${JSON.stringify(`file://${dir}/victim.html`)});
    await guestMade;
    const before = guests().length;
    ${scenario.replace('return await answers;', 'const result = await answers;')}
    result.victim = [before, guests().length];
    // The embedder's end ends its guest.
    const guest = guests()[0];
    const gone = new Promise((resolve) => guest.once(T.kPageDestroyedEvent, resolve));
    victim.destroy();
    await gone;
    result.ended = guest[T.kIsDestroyedMethodName]();
    return result;
  `, { options: { [T.kPageWebPreferencesOption]: { [T.kWebviewTagPreference]: true } } });
  assert.deepStrictEqual(allowed.result.victim, [1, 1]);
  assert.strictEqual(allowed.result.ended, true);
  assert.deepStrictEqual(allowed.result.answers, [
    [false, T.kGuestAttachNoFrameError],
    [false, T.kGuestUnknownError],
    [false, T.kGuestUnknownError],
    [false, T.kGuestUnknownError],
  ]);
});

// The element's methods call its guest's and the guest's events reach it:
// loading, console, find results, a message sent to the guest and answered,
// a PDF, the size attributes as the guest's view size, window requests
// refused without popups and opened with them, a crash; and what the
// element's page may not do: a send without a channel.
test('the element calls its guest and hears its events; size attributes size the guest; popups only where allowed', async () => {
  const result = await runGuests((dir) => ({
    'guest.html': `<title>g</title><p>apple pie, apple tart</p>
      <script>console.log('guest says hi');</script>`,
    'preload.js': `const ipc = require('brivanel').${T.kPageIpcExportKey};
      ipc.on('ping', (e, value) => ipc.sendToHost('pong', value * 2));`,
    'embed.html': `<title>embedder</title>
      <${element} id=w ${T.kGuestWidthAttribute}=320 ${T.kGuestHeightAttribute}=200
        ${T.kGuestPreloadAttribute}="file://${dir}/preload.js"></${element}>
      <script>
        const w = document.getElementById('w');
        const out = { events: [], windows: [] };
        const seen = (name) => new Promise((resolve) => w.addEventListener(name, resolve, { once: true }));
        for (const name of ['${T.kPageStartLoadingEvent}', '${T.kPageLoadFinishedEvent}',
          '${T.kPageDocumentReadyEvent}', '${T.kPageStopLoadingEvent}']) {
          w.addEventListener(name, () => out.events.push(name));
        }
        w.addEventListener('${T.kPageConsoleEvent}', (e) => { out.console = e.${T.kGuestMessageKey}; });
        w.addEventListener('${T.kGuestWindowRequestEvent}', (e) => out.windows.push(
          [e.${T.kNavigationUrlKey}, e.${T.kGuestFrameNameKey}, e.${T.kGuestAllowedKey}]));
        const failed = (p) => p.then(() => 'resolved', (e) => e.message);
        const size = () => w.${T.kFrameRunScriptMethod}('innerWidth + "x" + innerHeight');
        const until = async (f, want) => { for (let i = 0; i < 200; ++i) { const v = await f(); if (v === want) return v; await new Promise((r) => setTimeout(r, 10)); } return f(); };
        (async () => {
          const ready = seen('${T.kPageDocumentReadyEvent}');
          w.setAttribute('${T.kGuestSourceAttribute}', location.href.replace('embed.html', 'guest.html'));
          await ready;
          await until(async () => out.events.includes('${T.kPageStopLoadingEvent}'), true);
          out.size = [await size()];
          w.setAttribute('${T.kGuestWidthAttribute}', '400');
          out.size.push(await until(size, '400x200'));
          // Not a size: the height stays.
          w.setAttribute('${T.kGuestHeightAttribute}', 'tall');
          await new Promise((r) => setTimeout(r, 50));
          out.size.push(await size());
          const found = seen('${T.kPageFoundInPageEvent}');
          const requestId = await w.${T.kFindInPageMethod}('apple');
          const result = (await found).${T.kGuestResultKey};
          out.find = [requestId === result.${T.kFindRequestIdKey}, result.${T.kFindMatchesKey}];
          const pong = seen('${T.kGuestHostMessageEvent}');
          await w.send('ping', 21);
          const answer = await pong;
          out.pong = [answer.${T.kGuestChannelKey}, answer.${T.kGuestArgsKey}];
          const pdf = await w.${T.kPagePrintToPdfMethod}({});
          out.pdf = String.fromCharCode(...new Uint8Array(pdf).slice(0, 5));
          out.devtools = await w.isDevToolsOpened();
          out.errors = [await failed(w.send(5))];
          // Popups: refused, then allowed.
          const refusedRequest = seen('${T.kGuestWindowRequestEvent}');
          out.opened = [await w.${T.kFrameRunScriptMethod}('String(window.open("about:blank#one", "one") === null)')];
          await refusedRequest;
          w.setAttribute('${T.kGuestPopupsAttribute}', '');
          await new Promise((r) => setTimeout(r, 50));
          const allowedRequest = seen('${T.kGuestWindowRequestEvent}');
          out.opened.push(await w.${T.kFrameRunScriptMethod}('String(window.open("about:blank#two", "two") === null)'));
          await allowedRequest;
          document.title = JSON.stringify(out);
        })().catch((e) => { document.title = JSON.stringify({ error: String(e && e.stack) }); });
      </script>`,
  }), `
    const WebPage = brivanel[T.kWebPageExportKey];
    const page = new WebPage({ [T.kWebviewTagPreference]: true });
    const first = new Promise((resolve) => page.on(T.kPageTitleEvent, (e, title) => {
      if (title.startsWith('{')) resolve(title);
    }));
    page.navigate('file://' + dir + '/embed.html');
    const out = JSON.parse(await first);
    const all = WebPage[T.kWebPageGetAllFunction]();
    const guest = all.find((p) => p[T.kWebPageHostPageMember] === page);
    // The embedder, its guest and the one window the guest may open: a
    // guest of the same embedder.
    out.kinds = all.map((p) => p[T.kPageGetTypeMethod]()).sort();
    out.popupEmbedded = all.filter((p) => p !== guest && p[T.kWebPageHostPageMember] === page).length;
    out.missing = T.kGuestCallableMembers.split(',')
      .filter((m) => m !== T.kGuestSendMember && typeof guest[m] !== 'function');
    // A crash of the guest's renderer reaches the element.
    await page[T.kFrameRunScriptMethod](
      'document.getElementById("w").addEventListener("${T.kPageRenderProcessGoneEvent}", (e) => {' +
      ' document.title = "gone:" + typeof e.${T.kGuestDetailsKey}; })');
    const gone = new Promise((resolve) => page.on(T.kPageTitleEvent, (e, title) => {
      if (title.startsWith('gone:')) resolve(title);
    }));
    guest.forcefullyCrashRenderer();
    out.crash = await gone;
    return out;
  `);
  assert.ok(!result.error, result.error);
  assert.deepStrictEqual(result.events.slice(0, 1), [T.kPageStartLoadingEvent]);
  assert.ok(result.events.includes(T.kPageDocumentReadyEvent) && result.events.includes(T.kPageLoadFinishedEvent),
    JSON.stringify(result.events));
  assert.strictEqual(result.console, 'guest says hi');
  assert.deepStrictEqual(result.size, ['320x200', '400x200', '400x200']);
  assert.deepStrictEqual(result.find, [true, 2]);
  assert.deepStrictEqual(result.pong, ['pong', [42]]);
  assert.strictEqual(result.pdf, '%PDF-');
  assert.strictEqual(result.devtools, false);
  assert.strictEqual(result.errors[0], T.kGuestChannelError);
  assert.deepStrictEqual(result.opened, ['true', 'false']);
  assert.deepStrictEqual(result.windows, [['about:blank#one', 'one', false], ['about:blank#two', 'two', true]]);
  assert.deepStrictEqual(result.kinds, [T.kPageKindWebview, T.kPageKindWebview, T.kPageKindWindow].sort());
  assert.strictEqual(result.popupEmbedded, 1);
  assert.deepStrictEqual(result.missing, []);
  assert.strictEqual(result.crash, 'gone:object');
});

// A guest's window opened where its element allows popups: the guest's
// delegate makes the page, a guest of the same embedder in the session's
// registry (the embedder's end forgets it), opened over the embedder's
// window and shown; a noopener window too. Where popups are not allowed
// no page is made at all.
test("a guest's new windows are guests of its embedder, over the embedder's window", async () => {
  const result = await runGuests((dir) => ({
    'guest.html': `<title>opener</title><script>
      window.open('about:blank#first', 'first');
      window.open('about:blank#second', '', 'noopener');
    </script>`,
    'embed.html': `<title>embedder</title>
      <${element} id=allowed ${T.kGuestPopupsAttribute}></${element}>
      <${element} id=refused></${element}>
      <script>
        for (const id of ['allowed', 'refused']) {
          document.getElementById(id).setAttribute('${T.kGuestSourceAttribute}',
            location.href.replace('embed.html', 'guest.html#' + id));
        }
      </script>`,
  }), `
    const WebPage = brivanel[T.kWebPageExportKey];
    const PageWindow = brivanel[T.kPageWindowExportKey];
    const win = new PageWindow({ [T.kShowOption]: false, webPreferences: { [T.kWebviewTagPreference]: true } });
    const page = win[T.kContentPageKey];
    const pages = () => WebPage[T.kWebPageGetAllFunction]();
    const wait = async (f) => { for (let i = 0; i < 500 && !f(); ++i) await new Promise((r) => setTimeout(r, 10)); return f(); };
    page.navigate('file://' + dir + '/embed.html');
    // Two guests, and the allowed one's two windows.
    await wait(() => pages().length === 5);
    await new Promise((r) => setTimeout(r, 100));
    const embedded = pages().filter((p) => p !== page && p[T.kWebPageHostPageMember] === page);
    const guests = embedded.filter((p) => !p.getURL().startsWith('about:blank'));
    const popups = embedded.filter((p) => p.getURL().startsWith('about:blank'));
    const out = {
      count: pages().length,
      guests: guests.map((p) => p.getURL().split('#')[1]).sort(),
      popups: popups.map((p) => [p.getURL(), p[T.kPageGetTypeMethod]()]).sort(),
      windows: popups.map((p) => {
        const owner = p[T.kPageOwnerWindowMethod]();
        return [owner[T.kWindowGetParentWindowMember]() === win, owner[T.kWindowIsVisibleMember]()];
      }),
    };
    return out;
  `);
  assert.ok(!result.error, result.error);
  assert.strictEqual(result.count, 5);
  assert.deepStrictEqual(result.guests, ['allowed', 'refused']);
  assert.deepStrictEqual(result.popups, [['about:blank#first', T.kPageKindWebview], ['about:blank#second', T.kPageKindWebview]]);
  assert.deepStrictEqual(result.windows, [[true, true], [true, true]]);
});
