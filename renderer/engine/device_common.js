// What navigator.hid, navigator.usb and navigator.serial share.

// `on<type>` attributes on `Class.prototype` (as a class accessor would
// be: not enumerable): each holds one listener of its event, replaced when
// set again; anything but a function clears it.
export function defineEventHandlers(Class, types) {
  const handlers = new WeakMap();
  for (const type of types) {
    Object.defineProperty(Class.prototype, `on${type}`, {
      configurable: true,
      get() { return handlers.get(this)?.[type] ?? null; },
      set(f) {
        let own = handlers.get(this);
        if (!own) handlers.set(this, (own = {}));
        if (own[type]) this.removeEventListener(type, own[type]);
        own[type] = typeof f === 'function' ? f : null;
        if (own[type]) this.addEventListener(type, own[type]);
      },
    });
  }
}

// The connect and disconnect event of one kind of device, named `name`.
export function connectionEventClass(window, name, Device) {
  const TypeError = window.TypeError;
  const ConnectionEvent = class extends window.Event {
    #device;
    constructor(type, init) {
      if (init === null || typeof init !== 'object' || !(init.device instanceof Device))
        throw new TypeError(`Failed to construct '${name}': the device is not a ${Device.name}.`);
      super(type, init);
      this.#device = init.device;
    }
    get device() { return this.#device; }
  };
  Object.defineProperty(ConnectionEvent, 'name', { value: name });
  return ConnectionEvent;
}

// One script object per device id (the first field of its record), made
// by `make` the first time the id is seen.
export function objectsById(cache, make) {
  return (fields) => {
    let object = cache.get(fields[0]);
    if (!object) {
      object = make(fields);
      cache.set(fields[0], object);
    }
    return object;
  };
}
