'use strict';
// The power-events module: platform events told through the test hooks,
// the system's broadcasts sent to the notification windows, idle queries
// and a notification window that cannot be made.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

test('power events: both objects hear each source, sessions, dictionaries, idle, failed window', async () => {
  const r = await run([`--${T.kEnableLoggingSwitch}`, fixture('power_app'), texts]);
  const out = reportOf(r);
  const heard = (sent, got) => ({ sent, got, same: true });
  assert.deepStrictEqual(out.objects, { distinct: true, className: T.kPowerMonitorClassName });
  assert.strictEqual(out.windows, 2);
  assert.deepStrictEqual(out.battery, heard(true, ['kOnBatteryEvent']));
  assert.deepStrictEqual(out.mains, heard(false, ['kOnMainsEvent']));
  // The platform's suspend and the broadcast each give their own event.
  assert.deepStrictEqual(out.suspendBoth, heard(2, ['kSuspendEvent', 'kSuspendEvent']));
  assert.deepStrictEqual(out.resume, heard(2, ['kResumeEvent']));
  assert.deepStrictEqual(out.resumeSuspend, heard(2, []));
  assert.deepStrictEqual(out.platformResume.got, ['kResumeEvent']);
  assert.deepStrictEqual(out.lockOurs, heard(2, ['kLockScreenEvent', 'kUnlockScreenEvent']));
  assert.deepStrictEqual(out.lockOther, heard(2, []));
  // An unreadable session id is logged and the change still reported.
  assert.deepStrictEqual(out.lockUnreadable, heard(2, ['kLockScreenEvent']));
  assert.ok(r.stderr.includes(T.kSessionIdLogLine), r.stderr);
  assert.deepStrictEqual(out.thermal, heard(T.kThermalStateNames[3],
    [['kThermalStateChangeEvent', { [T.kThermalStateKey]: T.kThermalStateNames[3] }]]));
  assert.deepStrictEqual(out.speed.got, [['kSpeedLimitChangeEvent', { [T.kSpeedLimitKey]: 50 }]]);
  assert.strictEqual(out.idle.zero, `TypeError: ${T.kIdleThresholdError}`);
  assert.match(out.idle.text, /^TypeError: Error processing argument at index 0/);
  assert.ok(T.kIdleStateNames.includes(out.idle.one), out.idle.one);
  assert.ok(out.idle.time >= 5 && out.idle.time < 60, String(out.idle.time));
  assert.deepStrictEqual(out.idle.longAgo, [T.kIdleStateNames[1], T.kIdleStateNames[0]]);
  assert.strictEqual(out.idle.locked, T.kIdleStateNames[2]);
  assert.deepStrictEqual(out.failed, { thrown: `Error: ${T.kPowerWindowError}`, windows: 2 });
  assert.deepStrictEqual(out.afterFailure.got, ['kSuspendEvent']);
});
