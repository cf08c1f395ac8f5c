'use strict';
// Script the browser runs in a page's real renderer: completion values,
// awaited promises and what was thrown; alert, confirm and prompt, which
// (no dialog manager on a bare page) are answered at once as cancelled.
const test = require('node:test');
const assert = require('node:assert');
const { runScenario } = require('./page_ipc_scenario');

test('execute: the completion value, an awaited promise, a thrown Error as name and message, a thrown value', async () => {
  const { result } = await runScenario('window.base = 40;', `
    await load();
    const cases = ['1+1', '({a:[1,null]})', 'Promise.resolve(3)', "throw new Error('x')", 'throw 5',
      'base + 2', "new Promise((r) => setTimeout(() => r('later'), 20))"];
    const out = [];
    for (const code of cases) out.push(await hooks[T.kPageExecuteHook](page, code));
    return out;
  `);
  assert.deepStrictEqual(result, [
    [false, false, 2, '', ''],
    [false, false, { a: [1, null] }, '', ''],
    [false, false, 3, '', ''],
    [true, true, null, 'Error', 'x'],
    [true, false, 5, '', ''],
    [false, false, 42, '', ''],
    [false, false, 'later', '', ''],
  ]);
});

test('dialogs without anyone to answer them return at once: alert undefined, confirm false, prompt null', async () => {
  const { result } = await runScenario('', `
    await load();
    return hooks[T.kPageExecuteHook](page, "[String(alert('a')), confirm('c'), prompt('p', 'd')]");
  `);
  assert.deepStrictEqual(result, [false, false, ['undefined', false, null], '', '']);
});
