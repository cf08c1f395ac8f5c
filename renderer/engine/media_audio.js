// Whether a document is audible: one of its media elements plays (not
// paused) and is heard (not muted, volume above 0), whether or not it is in
// the document's tree. No sound is made; the browser hears each change of
// the document's state. Watched by wrapping play, pause and the muted and
// volume setters (which fire nothing here) once on the element class.
import { PropertySymbol } from 'happy-dom';
import { definer } from './selection_watch.js';

// The watch of each window: its playing elements and its recount.
const WATCHES = new WeakMap();
const WRAPPED = Symbol('audible watch');

const watchOf = (element) => WATCHES.get(element?.[PropertySymbol.window]);

function wrap(prototype) {
  if (Object.prototype.hasOwnProperty.call(prototype, WRAPPED)) return;
  Object.defineProperty(prototype, WRAPPED, { value: true });
  const { play, pause } = prototype;
  if (typeof play === 'function') {
    prototype.play = function () {
      const result = play.call(this);
      watchOf(this)?.changed(this);
      return result;
    };
  }
  if (typeof pause === 'function') {
    prototype.pause = function () {
      const result = pause.call(this);
      watchOf(this)?.changed(this);
      return result;
    };
  }
  for (const name of ['muted', 'volume']) {
    const descriptor = Object.getOwnPropertyDescriptor(prototype, name);
    if (!descriptor?.set) continue;
    const set = descriptor.set;
    Object.defineProperty(prototype, name, {
      ...descriptor,
      set(value) {
        set.call(this, value);
        watchOf(this)?.changed(this);
      },
    });
  }
}

export function installMediaAudio(window, native) {
  const prototype = definer(window.HTMLAudioElement, 'play') ?? definer(window.HTMLMediaElement, 'play');
  if (!prototype) return;
  const playing = new Set();
  let audible = false;
  const paused = Object.getOwnPropertyDescriptor(prototype, 'paused')?.get;
  const muted = Object.getOwnPropertyDescriptor(prototype, 'muted')?.get;
  const volume = Object.getOwnPropertyDescriptor(prototype, 'volume')?.get;
  const heard = (element) => !muted?.call(element) && (volume ? volume.call(element) > 0 : true);
  WATCHES.set(window, {
    changed(element) {
      if (paused?.call(element) === false) playing.add(element);
      else playing.delete(element);
      let now = false;
      for (const each of playing) {
        if (heard(each)) {
          now = true;
          break;
        }
      }
      if (now === audible) return;
      audible = now;
      native.audibleChanged(now);
    },
  });
  wrap(prototype);
  // A video element's class may have a definer of its own.
  const video = definer(window.HTMLVideoElement, 'play');
  if (video && video !== prototype) wrap(video);
}
