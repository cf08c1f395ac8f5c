// navigator.mediaDevices of a document: getUserMedia and getDisplayMedia
// ask the browser, which asks the application; a granted request gives a
// stream whose tracks name their kind and device, and carry no media.
// What the browser answers is checked here too: a result or a track kind
// it cannot send is taken as a failure.

// The engine's media-stream types the calls ask for.
const DEVICE_AUDIO = 1;
const DEVICE_VIDEO = 2;
const DISPLAY_VIDEO = 7;
const DISPLAY_AUDIO = 8;
const AUDIO_TYPES = new Set([1, 3, 6, 8]);
const VIDEO_TYPES = new Set([2, 4, 5, 7, 9, 10]);

// The browser's result codes the page tells apart; any other failure
// aborts.
const FAILURES = new Map([
  [1, ['NotAllowedError', 'Permission denied']],
  [4, ['NotFoundError', 'Requested device not found']],
  [12, ['NotSupportedError', 'Not supported']],
]);
const ABORTED = ['AbortError', 'The capture could not be started'];

function randomId() {
  const bytes = new Uint8Array(16);
  if (globalThis.crypto?.getRandomValues) globalThis.crypto.getRandomValues(bytes);
  else for (let i = 0; i < 16; i++) bytes[i] = Math.floor(Math.random() * 256);
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = [...bytes].map((b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

// A constraint asks for its kind when it is true or an object.
function wants(value) {
  return value === true || (value !== null && typeof value === 'object');
}

export function installMediaDevices(window, native) {
  const EventTarget = window.EventTarget;
  const DOMException = window.DOMException;
  const TypeError = window.TypeError;

  class MediaStreamTrack extends EventTarget {
    #kind;
    #id;
    #label;
    #enabled = true;
    #state = 'live';

    // Only the browser's answer makes tracks.
    constructor(kind, label, key) {
      if (key !== TRACK_KEY) throw new TypeError('Illegal constructor');
      super();
      this.#kind = kind;
      this.#id = randomId();
      this.#label = label;
    }
    get kind() { return this.#kind; }
    get id() { return this.#id; }
    get label() { return this.#label; }
    get enabled() { return this.#enabled; }
    set enabled(value) { this.#enabled = !!value; }
    get muted() { return false; }
    get readyState() { return this.#state; }
    stop() { this.#state = 'ended'; }
    clone() {
      const copy = new MediaStreamTrack(this.#kind, this.#label, TRACK_KEY);
      copy.enabled = this.#enabled;
      if (this.#state === 'ended') copy.stop();
      return copy;
    }
    getSettings() { return {}; }
    getConstraints() { return {}; }
    getCapabilities() { return {}; }
    applyConstraints() { return Promise.resolve(); }
    get [Symbol.toStringTag]() { return 'MediaStreamTrack'; }
  }
  const TRACK_KEY = Symbol('track');

  class MediaStream extends EventTarget {
    #id = randomId();
    #tracks = [];

    constructor(init) {
      super();
      const from = init instanceof MediaStream ? init.getTracks() : init;
      if (from !== undefined) {
        if (!from || typeof from[Symbol.iterator] !== 'function')
          throw new TypeError("Failed to construct 'MediaStream': the argument is not a stream or a track list");
        for (const track of from) this.addTrack(track);
      }
    }
    get id() { return this.#id; }
    get active() { return this.#tracks.some((t) => t.readyState === 'live'); }
    getTracks() { return [...this.#tracks]; }
    getAudioTracks() { return this.#tracks.filter((t) => t.kind === 'audio'); }
    getVideoTracks() { return this.#tracks.filter((t) => t.kind === 'video'); }
    getTrackById(id) { return this.#tracks.find((t) => t.id === String(id)) ?? null; }
    addTrack(track) {
      if (!(track instanceof MediaStreamTrack)) throw new TypeError('The argument is not a MediaStreamTrack');
      if (!this.#tracks.includes(track)) this.#tracks.push(track);
    }
    removeTrack(track) {
      if (!(track instanceof MediaStreamTrack)) throw new TypeError('The argument is not a MediaStreamTrack');
      this.#tracks = this.#tracks.filter((t) => t !== track);
    }
    clone() { return new MediaStream(this.#tracks.map((t) => t.clone())); }
    get [Symbol.toStringTag]() { return 'MediaStream'; }
  }

  function ask(audioType, videoType) {
    return new Promise((resolve, reject) => {
      const asked = native.mediaStream(audioType, videoType, (result, tracks) => {
        if (result !== 0 || !Array.isArray(tracks)) {
          const [name, message] = (result !== 0 && FAILURES.get(result)) || ABORTED;
          reject(new DOMException(message, name));
          return;
        }
        const stream = new MediaStream();
        for (const [type, label] of tracks) {
          const kind = AUDIO_TYPES.has(type) ? 'audio' : VIDEO_TYPES.has(type) ? 'video' : null;
          if (!kind) {
            reject(new DOMException(ABORTED[1], ABORTED[0]));
            return;
          }
          stream.addTrack(new MediaStreamTrack(kind, String(label), TRACK_KEY));
        }
        resolve(stream);
      });
      if (!asked) {
        const [name, message] = FAILURES.get(12);
        reject(new DOMException(message, name));
      }
    });
  }

  class MediaDevices extends EventTarget {
    constructor(key) {
      if (key !== DEVICES_KEY) throw new TypeError('Illegal constructor');
      super();
    }
    getUserMedia(constraints) {
      if (constraints === undefined || constraints === null || typeof constraints !== 'object')
        return Promise.reject(new TypeError("Failed to execute 'getUserMedia': the constraints are not an object"));
      const audio = wants(constraints.audio);
      const video = wants(constraints.video);
      if (!audio && !video)
        return Promise.reject(new TypeError("Failed to execute 'getUserMedia': audio or video must be requested"));
      return ask(audio ? DEVICE_AUDIO : 0, video ? DEVICE_VIDEO : 0);
    }
    getDisplayMedia(options = {}) {
      if (options === null || typeof options !== 'object')
        return Promise.reject(new TypeError("Failed to execute 'getDisplayMedia': the options are not an object"));
      if (options.video === false)
        return Promise.reject(new TypeError("Failed to execute 'getDisplayMedia': video must be requested"));
      return ask(wants(options.audio) ? DISPLAY_AUDIO : 0, DISPLAY_VIDEO);
    }
    enumerateDevices() { return Promise.resolve([]); }
    getSupportedConstraints() { return {}; }
    get [Symbol.toStringTag]() { return 'MediaDevices'; }
  }
  const DEVICES_KEY = Symbol('devices');
  const devices = new MediaDevices(DEVICES_KEY);

  Object.defineProperty(window.navigator, 'mediaDevices', {
    configurable: true, enumerable: true, get: () => devices,
  });
  for (const [name, value] of [['MediaStream', MediaStream], ['MediaStreamTrack', MediaStreamTrack],
    ['MediaDevices', MediaDevices]]) {
    Object.defineProperty(window, name, { configurable: true, writable: true, value });
  }
}
