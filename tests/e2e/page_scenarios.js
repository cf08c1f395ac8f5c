'use strict';
// Runs a scenario over pages served by the web_storage_app fixture, for the
// test files that drive several pages of one session.
//
// `pages`: {"host/path": text} served as app://host/path, or "file:NAME":
// text written as a file page NAME in the folder (sub-folders made).
// `scenario`: the body of an async function of {hooks, T, brivanel, open,
// run, titled}, with `dir` the folder and, when `until` is set,
// `until(page, code, ms = 20000)` the first truthy value of `code` in the
// page (its last value once `ms` ran out).
// `folder` keeps the user data for another run; `killed`: the scenario ends
// by killing its own process, so only stderr is answered.
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

const UNTIL = `const until = async (page, code, ms = 20000) => {
  for (const end = Date.now() + ms; ; await new Promise((r) => setTimeout(r, 20))) {
    const value = await run(page, code);
    if (value || Date.now() > end) return value;
  }
};\n`;

async function runPageScenario(pages, scenario,
  { folder = tempDir(), env = {}, killed = false, until = false, timeoutMs = 120000 } = {}) {
  const served = {};
  for (const [name, text] of Object.entries(pages)) {
    if (name.startsWith('file:')) {
      const file = path.join(folder, name.slice(5));
      fs.mkdirSync(path.dirname(file), { recursive: true });
      fs.writeFileSync(file, text);
    } else {
      served[name] = text;
    }
  }
  fs.writeFileSync(path.join(folder, 'pages.json'), JSON.stringify(served));
  const module = path.join(folder, 'scenario.js');
  fs.writeFileSync(module, `'use strict';\nmodule.exports = async ({ hooks, T, brivanel, open, run, titled }) => {\n` +
    `const dir = ${JSON.stringify(folder)};\n${until ? UNTIL : ''}${scenario}\n};\n`);
  const r = await run([fixture('web_storage_app'), texts, module, path.join(folder, 'pages.json')],
    { env: { XDG_CONFIG_HOME: folder, TMPDIR: folder, ...env }, timeoutMs });
  if (killed) {
    assert.strictEqual(r.signal, 'SIGKILL', `exit ${r.code}\n${r.stdout}\n${r.stderr}`);
    return { stderr: r.stderr };
  }
  return { result: reportOf(r).result, stderr: r.stderr };
}

module.exports = { runPageScenario };
