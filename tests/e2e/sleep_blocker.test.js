'use strict';
// The sleep blocker on a fixture application: the one wake lock behind
// all blockers, as the provider recorded its steps, the ids, refused kinds.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

const lock = (what, type, real) => ({
  [T.kWakeLockEventLockKey]: 1, [T.kWakeLockEventWhatKey]: what, [T.kWakeLockEventTypeKey]: type,
  [T.kWakeLockEventReasonKey]: 2, [T.kWakeLockEventDescriptionKey]: T.kSleepBlockerWakeLockDescription,
  ...real,
});

test('sleep blocker: the wake lock follows the strongest kind, ids are consecutive, kinds exact', async () => {
  const out = reportOf(await run([fixture('sleep_blocker_app'), texts]));
  assert.strictEqual(out.typeName, T.kSleepBlockerTypeName);
  assert.strictEqual(out.sameObject, true);
  // A sleep lock is a systemd-inhibit child where one is installed; the
  // display lock has no display to keep awake here.
  const inhibitor = out.inhibitorAvailable;
  const off = { [T.kWakeLockEventInhibitorKey]: false, [T.kWakeLockEventXSuspendedKey]: false };
  const sleeping = { ...off, [T.kWakeLockEventInhibitorKey]: inhibitor };
  assert.deepStrictEqual(out.steps, [
    ['suspension', lock('request', 0, sleeping)],
    // The display kind wins while it is active; the lock stays held.
    ['display', lock('type', 1, off)],
    ['display stopped', lock('type', 0, sleeping)],
    ['suspension stopped', lock('cancel', 0, off)],
    // Requested again on the same lock.
    ['later', lock('request', 0, sleeping)],
  ]);
  assert.deepStrictEqual(out.started, [true, true]);
  assert.deepStrictEqual([out.stopDisplay, out.stopSuspension, out.stopAgain], [true, true, false]);
  assert.deepStrictEqual(out.unknown, [false, false]);
  assert.deepStrictEqual(out.afterStop, [false, false]);
  // Consecutive, never reused; refused kinds take none.
  const [first] = out.ids;
  assert.deepStrictEqual(out.ids, [first, first + 1, first + 2]);
  assert.strictEqual(out.next, first + 3);
  const refused = (kind) => `TypeError: Error processing argument at index 0, conversion failure from ${kind}`;
  assert.deepStrictEqual(out.refused, [refused('string'), refused('string'), refused('number'),
    refused('undefined')]);
  assert.strictEqual(out.badId, refused('string'));
  assert.deepStrictEqual(out.events, ['create', 'request', 'type', 'type', 'cancel', 'request', 'cancel',
    'type', 'request', 'cancel']);
});
