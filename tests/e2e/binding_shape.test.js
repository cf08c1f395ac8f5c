'use strict';
// Every script class keeps its members on its prototype: instances carry
// only their internal fields (and an emitter's own listener state), one set
// of members serves every instance, and the receiver-checked members still
// refuse a receiver that is not one of their objects.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
// What EventEmitter keeps on each emitter it has initialised.
const emitterState = new Set(['_events', '_eventsCount', '_maxListeners']);

test('members live on the class prototype, not on the instance', async () => {
  const r = await run([fixture('shape_app'), texts], { env: { XDG_CONFIG_HOME: tempDir() } });
  assert.strictEqual(r.code, 0, r.stderr);
  const shapes = Object.assign({},
    ...r.stdout.split('\n').filter((l) => l.startsWith('{')).map((l) => JSON.parse(l)));
  const table = [
    { key: 'app', className: T.kAppTypeName, emitter: true, checked: T.kGetAppPathMember,
      members: [T.kQuitMember, T.kGetNameMember, T.kIsPackagedMember, T.kGetAppPathMember,
        T.kRelaunchMember, T.kUserAgentFallbackMember, T.kEnableSandboxMember] },
    { key: 'event', className: T.kScriptEventTypeName, emitter: false,
      checked: T.kPreventDefaultMethodName,
      members: [T.kPreventDefaultMethodName, T.kDefaultPreventedPropertyName] },
    { key: 'messagePort', className: T.kMessagePortTypeName, emitter: true,
      checked: T.kPostMessageMethod,
      members: [T.kPostMessageMethod, T.kStartMethod, T.kCloseMethod] },
    // Its output streams are script's, set by the module that forks it.
    { key: 'utilityProcess', className: T.kUtilityProcessTypeName, emitter: true,
      checked: T.kKillMember, scriptState: ['stdout', 'stderr'],
      members: [T.kUtilityPostMessageMember, T.kKillMember, T.kPidMember] },
    { key: 'hostPort', className: T.kHostPortTypeName, emitter: true,
      checked: T.kPostMessageMethod,
      members: [T.kPostMessageMethod, T.kStartMethod, T.kPauseMethod] },
  ];
  for (const c of table) {
    const s = shapes[c.key];
    assert.ok(s, `${c.key} reported\n${r.stderr}`);
    assert.strictEqual(s.className, c.className, c.key);
    assert.strictEqual(s.emitter, c.emitter, `${c.key} is an emitter`);
    for (const member of c.members) {
      assert.ok(!s.own.includes(member), `${c.key}.${member} is not the instance's own`);
      assert.ok(s.proto.includes(member), `${c.key}.${member} is on the class prototype`);
    }
    const stray = s.own.filter((n) => !emitterState.has(n) && !(c.scriptState ?? []).includes(n));
    assert.deepStrictEqual(stray, [], `${c.key} carries nothing of its own`);
    assert.strictEqual(s.wrongReceiver, `TypeError: ${T.kWrongReceiverPrefix}${c.className}`,
      `${c.key}.${c.checked} on the prototype itself`);
  }
});
