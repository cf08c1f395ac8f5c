// Performance entries are not observed in a page here.
export class PerformanceEntry {}
export class PerformanceObserver {
  constructor(callback) { this.callback = callback; }
  observe() {}
  disconnect() {}
  takeRecords() { return []; }
  static get supportedEntryTypes() { return []; }
}
export const performance = globalThis.performance;
export default { PerformanceEntry, PerformanceObserver, performance };
