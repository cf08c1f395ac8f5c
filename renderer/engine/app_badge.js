// navigator.setAppBadge and clearAppBadge of a document: the application's
// one badge, set through the browser. The number converts as an
// [EnforceRange] unsigned long long: a value that is not finite or lies
// outside 0 to 2^53 - 1 rejects; 0 clears, as clearAppBadge does.

const MAX_SAFE = 2 ** 53 - 1;

export function installAppBadge(window, native) {
  const TypeError = window.TypeError;
  const failed = (message) => new TypeError(`Failed to execute 'setAppBadge' on 'Navigator': ${message}`);

  // The number to send; none for a badge without one.
  const contentsOf = (args) => {
    if (args.length === 0 || args[0] === undefined) return undefined;
    const x = Number(args[0]);
    if (!Number.isFinite(x)) throw failed('Value is not a finite number.');
    const integer = Math.trunc(x);
    if (integer < 0 || integer > MAX_SAFE) throw failed("Value is outside the 'unsigned long long' value range.");
    return integer;
  };

  const methods = {
    setAppBadge(...args) {
      let contents;
      try {
        contents = contentsOf(args);
      } catch (e) {
        return Promise.reject(e);
      }
      if (contents === 0) native.clearAppBadge();
      else if (contents === undefined) native.setAppBadge();
      else native.setAppBadge(contents);
      return Promise.resolve();
    },
    clearAppBadge() {
      native.clearAppBadge();
      return Promise.resolve();
    },
  };
  for (const name of ['setAppBadge', 'clearAppBadge']) {
    Object.defineProperty(window.navigator, name, {
      configurable: true, enumerable: true, writable: true, value: methods[name],
    });
  }
}
