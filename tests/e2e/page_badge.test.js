'use strict';
// A page's navigator.setAppBadge and clearAppBadge reaching the
// application's badge (its count and the overlay of a window's taskbar
// button), and a renderer that sends a badge no page can set.
const test = require('node:test');
const assert = require('node:assert');
const { runScenario } = require('./page_ipc_scenario');
const T = require('./fixed_texts');

// The scenario's helpers: the badge as the application sees it, script in
// the page, and a wait for the badge to reach a state.
const PRELUDE = `
  const brivanel = require('brivanel');
  const { app } = brivanel;
  const win = new brivanel[T.kTopLevelWindowExportKey]({});
  const badge = () => [app[T.kGetBadgeCountMember](),
    hooks[T.kWindowNativeStateHook](win.id)[T.kNativeOverlayDescriptionKey]];
  const run = async (code) => {
    const [exception, , value, name, message] = await hooks[T.kPageExecuteHook](page, code);
    return exception ? { error: name + ': ' + message } : { value };
  };
  const until = async (want) => {
    for (const end = Date.now() + 30000; JSON.stringify(badge()) !== JSON.stringify(want);) {
      if (Date.now() > end) throw new Error('the badge stayed ' + JSON.stringify(badge()) + ', not ' + JSON.stringify(want));
      await new Promise((r) => setTimeout(r, 20));
    }
    return badge();
  };
`;

const counted = (n) => T.kBadgeCountDescriptionOther.replace('#', String(n));
const moreThan = T.kBadgeMoreThanDescriptionOther.replace('#', String(T.kBadgeMaxShownCount));
const LARGEST = 2 ** 31 - 1;

test('a page sets and clears the application badge; numbers past the count range are held, bad ones reject', async () => {
  // Each call, and the count and overlay description it leaves; each
  // differs from the one before, so that reaching it shows the call arrived.
  const steps = [
    ['navigator.setAppBadge(5)', [5, counted(5)]],
    ['navigator.setAppBadge()', [0, T.kBadgeDotDescription]],
    ['navigator.setAppBadge(2 ** 32)', [LARGEST, moreThan]],
    ['navigator.clearAppBadge()', [0, '']],
    ['navigator.setAppBadge(7.9)', [7, counted(7)]],
    ['navigator.setAppBadge(undefined)', [0, T.kBadgeDotDescription]],
    ['navigator.setAppBadge(2 ** 53 - 1)', [LARGEST, moreThan]],
    ['navigator.setAppBadge(0)', [0, '']],
    ["navigator.setAppBadge('12')", [12, counted(12)]],
  ];
  const refused = ['-1', 'NaN', 'Infinity', '2 ** 53', "'x'"];
  const { result: r } = await runScenario('', `${PRELUDE}
    await load();
    const out = { steps: [], refused: [] };
    for (const [code, want] of ${JSON.stringify(steps)}) {
      const answer = await run(code);
      out.steps.push([code, answer, await until(want)]);
    }
    for (const value of ${JSON.stringify(refused)})
      out.refused.push(await run('navigator.setAppBadge(' + value + ')'));
    // Nothing of the refused calls arrived before this one.
    await run('navigator.setAppBadge(3)');
    out.afterRefused = await until([3, ${JSON.stringify(counted(3))}]);
    out.shape = (await run('[navigator.setAppBadge.length, navigator.clearAppBadge.length, ' +
      'navigator.setAppBadge(1) instanceof Promise]')).value;
    return out;
  `);
  for (const [code, answer] of r.steps) assert.strictEqual(answer.error, undefined, code);
  for (const answer of r.refused) assert.match(answer.error, /^TypeError: /);
  assert.deepStrictEqual(r.afterRefused, [3, counted(3)]);
  assert.deepStrictEqual(r.shape, [0, 0, true]);
});

test('a renderer that sends a badge of 0, or a negative one, is killed and the badge kept', async () => {
  const { result: r, stderr } = await runScenario('', `${PRELUDE}
    const forged = (value) => 'globalThis.' + T.kTestIpcGlobal + '.' + T.kTestIpcBadgeOf + '(' + value + ')';
    const out = {};
    await load();
    await run('navigator.setAppBadge(4)');
    await until([4, ${JSON.stringify(counted(4))}]);
    // What a page cannot send through its own calls still arrives as asked.
    await run(forged('2 ** 32'));
    out.held = await until([${LARGEST}, ${JSON.stringify(moreThan)}]);
    for (const value of ['0', '-5']) {
      const gone = hooks[T.kPageWaitForHook](page, T.kPageRenderProcessGoneEvent);
      run(forged(value)).catch(() => {});
      await gone;
      out[value] = badge();
      await hooks[T.kPageLoadHook](page, context.url);
    }
    return out;
  `, { env: { [T.kEnableLoggingEnvVar]: '1' } });
  assert.deepStrictEqual(r.held, [LARGEST, moreThan]);
  assert.deepStrictEqual(r['0'], [LARGEST, moreThan]);
  assert.deepStrictEqual(r['-5'], [LARGEST, moreThan]);
  const kills = stderr.split('\n').filter((l) => l.includes(T.kBadMessageLogPrefix));
  assert.ok(stderr.includes(T.kBadgeZeroBadMessage), stderr);
  // The 0 by the badge manager, the negative number by the message's own check.
  assert.ok(kills[0]?.endsWith(T.kBadMessageReasonNames[4]), kills.join('\n'));
  assert.ok(kills[1]?.endsWith(T.kBadMessageReasonNames[3]), kills.join('\n'));
  assert.strictEqual(kills.length, 2, kills.join('\n'));
});
