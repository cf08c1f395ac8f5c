// navigator.hid of a document, for choosing devices: requestDevice asks
// the browser, which asks the application; getDevices lists the devices
// the page's origin holds; a device's forget gives it up. Connect and
// disconnect events come from the browser for devices the page holds.
// Opening a device and its reports are not offered.
//
// Filters are checked here as the standard has it (a malformed one is a
// TypeError and nothing is sent); every id is a 16-bit number, and a value
// that is not one (not finite, fractional, negative or too large) is a
// TypeError too, since no device could match it.

import { connectionEventClass, defineEventHandlers, objectsById } from './device_common.js';

export function installHid(window, native) {
  const EventTarget = window.EventTarget;
  const TypeError = window.TypeError;
  const DOMException = window.DOMException;
  const failed = (method, message) => new TypeError(`Failed to execute '${method}' on 'HID': ${message}`);

  const KEY = Symbol('hid');
  // One object per device (GUID) for the document's life.
  const devices = new Map();

  const id16 = (method, value, name) => {
    const x = Number(value);
    if (!Number.isInteger(x) || x < 0 || x > 0xffff) throw failed(method, `The ${name} is not a 16-bit number.`);
    return x;
  };

  // A filter as [vendor, product, usage page, usage], -1 where absent.
  const filterOf = (method, filter) => {
    if (filter === null || typeof filter !== 'object') throw failed(method, 'A filter is not an object.');
    const part = (name) => (filter[name] === undefined ? -1 : id16(method, filter[name], name));
    const [vendor, product, page, usage] = ['vendorId', 'productId', 'usagePage', 'usage'].map(part);
    if (vendor < 0 && product < 0 && page < 0 && usage < 0)
      throw failed(method, 'A filter must provide a property to filter by.');
    if (product >= 0 && vendor < 0)
      throw failed(method, 'A filter containing a productId must also contain a vendorId.');
    if (usage >= 0 && page < 0)
      throw failed(method, 'A filter containing a usage must also contain a usagePage.');
    return [vendor, product, page, usage];
  };

  const filtersOf = (method, list, name) => {
    if (list === undefined) return [];
    if (list === null || typeof list !== 'object' || typeof list[Symbol.iterator] !== 'function')
      throw failed(method, `The ${name} are not a sequence.`);
    return [...list].map((f) => filterOf(method, f));
  };

  class HIDDevice extends EventTarget {
    #guid;
    #vendorId;
    #productId;
    #productName;
    #collections;
    constructor(key, [guid, vendorId, productId, productName, collections]) {
      if (key !== KEY) throw new TypeError('Illegal constructor');
      super();
      this.#guid = guid;
      this.#vendorId = vendorId;
      this.#productId = productId;
      this.#productName = productName;
      this.#collections = collections.map(([usagePage, usage]) => Object.freeze({
        usagePage, usage, type: 0, children: [], inputReports: [], outputReports: [], featureReports: [],
      }));
      Object.freeze(this.#collections);
    }
    get opened() { return false; }
    get vendorId() { return this.#vendorId; }
    get productId() { return this.#productId; }
    get productName() { return this.#productName; }
    get collections() { return this.#collections; }
    open() { return Promise.reject(new DOMException('Opening HID devices is not supported.', 'NotSupportedError')); }
    close() { return Promise.resolve(); }
    forget() {
      const guid = this.#guid;
      return new Promise((resolve) => {
        if (!native.hidForget(guid, () => resolve())) resolve();
      });
    }
    get [Symbol.toStringTag]() { return 'HIDDevice'; }
  }

  const deviceOf = objectsById(devices, (fields) => new HIDDevice(KEY, fields));

  const HIDConnectionEvent = connectionEventClass(window, 'HIDConnectionEvent', HIDDevice);

  const listOf = (resolve) => (list) => resolve(Array.isArray(list) ? list.map(deviceOf) : []);

  class HID extends EventTarget {
    constructor(key) {
      if (key !== KEY) throw new TypeError('Illegal constructor');
      super();
    }
    requestDevice(options) {
      let filters;
      let exclusions;
      try {
        if (options === null || typeof options !== 'object')
          throw failed('requestDevice', 'The options are not an object.');
        if (options.filters === undefined) throw failed('requestDevice', 'The filters are required.');
        filters = filtersOf('requestDevice', options.filters, 'filters');
        exclusions = filtersOf('requestDevice', options.exclusionFilters, 'exclusion filters');
        if (options.exclusionFilters !== undefined && exclusions.length === 0)
          throw failed('requestDevice', "'exclusionFilters', if present, must contain at least one filter.");
      } catch (e) {
        return Promise.reject(e);
      }
      return new Promise((resolve) => {
        if (!native.hidRequestDevice(filters, exclusions, listOf(resolve))) resolve([]);
      });
    }
    getDevices() {
      return new Promise((resolve) => {
        if (!native.hidGetDevices(listOf(resolve))) resolve([]);
      });
    }
    get [Symbol.toStringTag]() { return 'HID'; }
  }
  defineEventHandlers(HID, ['connect', 'disconnect']);

  const hid = new HID(KEY);
  Object.defineProperty(window.navigator, 'hid', { configurable: true, enumerable: true, get: () => hid });
  for (const [name, value] of [['HID', HID], ['HIDDevice', HIDDevice], ['HIDConnectionEvent', HIDConnectionEvent]])
    Object.defineProperty(window, name, { configurable: true, writable: true, value });

  // The browser's notice of a device the page holds.
  return (connected, fields) => {
    if (!Array.isArray(fields)) return;
    const device = deviceOf(fields);
    const type = connected ? 'connect' : 'disconnect';
    if (!connected) devices.delete(fields[0]);
    hid.dispatchEvent(new HIDConnectionEvent(type, { device }));
  };
}
