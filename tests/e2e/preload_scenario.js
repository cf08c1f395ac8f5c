'use strict';
// Preloads on test-hook pages: a preload that records what it sees into a
// log of its folder, and the page_ipc_app fixture run on a folder of pages
// with the page's web preferences and a scenario of the main process.
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

// Writes the preload `name` to `dir`; its body may call record(value): one
// JSON line appended to the folder's log (synchronously, so that a going
// context's lines are kept).
function writePreload(dir, name, body) {
  const file = path.join(dir, name);
  const log = path.join(dir, 'log.jsonl');
  fs.writeFileSync(file, `'use strict';
const fs = require('fs');
const record = (value) => fs.appendFileSync(${JSON.stringify(log)}, JSON.stringify(value) + '\\n');
${body}
`);
  return file;
}

// What the preloads of `dir` recorded, in order.
function readLog(dir) {
  const file = path.join(dir, 'log.jsonl');
  if (!fs.existsSync(file)) return [];
  return fs.readFileSync(file, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
}

// Runs the page_ipc_app fixture: `files` are written to `dir` ({name: text};
// index.html is loaded), `scenario` is the body of an async function of the
// fixture's context, `webPreferences` are the page's. Gives the scenario's
// result and the stderr.
async function runFilesScenario(dir, files, scenario, webPreferences, { timeoutMs = 90000 } = {}) {
  for (const [name, text] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), text);
  const module = path.join(dir, 'scenario.js');
  fs.writeFileSync(module, `'use strict';
module.exports = async (context) => {
  const { hooks, T, page } = context;
  const object = () => context.object;
  const until = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  ${scenario}
};
module.exports.options = ${JSON.stringify({ [T.kPageWebPreferencesOption]: webPreferences })};
`);
  const r = await run([fixture('page_ipc_app'), texts, module, `file://${path.join(dir, 'index.html')}`],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir, BRIVANEL_ENABLE_LOGGING: '1' }, timeoutMs });
  const report = reportOf(r);
  return { result: report.result, stderr: r.stderr };
}

// The browser's console lines in a run's stderr (logging on): {text,
// source, line}.
function consoleLines(stderr) {
  const out = [];
  for (const raw of stderr.split('\n')) {
    const start = raw.indexOf(T.kConsoleLogPrefix);
    const end = raw.lastIndexOf(T.kConsoleLogSourceText);
    if (start < 0 || end < start) continue;
    const m = /^(.*) \((\d+)\)$/.exec(raw.slice(end + T.kConsoleLogSourceText.length));
    if (!m) continue;
    out.push({ text: raw.slice(start + T.kConsoleLogPrefix.length, end), source: m[1], line: Number(m[2]) });
  }
  return out;
}

module.exports = { consoleLines, readLog, runFilesScenario, writePreload };
