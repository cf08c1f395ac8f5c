// navigator.serial of a document, for choosing ports: requestPort asks the
// browser, which asks the application; getPorts lists the ports the
// page's origin holds; a port's forget gives it up; connect and disconnect
// events come for ports the page holds. Opening a port is not offered.
//
// Filters are checked here as the standard has it (a malformed one is a
// TypeError and nothing is sent). A Bluetooth class id is a UUID's text or
// a 16- or 32-bit alias number.

const BASE_UUID_TAIL = '-0000-1000-8000-00805f9b34fb';
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

import { defineEventHandlers, objectsById } from './device_common.js';

export function installSerial(window, native) {
  const EventTarget = window.EventTarget;
  const Event = window.Event;
  const TypeError = window.TypeError;
  const DOMException = window.DOMException;
  const failed = (message) => new TypeError(`Failed to execute 'requestPort' on 'Serial': ${message}`);

  const KEY = Symbol('serial');
  const ports = new Map();

  const uuidOf = (value) => {
    if (typeof value === 'number') {
      if (!Number.isInteger(value) || value < 0 || value > 0xffffffff) throw failed('Invalid Bluetooth service class id.');
      return value.toString(16).padStart(8, '0') + BASE_UUID_TAIL;
    }
    const text = String(value);
    if (!UUID.test(text)) throw failed(`Invalid Bluetooth service class id: '${text}'.`);
    return text;
  };
  const id16 = (value, name) => {
    const x = Number(value);
    if (!Number.isInteger(x) || x < 0 || x > 0xffff) throw failed(`The ${name} is not a 16-bit number.`);
    return x;
  };
  const filterOf = (filter) => {
    if (filter === null || typeof filter !== 'object') throw failed('A filter is not an object.');
    const vendor = filter.usbVendorId === undefined ? -1 : id16(filter.usbVendorId, 'usbVendorId');
    const product = filter.usbProductId === undefined ? -1 : id16(filter.usbProductId, 'usbProductId');
    const uuid = filter.bluetoothServiceClassId === undefined ? '' : uuidOf(filter.bluetoothServiceClassId);
    if (vendor < 0 && !uuid) {
      throw failed(product >= 0 ? 'A filter containing a usbProductId must also specify a usbVendorId.'
        : 'A filter must provide a property to filter by.');
    }
    return [vendor, product, uuid];
  };
  const listOf = (value, name, each) => {
    if (value === undefined) return [];
    if (value === null || typeof value !== 'object' || typeof value[Symbol.iterator] !== 'function')
      throw failed(`The ${name} are not a sequence.`);
    return [...value].map(each);
  };

  class SerialPort extends EventTarget {
    #token;
    #info;
    constructor(key, [token, vendor, product, uuid]) {
      if (key !== KEY) throw new TypeError('Illegal constructor');
      super();
      this.#token = token;
      this.#info = {};
      if (vendor >= 0) this.#info.usbVendorId = vendor;
      if (product >= 0) this.#info.usbProductId = product;
      if (uuid) this.#info.bluetoothServiceClassId = uuid;
    }
    getInfo() { return { ...this.#info }; }
    get readable() { return null; }
    get writable() { return null; }
    get connected() { return ports.get(this.#token) === this; }
    open() { return Promise.reject(new DOMException('Opening serial ports is not supported.', 'NotSupportedError')); }
    close() { return Promise.resolve(); }
    forget() {
      const token = this.#token;
      return new Promise((resolve) => {
        if (!native.serialForget(token, () => resolve())) resolve();
      });
    }
    get [Symbol.toStringTag]() { return 'SerialPort'; }
  }

  const portOf = objectsById(ports, (fields) => new SerialPort(KEY, fields));

  class Serial extends EventTarget {
    constructor(key) {
      if (key !== KEY) throw new TypeError('Illegal constructor');
      super();
    }
    requestPort(options = {}) {
      let filters;
      let allowed;
      try {
        if (options === null || typeof options !== 'object') throw failed('The options are not an object.');
        filters = listOf(options.filters, 'filters', filterOf);
        allowed = listOf(options.allowedBluetoothServiceClassIds, 'allowed class ids', uuidOf);
      } catch (e) {
        return Promise.reject(e);
      }
      return new Promise((resolve, reject) => {
        const answer = (list) => {
          if (Array.isArray(list) && list.length === 1) resolve(portOf(list[0]));
          else reject(new DOMException('No port selected by the user.', 'NotFoundError'));
        };
        if (!native.serialRequestPort(filters, allowed, answer)) answer([]);
      });
    }
    getPorts() {
      return new Promise((resolve) => {
        const answer = (list) => resolve(Array.isArray(list) ? list.map(portOf) : []);
        if (!native.serialGetPorts(answer)) answer([]);
      });
    }
    get [Symbol.toStringTag]() { return 'Serial'; }
  }
  defineEventHandlers(Serial, ['connect', 'disconnect']);

  const serial = new Serial(KEY);
  Object.defineProperty(window.navigator, 'serial', { configurable: true, enumerable: true, get: () => serial });
  for (const [name, value] of [['Serial', Serial], ['SerialPort', SerialPort]])
    Object.defineProperty(window, name, { configurable: true, writable: true, value });

  // The browser's notice of a port the page holds: the event goes to the
  // port, then to navigator.serial with the port named.
  return (connected, fields) => {
    if (!Array.isArray(fields)) return;
    const port = portOf(fields);
    if (!connected) ports.delete(fields[0]);
    const type = connected ? 'connect' : 'disconnect';
    port.dispatchEvent(new Event(type));
    const event = new Event(type);
    event.port = port;
    serial.dispatchEvent(event);
  };
}
