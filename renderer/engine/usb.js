// navigator.usb of a document, for choosing devices: requestDevice asks
// the browser, which asks the application; getDevices lists the devices
// the page's origin holds; a device's forget gives it up; connect and
// disconnect events come for devices the page holds. Opening a device and
// its transfers are not offered.
//
// Filters are checked here as the standard has it (a malformed one is a
// TypeError and nothing is sent); an id or code that is not a number of
// its width is a TypeError too, since no device could match it.

import { connectionEventClass, defineEventHandlers, objectsById } from './device_common.js';

export function installUsb(window, native) {
  const EventTarget = window.EventTarget;
  const TypeError = window.TypeError;
  const DOMException = window.DOMException;
  const failed = (message) => new TypeError(`Failed to execute 'requestDevice' on 'USB': ${message}`);

  const KEY = Symbol('usb');
  const devices = new Map();

  const number = (value, name, max) => {
    const x = Number(value);
    if (!Number.isInteger(x) || x < 0 || x > max) throw failed(`The ${name} is out of range.`);
    return x;
  };
  const filterOf = (filter) => {
    if (filter === null || typeof filter !== 'object') throw failed('A filter is not an object.');
    const part = (name, max) => (filter[name] === undefined ? -1 : number(filter[name], name, max));
    const vendor = part('vendorId', 0xffff);
    const product = part('productId', 0xffff);
    const klass = part('classCode', 0xff);
    const subclass = part('subclassCode', 0xff);
    const protocol = part('protocolCode', 0xff);
    if (product >= 0 && vendor < 0) throw failed('A filter containing a productId must also contain a vendorId.');
    if (subclass >= 0 && klass < 0) throw failed('A filter containing a subclassCode must also contain a classCode.');
    if (protocol >= 0 && subclass < 0) throw failed('A filter containing a protocolCode must also contain a subclassCode.');
    const serial = filter.serialNumber === undefined ? null : String(filter.serialNumber);
    return [vendor, product, klass, subclass, protocol, serial];
  };
  const filtersOf = (list, name) => {
    if (list === null || typeof list !== 'object' || typeof list[Symbol.iterator] !== 'function')
      throw failed(`The ${name} are not a sequence.`);
    return [...list].map(filterOf);
  };

  const FIELDS = ['usbVersionMajor', 'usbVersionMinor', 'usbVersionSubminor', 'deviceClass', 'deviceSubclass',
    'deviceProtocol', 'deviceVersionMajor', 'deviceVersionMinor', 'deviceVersionSubminor'];

  class USBDevice {
    #guid;
    #fields = {};
    constructor(key, [guid, codes, vendorId, productId, manufacturerName, productName, serialNumber]) {
      if (key !== KEY) throw new TypeError('Illegal constructor');
      this.#guid = guid;
      FIELDS.forEach((name, i) => { this.#fields[name] = codes[i]; });
      Object.assign(this.#fields, { vendorId, productId, manufacturerName, productName, serialNumber });
    }
    get usbVersionMajor() { return this.#fields.usbVersionMajor; }
    get usbVersionMinor() { return this.#fields.usbVersionMinor; }
    get usbVersionSubminor() { return this.#fields.usbVersionSubminor; }
    get deviceClass() { return this.#fields.deviceClass; }
    get deviceSubclass() { return this.#fields.deviceSubclass; }
    get deviceProtocol() { return this.#fields.deviceProtocol; }
    get deviceVersionMajor() { return this.#fields.deviceVersionMajor; }
    get deviceVersionMinor() { return this.#fields.deviceVersionMinor; }
    get deviceVersionSubminor() { return this.#fields.deviceVersionSubminor; }
    get vendorId() { return this.#fields.vendorId; }
    get productId() { return this.#fields.productId; }
    get manufacturerName() { return this.#fields.manufacturerName; }
    get productName() { return this.#fields.productName; }
    get serialNumber() { return this.#fields.serialNumber; }
    get opened() { return false; }
    get configuration() { return null; }
    get configurations() { return []; }
    open() { return Promise.reject(new DOMException('Opening USB devices is not supported.', 'NotSupportedError')); }
    close() { return Promise.resolve(); }
    forget() {
      const guid = this.#guid;
      return new Promise((resolve) => {
        if (!native.usbForget(guid, () => resolve())) resolve();
      });
    }
    get [Symbol.toStringTag]() { return 'USBDevice'; }
  }

  const deviceOf = objectsById(devices, (fields) => new USBDevice(KEY, fields));

  const USBConnectionEvent = connectionEventClass(window, 'USBConnectionEvent', USBDevice);

  class USB extends EventTarget {
    constructor(key) {
      if (key !== KEY) throw new TypeError('Illegal constructor');
      super();
    }
    requestDevice(options) {
      let filters;
      let exclusions = [];
      try {
        if (options === null || typeof options !== 'object') throw failed('The options are not an object.');
        if (options.filters === undefined) throw failed('The filters are required.');
        filters = filtersOf(options.filters, 'filters');
        if (options.exclusionFilters !== undefined) {
          exclusions = filtersOf(options.exclusionFilters, 'exclusion filters');
          if (exclusions.length === 0) throw failed("'exclusionFilters', if present, must contain at least one filter.");
        }
      } catch (e) {
        return Promise.reject(e);
      }
      return new Promise((resolve, reject) => {
        const answer = (list) => {
          if (Array.isArray(list) && list.length === 1) resolve(deviceOf(list[0]));
          else reject(new DOMException('No device selected.', 'NotFoundError'));
        };
        if (!native.usbRequestDevice(filters, exclusions, answer)) answer([]);
      });
    }
    getDevices() {
      return new Promise((resolve) => {
        const answer = (list) => resolve(Array.isArray(list) ? list.map(deviceOf) : []);
        if (!native.usbGetDevices(answer)) answer([]);
      });
    }
    get [Symbol.toStringTag]() { return 'USB'; }
  }
  defineEventHandlers(USB, ['connect', 'disconnect']);

  const usb = new USB(KEY);
  Object.defineProperty(window.navigator, 'usb', { configurable: true, enumerable: true, get: () => usb });
  for (const [name, value] of [['USB', USB], ['USBDevice', USBDevice], ['USBConnectionEvent', USBConnectionEvent]])
    Object.defineProperty(window, name, { configurable: true, writable: true, value });

  return (connected, fields) => {
    if (!Array.isArray(fields)) return;
    const device = deviceOf(fields);
    if (!connected) devices.delete(fields[0]);
    usb.dispatchEvent(new USBConnectionEvent(connected ? 'connect' : 'disconnect', { device }));
  };
}
