'use strict';
// Timers, console lines and memory of pages in real renderer processes:
// the order timers fire in, the clamp on deeply nested ones, what never
// runs (during synchronous script, after the page left), the console's
// formats and levels as the browser logs them, and a renderer's RSS over
// many navigations of one page.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

async function runSteps(steps, dir, { args = [], env = {} } = {}) {
  const r = await run([...args, fixture('page_timers'), texts, JSON.stringify(steps)],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir, ...env }, timeoutMs: 120000 });
  const report = reportOf(r);
  return { results: report.results, stderr: r.stderr };
}

const escape = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
// The browser's console lines: [severity, text, source, line].
function consoleLines(stderr) {
  const re = new RegExp(`:(INFO|WARNING|ERROR):[^\\]]*\\] ${escape(T.kConsoleLogPrefix)}(.*)` +
    `${escape(T.kConsoleLogSourceText)}(.*) \\((\\d+)\\)$`);
  return stderr.split('\n').map((l) => re.exec(l)).filter(Boolean)
    .map((m) => [m[1], m[2], m[3], Number(m[4])]);
}

function page(dir, name, lines) {
  fs.writeFileSync(path.join(dir, name), lines.join('\n'));
  return `file://${dir}/${name}`;
}

test('timers: by delay then order, none during synchronous script, the nesting clamp', async () => {
  const dir = tempDir();
  const order = page(dir, 'order.html', [
    '<title>start</title><script>',
    'const seen = [];',
    "setTimeout(() => seen.push('c20'), 20);",
    "setTimeout(() => seen.push('d10'), 10);",
    "setTimeout(() => seen.push('a0'), 0);",
    "setTimeout(() => seen.push('e10'), 10);",
    "setTimeout((x, y) => seen.push(x + y), 0, 'b', 0);",
    "clearTimeout(setTimeout(() => seen.push('cleared'), 5));",
    // Every timer is due before the script ends; none runs inside it.
    'const start = performance.now();',
    'while (performance.now() - start < 40) {}',
    "seen.push('sync-end');",
    "setTimeout(() => { document.title = 'order:' + JSON.stringify(seen); }, 30);",
    '</script>',
  ]);
  const nested = page(dir, 'nested.html', [
    '<title>start</title><script>',
    'const at = [];',
    'function step() {',
    '  at.push(performance.now());',
    '  if (at.length < 10) return setTimeout(step, 0);',
    "  document.title = 'gaps:' + JSON.stringify(at.slice(1).map((t, i) => t - at[i]));",
    '}',
    'setTimeout(step, 0);',
    '</script>',
  ]);
  const { results: [seen, gapsTitle] } = await runSteps(
    [{ load: order, title: 'order:' }, { load: nested, title: 'gaps:' }], dir);
  assert.deepStrictEqual(JSON.parse(seen.slice('order:'.length)),
    ['sync-end', 'a0', 'b0', 'd10', 'e10', 'c20']);
  // The timer a callback five deep sets runs at once; from six deep on
  // each waits at least 4 ms.
  const gaps = JSON.parse(gapsTitle.slice('gaps:'.length));
  assert.strictEqual(gaps.length, 9);
  const clamped = gaps.slice(5);
  assert.ok(clamped.every((g) => g >= 3.5), `gaps ${gaps}`);
  // Loose on a loaded machine (and under the sanitizers, where the first
  // turns are slow): two stalls among the first five are allowed; the
  // clamp above is what must hold.
  assert.ok(gaps.slice(0, 5).filter((g) => g < 3.5).length >= 3, `gaps ${gaps}`);
});

test('console: formats, levels and lines in the browser log; uncaught errors; nothing after the page left', async () => {
  const dir = tempDir();
  const logs = page(dir, 'console.html', [
    '<title>c</title><script>',
    "console.log('%s is %d years, %o', 'Bob', 42.9, { a: [1, 'x'] }, 'tail');",
    "console.warn('careful');",
    "console.error('bad', 2);",
    "console.debug('%s%%', 50);",
    "setTimeout(() => { throw new RangeError('later'); }, 0);",
    "setTimeout(() => { document.title = 'logged'; }, 20);",
    '</script><script>',
    "throw new Error('boom');",
    '</script>',
  ]);
  const left = page(dir, 'left.html', [
    '<title>left</title><script>',
    "setTimeout(() => { console.log('late timeout'); document.title = 'late'; }, 250);",
    "setInterval(() => console.log('late interval'), 250);",
    '</script>',
  ]);
  const after = page(dir, 'after.html', [
    "<title>after</title><script>setTimeout(() => { document.title = 'waited'; }, 700);</script>",
  ]);
  const { results, stderr } = await runSteps([
    { load: logs, title: 'logged' }, { load: left }, { load: after, title: 'waited' },
  ], dir, { args: [`--${T.kEnableLoggingSwitch}`] });
  assert.deepStrictEqual(results.slice(0, 1), ['logged']);
  const lines = consoleLines(stderr);
  assert.deepStrictEqual(lines.filter((l) => l[2] === logs), [
    ['INFO', "Bob is 42 years, { a: [ 1, 'x' ] } tail", logs, 2],
    ['WARNING', 'careful', logs, 3],
    ['ERROR', 'bad 2', logs, 4],
    ['INFO', '50%', logs, 5],
    ['ERROR', `${T.kUncaughtPrefix}Error: boom`, logs, 9],
    ['ERROR', `${T.kUncaughtPrefix}RangeError: later`, logs, 6],
  ]);
  // The left page's timers went with its document.
  assert.deepStrictEqual(lines.filter((l) => l[2] === left), []);
  assert.ok(!results[1].some((e) => e[0] === T.kPageTitleEvent && e[1] === 'late'));
});

// The sanitizers hold freed memory back on purpose, so sizes say nothing
// there.
test('200 navigations of one page: the renderer keeps its size',
  { skip: process.env.BRIVANEL_SANITIZED ? 'sizes are not comparable under the sanitizers' : false }, async () => {
  const dir = tempDir();
  const url = page(dir, 'grow.html', [
    '<title>g</title><ul id=l></ul><script>',
    "const l = document.getElementById('l');",
    "for (let i = 0; i < 200; i++) { const li = document.createElement('li'); li.textContent = 'item ' + i; l.appendChild(li); }",
    "l.addEventListener('click', () => {}); setTimeout(() => {}, 60000); setInterval(() => {}, 60000);",
    'new MessageChannel().port1.onmessage = () => {};',
    '</script>',
  ]);
  // Each figure is read after a full collection in the renderer: what
  // grows is what stays alive, not garbage yet to go.
  const { results: [{ pids, rss }] } = await runSteps([{ loads: url, count: 200, at: [10, 200] }],
    dir, { env: { [T.kRendererCollectOnPingEnvVar]: '1' } });
  assert.strictEqual(pids.length, 1, `pids ${pids}`);
  const grownMB = (rss[200] - rss[10]) / 1024;
  assert.ok(grownMB < 20, `RSS ${rss[10]} kB after the 10th, ${rss[200]} kB after the 200th`);
});
