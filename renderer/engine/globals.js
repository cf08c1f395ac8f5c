// What the DOM library expects as globals and a bare context lacks; set
// before any of its modules is evaluated.
import { URL, URLSearchParams } from './shims/url.js';
import { TextEncoder, TextDecoder } from './shims/util.js';
import { streamGlobals } from './shims/stream_web.js';

for (const [name, value] of Object.entries({ URL, URLSearchParams, TextEncoder, TextDecoder, ...streamGlobals })) {
  if (!(name in globalThis)) {
    Object.defineProperty(globalThis, name, { value, writable: true, configurable: true, enumerable: false });
  }
}
