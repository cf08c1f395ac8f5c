'use strict';
// A page's permission requests and checks on the real executable, decided
// by the session's handlers: what each handler sees (the page, the kind's
// name, the details), what the page hears back, the answers that are no
// answers, the device deciders, and a renderer asking by bare number from
// the attacker's side.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const { runScenario } = require('./page_ipc_scenario');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const PAGE_URL = 'app://host/';
const name = (kind) => T.kPermissionNames[kind];

async function scenario(which, switches = [], env = {}) {
  const dir = tempDir();
  const out = reportOf(await run([...switches, fixture('permissions_app'), texts, which],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir, ...env } }));
  assert.strictEqual(out.error, undefined, out.error);
  return out.result;
}

const frameDetails = { [T.kPermissionMainFrameKey]: true, [T.kPermissionRequestingUrlKey]: PAGE_URL };

test('requests: notifications, location, pointer and keyboard lock, answered by the handler', async () => {
  const r = await scenario('requests');
  assert.deepStrictEqual(r.notificationSeen, { samePage: true, name: name(3), details: frameDetails });
  assert.strictEqual(r.notification, 'granted');
  // The answer's truthiness decides.
  assert.deepStrictEqual([r.zero, r.empty, r.string, r.true, r.null],
    ['denied', 'denied', 'granted', 'granted', 'denied']);
  // Location asks kind 4: granted finds no position (2), refused is 1;
  // location services are let run on a grant, with or without a handler.
  assert.strictEqual(r.geoSeen, name(4));
  assert.deepStrictEqual([r.geoGranted, r.geoDenied, r.geoUnhandled], [2, 1, 2]);
  assert.strictEqual(r.optIns, 2);
  assert.strictEqual(r.pointerDenied.error, 'NotAllowedError');
  assert.deepStrictEqual(r.pointerGranted, {});
  assert.strictEqual(r.pointerElement, true);
  assert.deepStrictEqual(r.events, ['pointerlockerror', 'pointerlockchange']);
  assert.deepStrictEqual(r.keyboardGranted, {});
  assert.strictEqual(r.keyboardDenied.error, 'NotAllowedError');
});

test('answers: a second call, none, a throw and a removed handler all leave the page answered', async () => {
  const r = await scenario('answers');
  assert.strictEqual(r.twice, 'granted');
  assert.strictEqual(r.second, `TypeError: ${T.kOneTimeCallbackError}`);
  assert.match(r.noArgument, /^TypeError: /);
  // No answer and a throw: refused now, the throw reported as uncaught.
  assert.strictEqual(r.none, 'denied');
  assert.strictEqual(r.threw, 'denied');
  assert.deepStrictEqual(r.uncaught, ['handler failed', 'kept']);
  // Removing the handler completes both waiting requests; their answers
  // come too late and change nothing.
  assert.strictEqual(r.pendingBefore, 2);
  assert.deepStrictEqual(r.removed, ['denied', 'denied']);
  assert.strictEqual(r.pendingAfter, 0);
  assert.deepStrictEqual(r.late, [null, null]);
  // A setter given anything but a function or null throws and keeps the
  // handler it had (which throws, so the request is refused).
  for (const key of ['undefinedSetter', 'objectSetter', 'noArgumentSetter'])
    assert.strictEqual(r[key], `TypeError: ${T.kSessionHandlerKindError}`, key);
  assert.strictEqual(r.kept, 'denied');
});

test('a callback the handler drops is a refusal once it is collected', async () => {
  const r = await scenario('collected', ['--js-flags=--expose-gc']);
  assert.deepStrictEqual(r, { answer: 'denied' });
});

test('checks: permissions.query, Notification.permission and the serial check reach the check handler', async () => {
  const r = await scenario('checks');
  assert.deepStrictEqual(r.unhandled, ['granted', 'granted', 'granted']);
  const origin = 'app://host';
  const base = { ...frameDetails, [T.kPermissionEmbeddingOriginKey]: PAGE_URL };
  assert.deepStrictEqual(r.seen.slice(0, 3), [
    // Camera is kind 9: the video media type.
    { samePage: true, name: name(9), url: origin,
      details: { ...base, [T.kPermissionMediaTypeKey]: T.kMediaTypeVideoName } },
    { samePage: true, name: name(4), url: origin, details: base },
    { samePage: true, name: name(3), url: origin, details: base },
  ]);
  assert.strictEqual(r.camera, 'granted');
  // A throw is a refusal, and reported.
  assert.strictEqual(r.geolocation, 'denied');
  assert.deepStrictEqual(r.uncaught, ['check failed']);
  assert.strictEqual(r.notification, 'denied');
  assert.strictEqual(r.unknown.error, 'TypeError');
  assert.deepStrictEqual(r.seen[3], { samePage: true, name: name(43), url: PAGE_URL,
    details: { ...frameDetails, [T.kPermissionSecurityOriginKey]: 'https://serial.test/' } });
  assert.strictEqual(r.serial, false);
});

test('external links ask kind 42 with the URL; only allowed ones reach the opener, the page stays', async () => {
  // A recording desktop handler first on PATH.
  const dir = tempDir();
  const record = path.join(dir, 'record');
  fs.writeFileSync(path.join(dir, 'xdg-open'), '#!/bin/sh\nprintf \'%s|%s\\n\' "$#" "$1" >> "$RECORD"\n', { mode: 0o755 });
  const r = await scenario('external', [], { PATH: `${dir}:${process.env.PATH}`, RECORD: record });
  assert.deepStrictEqual(r.seen.map((s) => [s.samePage, s.name, s.details[T.kPermissionExternalUrlKey]]), [
    [true, name(42), 'mailto:nobody@example.com?subject=a%20b'],
    [true, name(42), 'tel:+1-555-0100'],
    [true, name(42), 'filesystem:https://example.com/temporary/x'],
  ]);
  assert.strictEqual(r.seen[0].details[T.kPermissionMainFrameKey], true);
  // The granted filesystem link is refused all the same.
  assert.deepStrictEqual(r.opened, ['tel:+1-555-0100']);
  assert.strictEqual(fs.readFileSync(record, 'utf8'), '1|tel:+1-555-0100\n');
  assert.strictEqual(r.url, PAGE_URL);
});

test('full screen asks kind 41: refused, nothing changes; allowed, the page enters', async () => {
  const r = await scenario('fullscreen');
  assert.deepStrictEqual(r.names, [name(41), name(41)]);
  assert.deepStrictEqual(r.refused, { entered: 0, element: true });
  assert.strictEqual(r.allowed, 1);
});

test('device, USB-class and pairing deciders', async () => {
  const r = await scenario('devices');
  assert.strictEqual(r.unhandledCheck, false);
  assert.strictEqual(r.handledCheck, true);
  assert.deepStrictEqual(r.deviceDetails, { [T.kDeviceKindKey]: name(45),
    [T.kDeviceOriginKey]: 'https://device.test',
    [T.kDeviceDescriptionKey]: { serialNumber: 'S1', vendorId: 1, productId: 2 } });
  // The grant made while the decider was set was not kept.
  assert.strictEqual(r.afterRemoval, false);
  assert.strictEqual(r.granted, true);
  assert.deepStrictEqual(r.usbUnhandled, [1, 3]);
  assert.strictEqual(r.usbDetails[T.kProtectedUsbClassesKey].length, 2);
  // Two equal names give two codes; an unknown name none.
  assert.strictEqual(r.usbNames.length, 2);
  assert.strictEqual(r.usbNames[0], r.usbNames[1]);
  // An answer that is no list of names keeps the classes asked about.
  assert.deepStrictEqual([r.usbNotArray, r.usbNotStrings, r.usbThrew], [[1, 3], [1, 3], [1, 3]]);
  assert.deepStrictEqual(r.pairingUnhandled, { [T.kPairingConfirmedKey]: false });
  assert.deepStrictEqual(r.pairingAnswered, { confirmed: true, pin: 'd' });
  assert.match(r.pairingBad, /^TypeError: /);
  assert.deepStrictEqual(r.pairingNotObject, { [T.kPairingConfirmedKey]: false });
});

test('a renderer asking by bare number: only a page\'s own kinds reach the handlers', async () => {
  const { result: r } = await runScenario('', `
    const brivanel = require('brivanel');
    const ses = brivanel[T.kSessionPublicName][T.kDefaultSessionProperty];
    const asked = [];
    ses[T.kSetPermissionRequestHandlerMethod]((p, name, callback) => { asked.push(name); callback(true); });
    ses[T.kSetPermissionCheckHandlerMethod]((p, name) => { asked.push('check:' + name); return true; });
    await load();
    const run = async (code) => {
      const [exception, , value] = await hooks[T.kPageExecuteHook](page, code);
      if (exception) throw new Error(String(value));
      return value;
    };
    const ipc = 'globalThis.${T.kTestIpcGlobal}';
    const request = (kind) => run('new Promise((r) => ' + ipc + '.${T.kTestIpcRequestPermissionOf}(' + kind + ', r))');
    const out = {};
    // Kinds with requests of their own (full screen, external, USB, capture)
    // are refused without asking; a document's own kinds are asked.
    out.fullscreen = await request(41);
    out.external = await request(42);
    out.usb = await request(45);
    out.camera = await request(9);
    out.notifications = await request(3);
    out.checkExternal = await run(ipc + '.${T.kTestIpcPermissionOf}(42)');
    out.checkCamera = await run(ipc + '.${T.kTestIpcPermissionOf}(9)');
    out.asked = asked;
    return out;
  `);
  assert.deepStrictEqual(r, { fullscreen: false, external: false, usb: false, camera: false, notifications: true,
    checkExternal: false, checkCamera: true, asked: [name(3), `check:${name(9)}`] });
});
