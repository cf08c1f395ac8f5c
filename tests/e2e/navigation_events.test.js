'use strict';
// The navigation events an application may veto, on a page in a real
// renderer: a link, a script navigation and a sub-frame's load as the
// page starts them, the application's own loads, and a server's redirect,
// each let through or prevented.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { tempDir } = require('./harness');
const { runScenario } = require('./page_ipc_scenario');
const { startServer, html, redirect } = require('./net_servers');
const T = require('./fixed_texts');

// The page adds a link and, once loaded, an iframe of its own.
const pageScript = `document.body.innerHTML += '<a id=a href="b.html">b</a>';
  const f = document.createElement('iframe'); f.src = 'c.html'; document.body.appendChild(f);`;

test('navigation events: who is asked, and what preventing each one leaves', async () => {
  const dir = tempDir();
  fs.writeFileSync(path.join(dir, 'b.html'), '<title>b</title>');
  fs.writeFileSync(path.join(dir, 'c.html'), '<title>c</title>');
  const server = await startServer({ routes: {
    '/moved': redirect(302, '/final'),
    '/final': html('<title>final</title>'),
  } });
  try {
    const { result } = await runScenario(pageScript, `
      const o = object();
      const names = [T.kWillFrameNavigateEvent, T.kWillNavigateEvent, T.kWillRedirectEvent];
      let seen = [];
      let prevent = new Set();
      let act = {};
      for (const n of names) {
        o.on(n, (e, url, sameDocument, mainFrame) => {
          seen.push([n, e.url.replace(/^.*\\//, ''), e.isMainFrame, url === e.url, mainFrame]);
          if (prevent.has(n)) e.preventDefault();
          if (act[n]) o.navigate(act[n]);
        });
      }
      const settle = () => new Promise((r) => setTimeout(r, 600));
      const name = () => o.getURL().replace(/^.*\\//, '');
      const file = (name) => ${JSON.stringify(`file://${dir}/`)} + name;
      // Each step: [label, what prevents, how the navigation starts, and
      // what a listener loads instead].
      const steps = [
        ['own load', [], () => load()],
        ['link prevented', [T.kWillNavigateEvent],
          () => hooks[T.kPageExecuteHook](page, "document.getElementById('a').click()")],
        ['first prevented', [T.kWillFrameNavigateEvent],
          () => hooks[T.kPageExecuteHook](page, "location.href = 'b.html'")],
        ['script passes', [], () => hooks[T.kPageExecuteHook](page, "location.href = 'b.html'")],
        ['own load again', [], () => hooks[T.kPageLoadHook](page, ${JSON.stringify(`file://${dir}/c.html`)})],
        ['redirect prevented', [T.kWillRedirectEvent],
          () => hooks[T.kPageLoadHook](page, ${JSON.stringify(server.url + '/moved')})],
        // A listener that loads another page ends the navigation it was
        // asked about: nothing more is asked of that one.
        ['replaced at a redirect', [],
          () => hooks[T.kPageLoadHook](page, ${JSON.stringify(server.url + '/moved')}),
          { [T.kWillRedirectEvent]: file('c.html?3') }],
      ];
      const out = {};
      for (const [label, prevented, start, instead = {}] of steps) {
        seen = [];
        prevent = new Set(prevented);
        act = instead;
        await start();
        await settle();
        out[label] = { seen, at: name() };
      }
      return out;
    `, { folder: dir });
    const F = T.kWillFrameNavigateEvent;
    const N = T.kWillNavigateEvent;
    const R = T.kWillRedirectEvent;
    // The application's own load: nothing for it; the page's iframe is the
    // page's own, and is only the frame event.
    assert.deepStrictEqual(result['own load'], { seen: [[F, 'c.html', false, true, false]], at: 'index.html' });
    assert.deepStrictEqual(result['link prevented'],
      { seen: [[F, 'b.html', true, true, true], [N, 'b.html', true, true, true]], at: 'index.html' });
    assert.deepStrictEqual(result['first prevented'], { seen: [[F, 'b.html', true, true, true]], at: 'index.html' });
    assert.deepStrictEqual(result['script passes'],
      { seen: [[F, 'b.html', true, true, true], [N, 'b.html', true, true, true]], at: 'b.html' });
    assert.deepStrictEqual(result['own load again'], { seen: [], at: 'c.html' });
    // Every redirect is asked about, whoever started the navigation;
    // prevented, nothing commits and the new URL is never fetched.
    assert.deepStrictEqual(result['redirect prevented'], { seen: [[R, 'final', true, true, true]], at: 'c.html' });
    assert.deepStrictEqual(result['replaced at a redirect'], { seen: [[R, 'final', true, true, true]], at: 'c.html?3' });
    assert.deepStrictEqual(server.requests.map((r) => r.url), ['/moved', '/moved']);
  } finally {
    await server.close();
  }
});
