// Attributes live on the interface that declares them, as WebIDL places
// them, and that one accessor answers for every object of the interface:
// libraries take `Object.getOwnPropertyDescriptor(Node.prototype, 'nodeName')`
// and call its getter on any node, so that a clobbered property of an
// element cannot fool them. The library instead redeclares some of them
// on derived classes (an element's nodeName, a text node's textContent),
// and the base's accessor then answers for the base class only.
//
// Each redeclared accessor is taken off the derived prototype; the
// declaring interface's accessor calls the implementation of the most
// derived class of the receiver. A derived implementation calling `super`
// reaches the next one up.

// Accessors a derived interface redeclares in WebIDL too.
const DECLARED_TWICE = new Set(['DOMRect.x', 'DOMRect.y', 'DOMRect.width', 'DOMRect.height']);

// [prototype, name, home] for each accessor `prototype` redeclares over
// `home`, an ancestor that has it already.
export function redeclaredAccessors(prototypes) {
  const out = [];
  const seen = new Set();
  for (const [interfaceName, start] of prototypes) {
    for (let proto = start; proto && proto !== Object.prototype; proto = Object.getPrototypeOf(proto)) {
      if (seen.has(proto)) continue;
      seen.add(proto);
      for (const key of Object.getOwnPropertyNames(proto)) {
        const d = Object.getOwnPropertyDescriptor(proto, key);
        if (!d.get && !d.set) continue;
        for (let up = Object.getPrototypeOf(proto); up && up !== Object.prototype; up = Object.getPrototypeOf(up)) {
          const base = Object.getOwnPropertyDescriptor(up, key);
          if (!base) continue;
          if (base.get || base.set) out.push([proto, key, up, interfaceName]);
          break;
        }
      }
    }
  }
  return out;
}

// The library's classes: the prototypes of `classes` (the constructors it
// exports) and their ancestors.
export function prototypesOf(classes) {
  return classes.filter((value) => typeof value === 'function' && value.prototype)
    .map((value) => [value.name, value.prototype]);
}

export function moveAccessorsHome(classes) {
  const found = redeclaredAccessors(prototypesOf(classes))
    .filter(([proto, key]) => !DECLARED_TWICE.has(`${proto.constructor?.name}.${key}`));
  // key -> outermost home -> {prototype: descriptor}
  const byKey = new Map();
  for (const [, key] of found) byKey.set(key, new Map());
  for (const [key, homes] of byKey) {
    const mine = found.filter((f) => f[1] === key);
    const homeOf = new Map(mine.map(([proto, , home]) => [proto, home]));
    for (const [proto] of mine) {
      let home = homeOf.get(proto);
      while (homeOf.has(home)) home = homeOf.get(home);
      if (!homes.has(home)) homes.set(home, new Map());
      homes.get(home).set(proto, Object.getOwnPropertyDescriptor(proto, key));
    }
  }
  for (const [key, homes] of byKey) {
    for (const [home, overrides] of homes) install(home, key, overrides);
  }
}

function install(home, key, overrides) {
  const own = Object.getOwnPropertyDescriptor(home, key);
  // Every implementation below `home`, by prototype.
  const impl = new Map(overrides);
  for (const proto of overrides.keys()) delete proto[key];
  // The implementations a receiver's chain meets, most derived first, the
  // home's own last.
  const chain = (receiver) => {
    const found = [];
    for (let proto = Object.getPrototypeOf(receiver); proto && proto !== home; proto = Object.getPrototypeOf(proto)) {
      const d = impl.get(proto);
      if (d) found.push(d);
    }
    found.push(own);
    return found;
  };
  // The calls under way, so that a super access from an implementation
  // goes on to the next one of the same receiver.
  const active = [];
  const call = (kind, receiver, args) => {
    const list = chain(receiver);
    const top = active[active.length - 1];
    let from = top && top.receiver === receiver && top.kind === kind ? top.index + 1 : 0;
    while (from < list.length && !list[from][kind]) from++;
    const d = list[from];
    if (!d || !d[kind]) return undefined;
    active.push({ receiver, kind, index: from });
    try {
      return d[kind].apply(receiver, args);
    } finally {
      active.pop();
    }
  };
  const hasSet = own.set || [...overrides.values()].some((d) => d.set);
  Object.defineProperty(home, key, {
    configurable: true,
    enumerable: own.enumerable,
    get: { [key]() { return call('get', this, []); } }[key],
    set: hasSet ? { [key](value) { call('set', this, [value]); } }[key] : undefined,
  });
  // Named as WebIDL names them: "get nodeName".
  const d = Object.getOwnPropertyDescriptor(home, key);
  Object.defineProperty(d.get, 'name', { value: `get ${key}` });
  if (d.set) Object.defineProperty(d.set, 'name', { value: `set ${key}` });
}
