'use strict';
// The user agent pages and requests get is built from the application's
// name and version: the runtime's own product text while the name, spaces
// removed, is the runtime's own; otherwise the name without spaces, the
// version and the platform layer's version.
const test = require('node:test');
const assert = require('node:assert');
const { fixture, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const members = {
  app: T.kAppExportKey,
  setName: T.kSetNameMember,
  setVersion: T.kSetVersionMember,
  userAgent: T.kUserAgentFallbackMember,
  exit: T.kExitMember,
};

function product(name, version) {
  const values = [name, version, T.kPlatformVersion];
  return T.kUserAgentProductFormat.replace(/%s/g, () => values.shift());
}

test('the user agent follows the name rules', async () => {
  const own = T.kProductName;
  const spaced = ` ${own.slice(0, 3)} ${own.slice(3)} `;
  const cases = [
    [['', ''], T.kProductUserAgentText],
    [[spaced, '9.9.9'], T.kProductUserAgentText],
    [['Fancy Notes', '3.1.4'], product('FancyNotes', '3.1.4')],
    [['Fancy Notes', ''], product('FancyNotes', T.kRuntimeVersion)],
    [[own.toLowerCase(), '1.0.0'], product(own.toLowerCase(), '1.0.0')],
  ];
  const r = await run([fixture('identity_app'), JSON.stringify({ members, cases: cases.map(([c]) => c) })],
    { env: { XDG_CONFIG_HOME: tempDir() } });
  assert.strictEqual(r.code, 0, r.stderr);
  const agents = JSON.parse(r.stdout.trim().split('\n').pop());
  assert.strictEqual(agents.length, cases.length);
  agents.forEach((agent, i) => {
    assert.match(agent, /^Mozilla\/5\.0 \(X11; Linux [^)]+\) /, agent);
    assert.ok(agent.endsWith(`) ${cases[i][1]}`), `${JSON.stringify(cases[i][0])}: ${agent}`);
  });
});
