'use strict';
// Where a preload's own lines show: its console lines and the frames of its
// stacks name the preload's file and line, on both renderer roads, with
// and without context isolation (a sandboxed preload runs inside the
// built-in runner, which must not show in its place).
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { tempDir } = require('./harness');
const T = require('./fixed_texts');
const { consoleLines, runFilesScenario } = require('./preload_scenario');

const I = `window.${T.kTestIpcGlobal}`;

test('a preload\'s console lines and stack frames name its file and line, sandboxed or not, isolated or not', async () => {
  // [sandbox, contextIsolation]
  const cases = [[true, true], [true, false], [false, true], [false, false]];
  for (const [sandbox, isolation] of cases) {
    const dir = tempDir();
    const preload = path.join(dir, 'preload.js');
    fs.writeFileSync(preload, [
      "'use strict';",
      "console.log('from line two');",
      "const frame = new Error('probe').stack.split('\\n')[1];",
      "console.log('frame' + frame);",
    ].join('\n'));
    const { stderr } = await runFilesScenario(dir, {
      'index.html': `<title>t</title><script>
        addEventListener('load', () => ${I}.ipc.${T.kIpcSendMethod}(false, 'page', 'loaded'));</script>`,
    }, `
      const loaded = new Promise((resolve) => object().on(T.kPageMessageEvent, () => resolve()));
      context.load();
      await loaded;`, {
      [T.kPageSandboxPreference]: sandbox, [T.kPageContextIsolationPreference]: isolation,
      [T.kPreloadPreference]: preload,
    });
    const label = `sandbox ${sandbox}, isolation ${isolation}`;
    const lines = consoleLines(stderr).filter((l) => l.source === preload);
    assert.deepStrictEqual(lines.map((l) => [l.text.startsWith('frame') ? 'frame' : l.text, l.line]),
      [['from line two', 2], ['frame', 4]], `${label}\n${stderr}`);
    // `new` starts column 15 of line 3.
    assert.ok(lines[1].text.includes(`${preload}:3:15`), `${label}: ${lines[1].text}`);
  }
});
