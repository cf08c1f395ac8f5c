'use strict';
// Runs the page_ipc_app fixture on a page whose body script is `pageScript`
// (with a subframe running `subframeScript` when one is given) and the main
// process's side `scenario` (the body of an async function of the fixture's
// context); answers the scenario's result and the stderr.
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run, runFile, tempDir } = require('./harness');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

async function runScenario(pageScript, scenario,
  { timeoutMs = 90000, env = {}, options = {}, subframeScript, switches = [], folder, file, url } = {}) {
  // `folder`: the run's home (its user data stays there for the caller);
  // `file`: another build of the executable (a copy with other fuses);
  // `url`: the page to load instead of the one made of `pageScript`.
  const dir = folder ?? tempDir();
  const page = path.join(dir, 'index.html');
  const frame = subframeScript === undefined ? ''
    : `<iframe src="data:text/html,${encodeURIComponent(`<script>${subframeScript}</script>`)}"></iframe>`;
  fs.writeFileSync(page, `<title>ipc</title>${frame}<script>${pageScript}</script>`);
  const module = path.join(dir, 'scenario.js');
  fs.writeFileSync(module, `'use strict';\nmodule.exports = async (context) => {\n` +
    `const { hooks, T, page, load } = context;\nconst object = () => context.object;\n${scenario}\n};\n` +
    `module.exports.options = ${JSON.stringify(options)};\n`);
  const args = [...switches, fixture('page_ipc_app'), texts, module, url ?? `file://${page}`];
  const runOptions = { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir, ...env }, timeoutMs };
  const r = file ? await runFile(file, args, runOptions) : await run(args, runOptions);
  return { result: reportOf(r).result, stderr: r.stderr };
}

module.exports = { runScenario };
