// A document's frames and idle periods: requestAnimationFrame callbacks run
// once a frame, at the display's refresh rate, all of one frame with the
// same timestamp (the frame's start on the performance.now() clock); none
// run while the page is hidden (its window hidden or minimized), and the
// ones asked for wait until it shows again. requestIdleCallback callbacks
// run when no frame is due, each with a deadline it should finish by.
//
// Frames are timers of the page's own timer natives, armed only while a
// callback waits: a page that asks for no frame costs nothing, and an
// empty callback a frame costs one timer task.

// The timers as the context had them before any page script could
// replace them.
const TIMER = {
  setTimeout: globalThis.setTimeout.bind(globalThis),
  clearTimeout: globalThis.clearTimeout.bind(globalThis),
};

// The rate when the display does not tell one.
const DEFAULT_RATE = 60;
// The longest idle period, so that input arriving in it waits no longer.
const MAX_IDLE_MS = 50;

const TOKEN = Symbol('idle deadline');

function frameRate(rate) {
  const r = Number(rate);
  return r > 0 && r <= 1000 ? r : DEFAULT_RATE;
}

// The interface object pages see; made only by the clock.
export class IdleDeadline {
  #deadline;
  #now;
  #didTimeout;

  constructor(token, deadline, now, didTimeout) {
    if (token !== TOKEN) throw new TypeError('Illegal constructor');
    this.#deadline = deadline;
    this.#now = now;
    this.#didTimeout = didTimeout;
  }

  // Milliseconds left of the idle period; 0 once it is over.
  timeRemaining() {
    return Math.max(0, this.#deadline - this.#now());
  }

  get didTimeout() {
    return this.#didTimeout;
  }

  get [Symbol.toStringTag]() {
    return 'IdleDeadline';
  }
}

export class FrameClock {
  // `now` is the document's performance.now(); `report` takes what a
  // callback threw.
  constructor({ rate, visible, now, report }) {
    this.interval = 1000 / frameRate(rate);
    this.visible = visible !== false;
    this.now = now;
    this.report = report;
    this.closed = false;
    this.lastId = 0;
    this.frameCallbacks = new Map();   // id -> callback
    this.frameTimer = null;
    this.target = 0;                   // the start of the frame the timer waits for
    this.lastFrame = -Infinity;        // the start of the last frame run
    this.idleCallbacks = new Map();    // id -> { callback, timeoutAt }
    this.idleTimer = null;
    // Runs after each frame that ran callbacks.
    this.afterFrame = null;
  }

  // ---- Animation frames -------------------------------------------------------------

  requestFrame(callback) {
    if (typeof callback !== 'function') {
      throw new TypeError("Failed to execute 'requestAnimationFrame': parameter 1 is not of type 'Function'.");
    }
    if (this.closed) return 0;
    const id = ++this.lastId;
    this.frameCallbacks.set(id, callback);
    this.armFrame();
    return id;
  }

  cancelFrame(id) {
    this.frameCallbacks.delete(Number(id));
    if (this.frameCallbacks.size === 0) this.disarmFrame();
  }

  setRate(rate) {
    const interval = 1000 / frameRate(rate);
    if (interval === this.interval) return;
    this.interval = interval;
    this.disarmFrame();
    this.armFrame();
  }

  setVisible(visible) {
    this.visible = !!visible;
    if (this.visible) this.armFrame();
    else this.disarmFrame();
  }

  close() {
    this.closed = true;
    this.disarmFrame();
    if (this.idleTimer !== null) TIMER.clearTimeout(this.idleTimer);
    this.idleTimer = null;
    this.frameCallbacks.clear();
    this.idleCallbacks.clear();
  }

  // Frames start on multiples of the interval since the time origin; the
  // next is the first not before now and after the last one run.
  nextFrameStart(now) {
    const interval = this.interval;
    return Math.max(this.lastFrame + interval, Math.ceil(now / interval) * interval);
  }

  armFrame() {
    if (this.closed || !this.visible || this.frameTimer !== null || this.frameCallbacks.size === 0) return;
    const now = this.now();
    this.target = this.nextFrameStart(now);
    this.frameTimer = TIMER.setTimeout(() => this.runFrame(), Math.ceil(this.target - now));
  }

  disarmFrame() {
    if (this.frameTimer === null) return;
    TIMER.clearTimeout(this.frameTimer);
    this.frameTimer = null;
  }

  runFrame() {
    this.frameTimer = null;
    if (this.closed || !this.visible) return;
    const now = this.now();
    if (now < this.target) {
      // Woken early (the timers count whole milliseconds).
      this.frameTimer = TIMER.setTimeout(() => this.runFrame(), Math.ceil(this.target - now));
      return;
    }
    // A late wake runs the latest frame that has started: frames missed
    // under load are skipped, not run back to back.
    const start = Math.max(this.target, Math.floor(now / this.interval) * this.interval);
    this.lastFrame = start;
    // Only the callbacks asked for before the frame began; those they ask
    // for wait for the next frame, and one cancelled meanwhile does not run.
    const ids = [...this.frameCallbacks.keys()];
    for (const id of ids) {
      const callback = this.frameCallbacks.get(id);
      if (!callback) continue;
      this.frameCallbacks.delete(id);
      this.invoke(callback, start);
      if (this.closed) return;
    }
    if (ids.length > 0) this.afterFrame?.();
    this.armFrame();
  }

  invoke(callback, argument) {
    try {
      callback.call(undefined, argument);
    } catch (error) {
      this.report(error);
    }
  }

  // ---- Idle periods -----------------------------------------------------------------

  requestIdle(callback, options) {
    if (typeof callback !== 'function') {
      throw new TypeError("Failed to execute 'requestIdleCallback': parameter 1 is not of type 'Function'.");
    }
    if (this.closed) return 0;
    const timeout = Number(options?.timeout);
    const id = ++this.lastId;
    this.idleCallbacks.set(id, {
      callback,
      timeoutAt: timeout > 0 ? this.now() + timeout : Infinity,
    });
    this.armIdle(0);
    return id;
  }

  cancelIdle(id) {
    this.idleCallbacks.delete(Number(id));
  }

  armIdle(delay) {
    if (this.closed || this.idleTimer !== null || this.idleCallbacks.size === 0) return;
    this.idleTimer = TIMER.setTimeout(() => this.runIdle(), delay);
  }

  // The end of an idle period starting now: the next frame when one is
  // waited for, else at most MAX_IDLE_MS on.
  idleDeadline(now) {
    const frameDue = this.visible && this.frameCallbacks.size > 0;
    const end = now + MAX_IDLE_MS;
    return frameDue ? Math.min(end, this.nextFrameStart(now)) : end;
  }

  runIdle() {
    this.idleTimer = null;
    if (this.closed) return;
    const start = this.now();
    const deadline = this.idleDeadline(start);
    const now = () => this.now();
    // As with frames, callbacks asked for during the period wait for the next.
    const ids = [...this.idleCallbacks.keys()];
    for (const id of ids) {
      const entry = this.idleCallbacks.get(id);
      if (!entry) continue;
      const at = this.now();
      const timedOut = at >= entry.timeoutAt;
      // The period is over: the rest wait, unless they waited their timeout.
      if (at >= deadline && !timedOut) continue;
      this.idleCallbacks.delete(id);
      this.invoke(entry.callback, new IdleDeadline(TOKEN, timedOut ? at : deadline, now, timedOut));
      if (this.closed) return;
    }
    if (this.idleCallbacks.size === 0) return;
    // The next period begins after the frame that ended this one, or at
    // once (a timer task later) when no frame is waited for.
    const frameDue = this.visible && this.frameCallbacks.size > 0;
    this.armIdle(frameDue ? Math.max(1, Math.ceil(this.nextFrameStart(this.now()) - this.now()) + 1) : 1);
  }
}
