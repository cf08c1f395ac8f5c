'use strict';
// Global shortcuts in the headless stand-in (the shim's hot keys), pressed
// and marked another program's through the test hooks.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

test('global shortcuts: registering, refusals, register-all undoing only its own, callbacks', async () => {
  const out = reportOf(await run([fixture('global_shortcut_app'), texts]));
  const notReady = `Error: ${T.kGlobalShortcutNotReadyError}`;
  const argument = (index, kind) =>
    `TypeError: Error processing argument at index ${index}, conversion failure from ${kind}`;
  assert.deepStrictEqual(out, {
    beforeReady: { isRegistered: false, register: notReady, registerAll: notReady,
      unregister: notReady, unregisterAll: notReady },
    typeName: T.kGlobalShortcutTypeName,
    usesX11: false,
    badArguments: { text: argument(0, 'string'), callback: argument(1, 'number'),
      notArray: argument(0, 'string'), badElement: argument(0, 'array'),
      afterBadElement: false, grabsAfter: 0 },
    registered: true,
    grabbed: true,
    pressHeld: true,
    // The same accelerator again (another spelling of it): the second
    // callback replaces the first.
    again: true,
    runs: ['first', 'second'],
    otherModifiers: false,
    heldElsewhere: { answer: false, isRegistered: false, grabs: 1, first: true },
    registerAll: { answer: false, registered: [false, false, false], grabbed: [false, false, false],
      asked: 3 },
    twiceThenRefused: { answer: false, registered: false, grabbed: false },
    emptyAll: { answer: true, asked: 0, grabs: 1 },
    allAccepted: true,
    allRuns: ['all', 'all'],
    // Refused register-all: the shortcut registered before it keeps its
    // grab and its own callback.
    earlierKept: { answer: false, registered: true, grabbed: true },
    earlierRuns: ['earlier'],
    selfUnregister: { runs: 1, finished: true, registered: false, pressAfter: false },
    afterThrow: { uncaught: ['from the shortcut'], runs: ['second'] },
    unregisterUnknown: 'undefined',
    unregistered: { registered: false, grabbed: false, press: false },
    freedElsewhere: true,
    afterUnregisterAll: { grabs: 0, registered: false },
  });
});
