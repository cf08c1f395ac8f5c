// navigator.bluetooth of a document, for choosing a device: requestDevice
// asks the browser, whose scan the application's chooser answers. Only
// names and name prefixes filter; a filter's services are taken but the
// runtime's devices have none to compare, and no device is connected to.

export function installBluetooth(window, native) {
  const EventTarget = window.EventTarget;
  const TypeError = window.TypeError;
  const DOMException = window.DOMException;
  const failed = (message) => new TypeError(`Failed to execute 'requestDevice' on 'Bluetooth': ${message}`);
  const KEY = Symbol('bluetooth');

  class BluetoothDevice extends EventTarget {
    #id;
    #name;
    constructor(key, id, name) {
      if (key !== KEY) throw new TypeError('Illegal constructor');
      super();
      this.#id = id;
      this.#name = name;
    }
    get id() { return this.#id; }
    get name() { return this.#name; }
    get gatt() { return null; }
    forget() { return Promise.resolve(); }
    get [Symbol.toStringTag]() { return 'BluetoothDevice'; }
  }

  class Bluetooth extends EventTarget {
    constructor(key) {
      if (key !== KEY) throw new TypeError('Illegal constructor');
      super();
    }
    getAvailability() { return Promise.resolve(true); }
    requestDevice(options = {}) {
      const names = [];
      const prefixes = [];
      let all = false;
      try {
        if (options === null || typeof options !== 'object') throw failed('The options are not an object.');
        all = !!options.acceptAllDevices;
        const filters = options.filters;
        if (all === (filters !== undefined))
          throw failed("Either 'filters' should be present or 'acceptAllDevices' should be true, but not both.");
        if (!all) {
          if (filters === null || typeof filters !== 'object' || typeof filters[Symbol.iterator] !== 'function')
            throw failed('The filters are not a sequence.');
          const list = [...filters];
          if (list.length === 0) throw failed("'filters' member must be non-empty to find any devices.");
          for (const f of list) {
            if (f === null || typeof f !== 'object') throw failed('A filter is not an object.');
            if (f.name === undefined && f.namePrefix === undefined && f.services === undefined)
              throw failed('A filter must restrict the devices in some way.');
            if (f.namePrefix !== undefined && String(f.namePrefix) === '')
              throw failed("'namePrefix', if present, must be non-empty.");
            if (f.name !== undefined) names.push(String(f.name));
            if (f.namePrefix !== undefined) prefixes.push(String(f.namePrefix));
          }
        }
      } catch (e) {
        return Promise.reject(e);
      }
      return new Promise((resolve, reject) => {
        const answer = (found, id, name) => {
          if (found) resolve(new BluetoothDevice(KEY, String(id), String(name)));
          else reject(new DOMException('User cancelled the requestDevice() chooser.', 'NotFoundError'));
        };
        if (!native.bluetoothRequestDevice(all, names, prefixes, answer)) answer(false);
      });
    }
    get [Symbol.toStringTag]() { return 'Bluetooth'; }
  }

  const bluetooth = new Bluetooth(KEY);
  Object.defineProperty(window.navigator, 'bluetooth', { configurable: true, enumerable: true, get: () => bluetooth });
  for (const [name, value] of [['Bluetooth', Bluetooth], ['BluetoothDevice', BluetoothDevice]])
    Object.defineProperty(window, name, { configurable: true, writable: true, value });
}
