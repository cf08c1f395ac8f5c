'use strict';
// Pages in real renderer processes: the one-list order of a page's events,
// the schemes a page loads from, and what a page hears when its renderer
// dies or a load moves it to another process.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir, tool, tools } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

async function runSteps(steps, dir) {
  const r = await run([fixture('pages_app'), texts, JSON.stringify(steps)],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir } });
  const report = reportOf(r);
  return report.results;
}

const names = (events) => events.map((e) => e[0]);
const find = (events, name, pred = () => true) => events.find((e) => e[0] === name && pred(e));

test('a page with a title and a child frame: one list of events in order', async () => {
  const dir = tempDir();
  fs.writeFileSync(path.join(dir, 'index.html'), '<title>T</title><iframe name=f src=s.html></iframe>');
  fs.writeFileSync(path.join(dir, 's.html'), '<p>sub</p>');
  const url = `file://${dir}/index.html`;
  const [events] = await runSteps([{ load: url }], dir);
  assert.deepStrictEqual(names(events), [
    T.kPageStartLoadingEvent, T.kPageStartNavigationEvent, T.kPageFrameCreatedEvent,
    T.kPageEntryCommittedEvent, T.kPageFrameNavigatedEvent, T.kPageNavigatedEvent,
    T.kPageTitleEvent, T.kPageTitleEvent, T.kPageFrameCreatedEvent, T.kPageStartNavigationEvent,
    T.kPageDocumentReadyEvent, T.kPageFrameNavigatedEvent, T.kPageFrameLoadFinishedEvent,
    T.kPageFrameLoadFinishedEvent, T.kPageLoadFinishedEvent, T.kPageStopLoadingEvent,
  ]);
  const frames = events.filter((e) => e[0] === T.kPageFrameNavigatedEvent);
  assert.deepStrictEqual(frames.map((e) => e.slice(1, 5)),
    [[url, 200, 'OK', true], [`file://${dir}/s.html`, 200, 'OK', false]]);
  // The main frame and its child share the renderer; their routing ids differ.
  assert.strictEqual(frames[0][5], frames[1][5]);
  assert.notStrictEqual(frames[0][6], frames[1][6]);
  assert.deepStrictEqual(events.filter((e) => e[0] === T.kPageTitleEvent).map((e) => e.slice(1)),
    [['index.html', false], ['T', true]]);
  const sub = events.find((e) => e[0] === T.kPageStartNavigationEvent && e[3] === false);
  assert.strictEqual(sub[1], `file://${dir}/s.html`);
  // The child's load comes first, then the main frame's.
  assert.deepStrictEqual(events.filter((e) => e[0] === T.kPageFrameLoadFinishedEvent).map((e) => e[1]),
    [false, true]);
});

test('schemes: what a page loads from, and the failures', async () => {
  const dir = tempDir();
  fs.writeFileSync(path.join(dir, 'plain.html'), '<title>F</title>');
  const source = path.join(dir, 'src');
  fs.mkdirSync(source);
  fs.writeFileSync(path.join(source, 'page.html'), '<title>V</title>');
  tool(tools.vesk, ['pack', source, path.join(dir, 'app.vesk')]);
  // [case, URL, [status code, status text, title] | net error code]
  const table = [
    ['about:blank', 'about:blank', [-1, '', '']],
    ['data: HTML', 'data:text/html,<title>D</title>', [200, 'OK', 'D']],
    ['a folder file', `file://${dir}/plain.html`, [200, 'OK', 'F']],
    ['an app.vesk entry', `file://${dir}/app.vesk/page.html`, [200, 'OK', 'V']],
    ['an app-scheme handler', 'app://host/x', [200, 'OK', '/x']],
    ['a missing file', `file://${dir}/nope.html`, -6],
    ['an unknown scheme', 'foo:bar', -302],
  ];
  const results = await runSteps(table.map(([, url]) => ({ load: url })), dir);
  table.forEach(([name, url, expected], i) => {
    const events = results[i];
    if (typeof expected === 'number') {
      const failed = find(events, T.kPageNavigationFailedEvent);
      assert.ok(failed, name);
      assert.strictEqual(failed[1], expected, name);
      assert.ok(find(events, T.kPageHookWarningEvent), name);
      assert.strictEqual(find(events, T.kPageLoadFailedEvent)[1], expected, name);
      assert.strictEqual(find(events, T.kPageNavigatedEvent), undefined, name);
      return;
    }
    const [code, text, title] = expected;
    assert.deepStrictEqual(find(events, T.kPageNavigatedEvent).slice(1), [url, code, text], name);
    assert.deepStrictEqual(events.filter((e) => e[0] === T.kPageTitleEvent).pop()[1], title, name);
    assert.ok(find(events, T.kPageLoadFinishedEvent), name);
  });
});

test('renderer death: killed and crashed, a reload in a new process, a cross-site swap', async () => {
  const dir = tempDir();
  fs.writeFileSync(path.join(dir, 'a.html'), '<title>A</title>');
  const steps = [
    { load: `file://${dir}/a.html` }, { pid: true },
    { kill: 9 }, { crashed: true }, { reload: true }, { pid: true },
    { kill: 11 }, { crashed: true }, { reload: true }, { pid: true },
    { load: 'data:text/html,<title>B</title>' }, { pid: true },
  ];
  const [, pid1, killed, crashedAfterKill, reload1, pid2, crashed, crashedAfterSegv, reload2, pid3,
    swap, pid4] = await runSteps(steps, dir);
  assert.deepStrictEqual([crashedAfterKill, crashedAfterSegv], [true, true]);
  const gone = (events) => find(events, T.kPageRenderProcessGoneEvent)[1];
  assert.deepStrictEqual(gone(killed),
    { [T.kProcessGoneReasonKey]: T.kTerminationKilled, [T.kProcessGoneExitCodeKey]: 137 });
  assert.deepStrictEqual(gone(crashed),
    { [T.kProcessGoneReasonKey]: T.kTerminationCrashed, [T.kProcessGoneExitCodeKey]: 139 });
  for (const events of [reload1, reload2]) {
    assert.deepStrictEqual(events.filter((e) => e[0] === T.kPageTitleEvent).pop().slice(1), ['A', true]);
    assert.ok(find(events, T.kPageLoadFinishedEvent));
  }
  assert.strictEqual(new Set([pid1, pid2, pid3, pid4]).size, 4, `pids ${[pid1, pid2, pid3, pid4]}`);
  assert.ok(pid1 > 0);
  // Another site: a new process; the old view goes, and only as the
  // 19-character event.
  assert.ok(find(swap, T.kPageRenderViewDeletedEvent), JSON.stringify(names(swap)));
  assert.strictEqual(find(swap, T.kPageCurrentRenderViewDeletedEvent), undefined);
  assert.ok(find(swap, T.kPageLoadFinishedEvent));
});
