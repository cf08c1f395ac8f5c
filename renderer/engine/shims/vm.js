// Code runs in the page's own global: an indirect eval, never a new context.
export class Script {
  constructor(code, options) {
    this.code = options?.filename ? `${code}\n//# sourceURL=${options.filename}` : String(code);
  }
  runInContext() { return (0, eval)(this.code); }
  runInThisContext() { return (0, eval)(this.code); }
}
export function isContext() { return true; }
export function createContext(object) { return object; }
export default { Script, isContext, createContext };
