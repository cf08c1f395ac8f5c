'use strict';
// Page script in real renderer processes: the order scripts and modules run
// in, what an uncaught error does, loads through the application's protocol
// handler, child frames and the origins that keep them apart, and the
// fidelity page. Pages report through console lines, read from the
// browser's log.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, run, tempDir } = require('./harness');
const T = require('./fixed_texts');
const { consoleLines } = require('./preload_scenario');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const pages = fixture('page_scripts');
const root = path.join(__dirname, '..', '..');

// A folder with the fixture pages, the fidelity page and React beside them.
function servedFolder() {
  const dir = tempDir();
  for (const name of fs.readdirSync(pages)) fs.copyFileSync(path.join(pages, name), path.join(dir, name));
  fs.writeFileSync(path.join(dir, 'bytes.bin'), Buffer.from([0, 1, 127, 128, 255, 10]));
  for (const name of ['fidelity.html', 'fidelity.css'])
    fs.copyFileSync(path.join(root, 'tests/unit/content/fixtures', name), path.join(dir, name));
  fs.copyFileSync(path.join(root, 'node_modules/react/umd/react.production.min.js'), path.join(dir, 'react.js'));
  fs.copyFileSync(path.join(root, 'node_modules/react-dom/umd/react-dom.production.min.js'),
    path.join(dir, 'react-dom.js'));
  return dir;
}

// Loads each URL in turn on one page, each until its title says `done`.
async function loadPages(urls) {
  const dir = servedFolder();
  const steps = urls.map(([url, title = 'done']) => ({ load: url, title }));
  const r = await run([fixture('page_scripts_app'), texts, dir, JSON.stringify(steps)],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir, [T.kEnableLoggingEnvVar]: '' }, timeoutMs: 60000 });
  assert.strictEqual(r.code, 0, r.stderr);
  const line = r.stdout.split('\n').find((l) => l.startsWith('{'));
  assert.ok(line, r.stdout + r.stderr);
  const out = JSON.parse(line);
  assert.strictEqual(out.error, undefined, out.error);
  const lines = consoleLines(r.stderr);
  // The report line of the page at `url`.
  const report = (url) => {
    const found = lines.find((l) => l.source === url && l.text.startsWith('report '));
    assert.ok(found, `no report from ${url}:\n${r.stderr}`);
    return JSON.parse(found.text.slice('report '.length));
  };
  return { ...out, lines, report, stderr: r.stderr };
}

// The 1-based line of the fixture page `name` that holds `text`.
const lineOf = (name, text) => fs.readFileSync(path.join(pages, name), 'utf8').split('\n')
  .findIndex((l) => l.includes(text)) + 1;

test('scripts, loads and frames of a page in its renderer', async () => {
  const r = await loadPages([['app://host/scripts.html'], ['app://host/loads.html'], ['app://host/frames.html']]);

  // Scripts in document order, each with its microtasks before the next;
  // an external one names itself as the current script; modules wait for
  // the classic scripts, and one runs once (after its import) however many
  // scripts name it.
  const scripts = r.report('app://host/scripts.html');
  assert.deepStrictEqual(scripts.order, ['first first', 'first settled', 'second app://host/second.js',
    'third', 'fourth', 'module with its import 1', 'inline module sees 1']);
  assert.strictEqual(scripts.current, null);
  // A throw: the error event names the file and line, the scripts after it
  // run, and the console line comes only when no listener prevented it.
  const loud = lineOf('scripts.html', "throw new Error('loud')");
  const quiet = lineOf('scripts.html', "throw new Error('quiet')");
  assert.deepStrictEqual(scripts.errors, [
    ['Error: loud', 'app://host/scripts.html', loud], ['Error: quiet', 'app://host/scripts.html', quiet]]);
  const uncaught = r.lines.filter((l) => l.text.startsWith(T.kUncaughtPrefix));
  assert.deepStrictEqual(uncaught, [{ text: `${T.kUncaughtPrefix}Error: loud`, source: 'app://host/scripts.html', line: loud }]);
  // load once, in the page and to the browser.
  assert.strictEqual(scripts.loads, 1);
  assert.strictEqual(r.results[0].filter((e) => e[0] === T.kPageLoadFinishedEvent).length, 1);

  // Loads through the application's handler: text, bytes as they are, a
  // POST body the handler saw, a missing file as a TypeError.
  const loads = r.report('app://host/loads.html');
  assert.strictEqual(loads.text, 'hello text');
  assert.deepStrictEqual(loads.bytes, [0, 1, 127, 128, 255, 10]);
  assert.strictEqual(loads.posted, 'POST the body');
  assert.deepStrictEqual(r.posts, [{ url: 'app://host/echo', method: 'POST', body: 'the body' }]);
  assert.strictEqual(loads.missing[0], true);
  assert.ok(loads.missing[1].startsWith(T.kFetchFailedPrefix), loads.missing[1]);
  assert.deepStrictEqual(loads.xhr.events, ['loadstart', 'progress', 'load', 'loadend']);
  assert.deepStrictEqual([loads.xhr.status, loads.xhr.text, loads.xhr.states.at(-1)], [200, 'hello text', 4]);
  assert.deepStrictEqual(loads.xhrMissing, ['loadstart', 'error', 'loadend']);
  assert.strictEqual(loads.img, 'error IMG');

  // Frames: each child has a global of its own; one of the parent's origin
  // reads and writes the parent, and the parent it; one of another scheme or
  // host meets a SecurityError either way, and its document stays hidden.
  const frames = r.report('app://host/frames.html');
  const childLine = (source) => {
    const found = r.lines.find((l) => l.source === source && l.text.startsWith('child '));
    assert.ok(found, source);
    return JSON.parse(found.text.slice('child '.length));
  };
  const same = { shared: 'from the parent', title: 'frames', parentVar: 'parent var', ownGlobal: true, top: true };
  assert.deepStrictEqual(childLine('app://host/child.html'), same);
  assert.deepStrictEqual(frames.same.seen, same);
  assert.ok(frames.same.body.startsWith('child text'), frames.same.body);
  assert.strictEqual(frames.fromChild, 'app://host/child.html');
  const refused = [T.kSecurityErrorName, T.kCrossOriginAccessError];
  for (const [id, source] of [['scheme', 'alt://host/child.html'], ['host', 'app://other/child.html']]) {
    assert.deepStrictEqual(childLine(source), { error: [...refused, true], write: T.kSecurityErrorName }, source);
    assert.deepStrictEqual(frames[id], { error: refused, document: false, ownWindow: true }, id);
  }
  assert.deepStrictEqual([frames.same.document, frames.same.ownWindow], [true, true]);
});

// The unit tests' fidelity page, here on a real renderer with React from
// the build's packages.
test('the fidelity page: all checks but the known one pass', async () => {
  const r = await loadPages([['app://host/fidelity.html', 'done 25']]);
  const checks = r.lines.filter((l) => l.source === 'app://host/fidelity.html' && l.text.startsWith('check '));
  const failed = checks.filter((l) => !l.text.endsWith(' pass')).map((l) => l.text);
  assert.deepStrictEqual(failed, ['check document instanceof Document fail false']);
  assert.strictEqual(checks.length, 25);
});
