'use strict';
// A page's navigator.hid on the real executable, with HID devices injected
// into the device service: what the application's select event lists and
// what each answer gets the page, the grants (ephemeral ones by GUID,
// persistent ones in the session's table), filters, devices plugged in and
// out while a request is open, forgetting, and a dropped connection of the
// device service.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const runs = new Map();
const scenario = (name, ...switches) => {
  if (!runs.has(name))
    runs.set(name, run([...switches, fixture('devices_app'), texts, name]).then((r) => reportOf(r).result));
  return runs.get(name);
};
const hid = () => scenario('hid');

const PAD = ['Pad/1:4', 'Pad/1:5', 'Pad/65280:1'];

test('each answer of the select event: only a listed id chosen by a listener that prevented gets devices', async () => {
  const r = await hid();
  const cases = [
    // [step, what the page got]
    ['noListener', []],
    // A listener that does not prevent: nothing at once, and its later
    // call grants nothing.
    ['notPrevented', []],
    ['lateHeld', []],
    ['empty', []],
    ['notText', []],
    ['unknown', []],
    // Three interfaces of one physical device: all of them.
    ['composite', PAD],
    ['heldAfterComposite', PAD],
  ];
  for (const [step, expected] of cases) assert.deepStrictEqual(r[step], expected, step);
  // The unknown id: one warning, the prefix, the id and the ending.
  assert.deepStrictEqual(r.warnings, [[T.kDeviceNotFoundWarningType,
    `${T.kDeviceNotFoundPrefix}nope${T.kDeviceNotFoundEnding}`]]);
  // A page cannot make a device of its own.
  assert.strictEqual(r.forged, 'TypeError');
});

test('the list: one entry per physical device, dictionaries by GUID or serial number, FIDO and blocklisted hidden', async () => {
  const r = await hid();
  const entry = (id, name, vendor, product, last) => ({
    [T.kDeviceIdKey]: id, [T.kDeviceNameKey]: name, [T.kDeviceVendorIdKey]: vendor,
    [T.kDeviceProductIdKey]: product, ...last,
  });
  assert.deepStrictEqual(r.list.devices, [
    entry('phys-a', 'Pad', 0x1234, 1, { [T.kDeviceGuidKey]: 'g-a1' }),
    entry('phys-b', 'Keyboard', 0x1234, 2, { [T.kDeviceSerialNumberKey]: 'SN-1' }),
    // No physical id: listed by its GUID; no name: the unnamed text.
    entry('g-c', `${T.kUnnamedHidDeviceName} (5555:0003)`, 0x5555, 3, { [T.kDeviceGuidKey]: 'g-c' }),
  ]);
  assert.strictEqual(r.list.frameIsObject, true);
  // Each request that met them told the page's console why.
  assert.ok(r.fidoConsole.length > 0 && r.blockedConsole.length > 0);
  assert.ok(r.fidoConsole.every((l) => l === `${T.kHiddenFidoDeviceMessage}vendor 0x1050, product 0x0407, name "Key", serial number "SN-3"`));
});

test('with the blocklist switched off: FIDO keys listed, blocklisted devices still hidden', async () => {
  const r = await scenario('blocklistOff', `--${T.kDisableHidBlocklistSwitch}`);
  assert.deepStrictEqual(r.ids, ['phys-a', 'phys-b', 'g-c', 'phys-f']);
});

test('grants: a named device with a serial number in the session table, any other by GUID until unplugged', async () => {
  const r = await hid();
  assert.deepStrictEqual(r.keyboard, ['Keyboard/1:6']);
  assert.strictEqual(r.keyboardInTable, true);
  // A serial number without a name is no persistent device.
  assert.deepStrictEqual(r.unnamed, ['/65281:2']);
  assert.strictEqual(r.unnamedInTable, false);
  assert.deepStrictEqual(r.heldAll, ['/65281:2', 'Keyboard/1:6', ...PAD]);
  assert.deepStrictEqual(r.heldAfterReplug, ['Keyboard/1:6', ...PAD]);
  // Grants are the origin's: another page of the session holds nothing.
  assert.deepStrictEqual(r.otherHeld, []);
});

test('filters and exclusion filters pick the listed devices; a malformed one is a TypeError and asks nothing', async () => {
  const r = await hid();
  for (const [options, listed, expected] of r.filters) assert.deepStrictEqual(listed, expected, JSON.stringify(options));
  assert.ok(r.malformed.every((m) => m.error === 'TypeError' && m.type), JSON.stringify(r.malformed));
  assert.strictEqual(r.malformed.length, 9);
  assert.strictEqual(r.malformedSelects, 0);
});

test('while a request is open: new physical devices added, listed interfaces removed, late devices chosen', async () => {
  const r = await hid();
  // A further interface of the listed pad: no added event, but its
  // removal is told; a device outside the filters: nothing.
  assert.deepStrictEqual(r.whileOpen, [['added', 'phys-d', 'g-d', 'object'], ['removed', 'phys-a', 'g-a4', 'object']]);
  assert.deepStrictEqual(r.lateDevice, ['Dial/1:8']);
});

test('a replaced request and a gone frame answer nothing, and their callbacks grant nothing later', async () => {
  const r = await hid();
  assert.deepStrictEqual(r.replaced.answered, [['first', []], ['second', []]]);
  for (const held of [r.replaced.held, r.heldAfterFrameGone])
    assert.ok(!held.some((d) => d.startsWith('Other')), JSON.stringify(held));
});

test('forget: every interface of the physical device, one revoked event; notices of held devices', async () => {
  const r = await hid();
  assert.deepStrictEqual(r.afterForget, ['Dial/1:8', 'Keyboard/1:6']);
  assert.deepStrictEqual(r.revoked, [['phys-a', 'app://host']]);
  // The unplugged ephemeral devices and the keyboard, which is the page's
  // again once plugged back in; the forgotten pad's new interface is not.
  assert.deepStrictEqual(r.notices, [['disconnect', '/65281:2'], ['disconnect', 'Dial/1:8'],
    ['disconnect', 'Keyboard/1:6'], ['connect', 'Keyboard/1:6']]);
});

test('a dropped device-service connection clears ephemeral grants, keeps persistent ones, and lists again', async () => {
  const r = await hid();
  assert.deepStrictEqual(r.beforeDrop, ['Keyboard/1:6', 'Pad/1:4', 'Pad/1:5', 'Pad/1:9', 'Pad/65280:1']);
  assert.strictEqual(r.connectionsBeforeDrop, 1);
  assert.deepStrictEqual(r.afterDrop, ['Keyboard/1:6']);
  assert.strictEqual(r.afterDropListed, 4);
  assert.strictEqual(r.connectionsAfter, 1);
});

const serial = () => scenario('serial');
const info = (o) => JSON.stringify(o);
const NAMED = info({ usbVendorId: 0x2341, usbProductId: 0x43 });
const UNNAMED = info({ usbVendorId: 0x0403 });
const SPP = info({ bluetoothServiceClassId: '00001101-0000-1000-8000-00805f9b34fb' });

test('serial ports are pseudo-terminals; the select event has the ports, the page and a callback', async () => {
  const r = await serial();
  assert.deepStrictEqual(r.pty, { characterDevice: true, sent: true });
  assert.strictEqual(r.list.samePage, true);
  const [named, unnamed] = r.list.ports;
  assert.match(named[T.kSerialPortIdKey], /^[0-9A-F]{32}$/);
  assert.deepStrictEqual({ ...named, [T.kSerialPortIdKey]: 'id', [T.kSerialPortNameKey]: 'name' }, {
    [T.kSerialPortIdKey]: 'id', [T.kSerialPortNameKey]: 'name', [T.kSerialPortDisplayNameKey]: 'Arduino',
    [T.kSerialPortVendorIdKey]: String(0x2341), [T.kSerialPortProductIdKey]: String(0x43),
    [T.kSerialPortSerialNumberKey]: 'A1', [T.kSerialPortPersistentIdScriptKey]: 'usb-1',
  });
  // What a port lacks is left out, not empty.
  assert.deepStrictEqual(Object.keys(unnamed).sort(), [T.kSerialPortIdKey, T.kSerialPortNameKey,
    T.kSerialPortPersistentIdScriptKey, T.kSerialPortVendorIdKey].sort());
});

test('serial answers: only a listed id from a listener that prevented gets a port; a non-text answer throws', async () => {
  const r = await serial();
  const none = { error: 'NotFoundError', type: false };
  const cases = [
    ['noListener', none], ['notPrevented', none], ['empty', none], ['unknown', none], ['notText', none],
    ['named', NAMED], ['unnamed', UNNAMED], ['spp', SPP],
  ];
  for (const [step, expected] of cases) assert.deepStrictEqual(r[step], expected, step);
  // The late call of a listener that did not prevent grants nothing.
  assert.deepStrictEqual(r.lateHeld, []);
  assert.match(r.notTextThrew, /^TypeError: /);
  assert.strictEqual(r.warnings, 0);
  // Named with a persistent id: in the session's table; without a name:
  // by token only; over Bluetooth: by its path, and found again.
  assert.strictEqual(r.namedInTable, true);
  assert.strictEqual(r.unnamedInTable, false);
  assert.deepStrictEqual(r.heldThree, [SPP, UNNAMED, NAMED]);
});

test('serial filters and allowed Bluetooth classes; malformed filters are a TypeError and ask nothing', async () => {
  const r = await serial();
  for (const [options, listed, expected] of r.filters) assert.deepStrictEqual(listed, expected, JSON.stringify(options));
  assert.ok(r.malformed.every((m) => m.error === 'TypeError' && m.type), JSON.stringify(r.malformed));
  assert.strictEqual(r.malformedSelects, 0);
});

test('serial: a port plugged in after the list is accepted, one removed is not', async () => {
  const r = await serial();
  assert.strictEqual(r.freshChosen, info({ usbVendorId: 0x1111 }));
  assert.deepStrictEqual(r.removedChosen, { error: 'NotFoundError', type: false });
  assert.deepStrictEqual(r.events.slice(0, 2), [['added', 'Fresh', true], ['removed', 'Fresh', true]]);
});

test('serial forget: the revoked event; an unplugged port loses its persistent grant too', async () => {
  const r = await serial();
  assert.strictEqual(r.namedInTableBeforeForget, true);
  assert.strictEqual(r.namedInTableAfterForget, false);
  assert.deepStrictEqual(r.afterForget, []);
  assert.deepStrictEqual(r.revoked, [[null, 'app://host', 'object'], [null, 'app://host', 'object'],
    ['BT serial', 'app://host', 'object']]);
  assert.strictEqual(r.sppInTable, false);
});

test('serial: a lost connection takes the page\'s ports, keeps persistent grants, and an open picker gives nothing', async () => {
  const r = await serial();
  assert.deepStrictEqual(r.beforeDrop, [UNNAMED, info({ usbVendorId: 0x2222 })]);
  assert.deepStrictEqual(r.chosenAfterDrop, { error: 'NotFoundError', type: false });
  // In token order, which is random.
  assert.deepStrictEqual(r.dropNotices.map(String).sort(),
    [['disconnect', UNNAMED], ['disconnect', info({ usbVendorId: 0x2222 })]].map(String).sort());
  assert.deepStrictEqual(r.afterDrop, [info({ usbVendorId: 0x2222 })]);
  assert.strictEqual(r.connections, 1);
});

test('serial: a page of a second session hears of its own ports', async () => {
  const r = await serial();
  assert.strictEqual(r.secondGot, '{}');
  assert.deepStrictEqual(r.secondNotices, [['disconnect', '{}']]);
});

const usb = () => scenario('usb');
const KEYBOARD = 'Keyboard/1133/49948/K1/Maker/0/2';
const USB_PAD = 'Pad/1133/2///0/2';

test('USB: mass storage only hidden, a configuration without interfaces shown; the descriptor dictionary', async () => {
  const r = await usb();
  assert.deepStrictEqual(r.list.ids, ['u-kb', 'u-ms2', 'u-pad']);
  assert.strictEqual(r.list.frame, 'object');
  const [keyboard, storage] = r.list.devices;
  assert.deepStrictEqual(keyboard, {
    [T.kUsbProductNameKey]: 'Keyboard', [T.kDeviceVendorIdKey]: 0x046d, [T.kDeviceProductIdKey]: 0xc31c,
    [T.kUsbManufacturerNameKey]: 'Maker', [T.kDeviceSerialNumberKey]: 'K1', [T.kDeviceIdKey]: 'u-kb',
    [T.kUsbVersionMajorKey]: 2, [T.kUsbVersionMinorKey]: 0, [T.kUsbVersionSubminorKey]: 0,
    [T.kUsbDeviceClassKey]: 0, [T.kUsbDeviceSubclassKey]: 0, [T.kUsbDeviceProtocolKey]: 0,
    [T.kUsbDeviceVersionMajorKey]: 0, [T.kUsbDeviceVersionMinorKey]: 0, [T.kUsbDeviceVersionSubminorKey]: 0,
  });
  // No manufacturer and no serial number: left out.
  assert.ok(!(T.kUsbManufacturerNameKey in storage) && !(T.kDeviceSerialNumberKey in storage));
});

test('USB answers: a known GUID (even one filtered out) gets the device; anything else nothing', async () => {
  const r = await usb();
  const none = { error: 'NotFoundError', type: false };
  for (const step of ['noListener', 'notPrevented', 'empty', 'notText', 'unknown'])
    assert.deepStrictEqual(r[step], none, step);
  assert.deepStrictEqual(r.lateHeld, []);
  assert.deepStrictEqual(r.warnings, [[T.kUsbDeviceNotFoundWarningType, `${T.kDeviceNotFoundPrefix}zzz${T.kDeviceNotFoundEnding}`]]);
  assert.strictEqual(r.keyboard, KEYBOARD);
  assert.strictEqual(r.keyboardInTable, true);
  assert.strictEqual(r.padFilteredOut, USB_PAD);
  assert.strictEqual(r.padInTable, false);
  assert.deepStrictEqual(r.heldBoth, [KEYBOARD, USB_PAD]);
});

test('USB filters: class by an alternate setting, serial numbers, exclusions; malformed ones are a TypeError', async () => {
  const r = await usb();
  for (const [options, listed, expected] of r.filters) assert.deepStrictEqual(listed, expected, JSON.stringify(options));
  assert.ok(r.malformed.every((m) => m.error === 'TypeError' && m.type), JSON.stringify(r.malformed));
  assert.strictEqual(r.malformedSelects, 0);
});

test('USB: removals are told whatever the filters; forget emits one event without frame; a drop clears ephemeral grants', async () => {
  const r = await usb();
  assert.deepStrictEqual(r.events, [['removed', 'u-ms2', true], ['added', 'u-new', true]]);
  assert.deepStrictEqual(r.afterForgetPad, [KEYBOARD]);
  assert.deepStrictEqual(r.afterForgetKeyboard, []);
  assert.strictEqual(r.keyboardInTableAfter, false);
  assert.deepStrictEqual(r.revoked, [['u-pad', 'app://host', true], ['u-kb', 'app://host', true]]);
  // An unplugged device without a serial number is gone for good; one
  // with a serial number is the page's again.
  assert.deepStrictEqual(r.notices, [['disconnect', 'New'], ['disconnect', 'Keyboard'], ['connect', 'Keyboard']]);
  assert.deepStrictEqual(r.beforeDrop, ['Keyboard/1133/49948/K1//0/2', USB_PAD]);
  assert.deepStrictEqual(r.afterDrop, ['Keyboard/1133/49948/K1//0/2']);
});

const bluetooth = () => scenario('bluetooth');

test('Bluetooth: the page\'s list event grows as the scan reports; the chosen id reaches the page', async () => {
  const r = await bluetooth();
  // Without a listener the first device reported is the page's.
  assert.deepStrictEqual(r.noListener, ['bt-1', 'Heart']);
  // The first discovering after power on ignores reports until the next;
  // a known id without the update flag is not emitted again.
  assert.deepStrictEqual(r.lists, [[], [], [['bt-2', 'Band']], [['bt-2', 'Band two']]]);
  assert.deepStrictEqual(r.chosen, ['bt-2', 'Band two']);
  assert.deepStrictEqual(r.filtered, ['bt-2', 'Band']);
  const none = { error: 'NotFoundError', type: false };
  for (const step of ['empty', 'notText', 'idleDefault']) assert.deepStrictEqual(r[step], none, step);
  assert.match(r.notTextThrew, /^TypeError: /);
  // A listener that prevents keeps the request open through idle.
  assert.strictEqual(r.idlePrevented, 'open');
  // Absent, off, unauthorised, or discovery failing: cancelled.
  assert.deepStrictEqual(r.adapter, [none, none, none, none]);
  assert.ok(r.malformed.every((m) => m.error === 'TypeError' && m.type), JSON.stringify(r.malformed));
});

test('Bluetooth pairing: the kind texts, the PIN only when given, the answer trimmed, no handler cancels', async () => {
  const r = await bluetooth();
  assert.deepStrictEqual(r.noHandler, { [T.kBluetoothPairStatusKey]: 1, [T.kPairingPinKey]: '' });
  assert.deepStrictEqual(r.confirmed, { [T.kBluetoothPairStatusKey]: 0, [T.kPairingPinKey]: '1234' });
  assert.strictEqual(r.unconfirmed[T.kBluetoothPairStatusKey], 1);
  assert.deepStrictEqual(r.kinds, [T.kPairingConfirmKind, T.kPairingConfirmPinKind, T.kPairingOtherKind]);
  assert.deepStrictEqual(r.seen, [
    { [T.kDeviceIdKey]: 'bt-2', [T.kPairingKindKey]: T.kPairingProvidePinKind, [T.kPairingPinKey]: '0000' },
    { [T.kDeviceIdKey]: 'bt-2', [T.kPairingKindKey]: T.kPairingOtherKind },
  ]);
});
