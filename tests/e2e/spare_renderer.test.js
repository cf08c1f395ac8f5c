'use strict';
// The spare renderer: started beside the main script, taken by the next
// page whose session and preferences it was made for (and by no other),
// replaced unseen when it dies idle, gone at quit.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

async function scenario(name, switches = []) {
  const dir = tempDir();
  const r = await run([fixture('spare_renderer_app'), texts, name, ...switches],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir } });
  return { result: reportOf(r).result, dir };
}

// The renderer processes still running whose command line names `dir`
// (each run has its own user-data folder below it).
function renderersOf(dir) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let cmdline;
    try {
      cmdline = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      // A zombie has no command line and runs nothing.
      if (fs.readFileSync(`/proc/${entry}/stat`, 'utf8').split(') ')[1].startsWith('Z')) continue;
    } catch {
      continue;
    }
    if (cmdline.includes(`--type=renderer`) && cmdline.includes(dir)) found.push(Number(entry));
  }
  return found;
}

// Waits (up to a generous bound) for the renderers of `dir` to be gone:
// a child told to end may take a moment to do so.
async function rendererLeft(dir) {
  const deadline = Date.now() + 20000;
  let left = renderersOf(dir);
  while (left.length > 0 && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 50));
    left = renderersOf(dir);
  }
  return left;
}

test('a window made in the ready listener takes the spare started with the application', async () => {
  const { result } = await scenario('ready');
  assert.ok(result.spare > 0, 'a spare runs at ready');
  assert.strictEqual(result.window, result.spare);
  assert.ok(result.next > 0 && result.next !== result.spare, 'another follows the take');
});

test('only a page of the spare\'s session and preferences takes it; the next spare follows the last page', async () => {
  const { result } = await scenario('kinds');
  // Per kind, two pages one after the other: [spare before, page's
  // renderer, typeof require in the page's own world].
  const expected = {
    default: { first: true, node: 'undefined' },
    persistent: { first: false, node: 'undefined' },
    inMemory: { first: false, node: 'undefined' },
    withNode: { first: false, node: 'function' },
    nodeInWorkers: { first: false, node: 'undefined' },
    defaultAgain: { first: false, node: 'undefined' },
  };
  const pids = new Set();
  for (const [name, { first, node }] of Object.entries(expected)) {
    const [[spare1, page1, node1], [spare2, page2, node2]] = result[name];
    assert.strictEqual(page1 === spare1, first, `${name}: first page ${first ? 'takes' : 'leaves'} the spare`);
    assert.strictEqual(page2, spare2, `${name}: the second page takes the spare made after the first`);
    // From the page's side: its world has Node.js exactly when its own
    // preferences say so, whoever's spare was there.
    assert.deepStrictEqual([node1, node2], [node, node], name);
    assert.ok(!pids.has(page1) && !pids.has(page2), `${name}: a renderer serves one kind of page`);
    pids.add(page1).add(page2);
  }
});

test('a switch the main script adds for children leaves the earlier spare untaken', async () => {
  const { result } = await scenario('switchAdded', ['xx']);
  assert.ok(result.spare > 0);
  assert.notStrictEqual(result.page, result.spare);
  assert.deepStrictEqual(result.lang, ['--lang=xx']);
});

test('a spare killed while idle is replaced without a page hearing of it', async () => {
  const { result } = await scenario('killIdle');
  assert.ok(result.replacement > 0 && result.replacement !== result.killed);
  assert.strictEqual(result.next, result.replacement, 'the next page loads in the replacement');
  assert.deepStrictEqual(result.gone, [0, 0]);
});

test('no renderer is left after quit, also when one was still starting', async () => {
  for (const name of ['quitAtReady', 'quitWhileStarting']) {
    const { dir } = await scenario(name);
    assert.deepStrictEqual(await rendererLeft(dir), [], name);
  }
});

test('the switch turns the spare off', async () => {
  const { result, dir } = await scenario('off', [`--${T.kNoSpareRendererSwitch}`]);
  assert.strictEqual(result.atReady, 0);
  assert.ok(result.page > 0, 'the page still gets its renderer');
  assert.strictEqual(result.after, 0);
  assert.deepStrictEqual(await rendererLeft(dir), []);
});

test('a Node.js preload reloaded five times in a renderer that was the spare: one isolate data, the same preload', async () => {
  const { result } = await scenario('reloads');
  assert.strictEqual(result.pid, result.spare, 'the page took the spare made for its kind');
  assert.strictEqual(result.after, result.pid);
  assert.strictEqual(result.rounds.length, 6);
  for (const round of result.rounds) {
    assert.deepStrictEqual(round, {
      saw: { node: 'function', api: 'object', file: 'preload.js', type: 'renderer' },
      isolateData: 1,
    });
  }
});
