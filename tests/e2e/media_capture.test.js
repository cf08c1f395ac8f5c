'use strict';
// getUserMedia and getDisplayMedia of a page on the real executable: the
// devices it gets (injected cameras and microphones, the display-media
// handler's sources), the errors it sees, what the handler is told, and
// that every answer -- a bad one, none, a throw, a dropped answer
// function -- ends the page's wait.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
let reports;
const capture = () => {
  reports ??= run(['--js-flags=--expose-gc', fixture('media_app'), texts, 'capture'])
    .then((r) => reportOf(r).result);
  return reports;
};

const tracks = (...list) => ({ stream: true, tracks: list.map(([kind, label]) => [kind, label, true]) });
const failed = (name) => ({ dom: true, error: name });
const typeError = (message) => `TypeError: ${message}`;

test('a camera and a microphone: their labels; none there: NotFoundError; nothing asked: TypeError', async () => {
  const r = await capture();
  const cases = [
    // [step, what the page got]
    ['camera', tracks(['video', 'Test Camera'])],
    ['both', tracks(['audio', 'Test Microphone'], ['video', 'Test Camera'])],
    ['microphone', tracks(['audio', 'Test Microphone'])],
    ['noCamera', failed('NotFoundError')],
    // One kind missing fails the whole request.
    ['cameraAndMicrophoneNoCamera', failed('NotFoundError')],
    ['nothing', { dom: false, error: 'TypeError' }],
    ['noConstraints', { dom: false, error: 'TypeError' }],
    ['noVideo', { dom: false, error: 'TypeError' }],
  ];
  for (const [step, expected] of cases) assert.deepStrictEqual(r[step], expected, step);
});

test('screen capture: without a handler NotSupportedError; the handler\'s sources become tracks', async () => {
  const r = await capture();
  assert.deepStrictEqual(r.screenUnhandled, failed('NotSupportedError'));
  assert.deepStrictEqual(r.screen, tracks(['video', 'Main screen']));
  // Audio asked but not given: video alone.
  assert.deepStrictEqual(r.screenWithAudio, tracks(['video', 'Main screen']));
  assert.deepStrictEqual(r.systemAudio, tracks(['audio', T.kSystemAudioDeviceName], ['video', 'A window']));
  // A frame as the source: its page's title, and the page's audio.
  assert.deepStrictEqual(r.pageFrame, tracks(['audio', T.kTabAudioDeviceName], ['video', 'Shared page']));
  // What the handler heard: the page's main frame, its origin, the kinds.
  const request = (audio) => ({ mainFrame: true, origin: 'app://host', userGesture: false, video: true, audio });
  assert.deepStrictEqual(r.requests.slice(0, 4), [request(false), request(true), request(true), request(true)]);
});

test('bad answers throw at the handler and fail the page; none, a throw or a dropped function fail it too', async () => {
  const r = await capture();
  const aborted = failed('AbortError');
  const cases = [
    // [step, the error the answer call threw (null: none)]
    ['empty', typeError(T.kDisplayMediaNoVideoError)],
    ['notObject', typeError(T.kDisplayMediaReplyError)],
    ['videoNumber', typeError(T.kDisplayMediaVideoError)],
    ['audioNumber', typeError(T.kDisplayMediaAudioError)],
    ['nullAnswer', null],
  ];
  for (const [step, error] of cases) {
    assert.strictEqual(r[step].error, error, step);
    assert.deepStrictEqual(r[step].page, aborted, step);
  }
  assert.deepStrictEqual(r.noArgument, aborted);
  // The first answer counts; a second throws and changes nothing.
  assert.deepStrictEqual(r.twice, { page: tracks(['video', 'Once']), second: typeError(T.kOneTimeCallbackError) });
  // A throw reaches the process's listeners, and the page hears at once.
  assert.deepStrictEqual(r.threw, { page: aborted, uncaught: ['handler broke'] });
  // Never answered: the page hears once the function is collected.
  assert.deepStrictEqual(r.dropped, aborted);
});

test('the setter: undefined or a number throws and keeps the handler; null removes it', async () => {
  const r = await capture();
  const error = typeError(T.kDisplayMediaHandlerError);
  assert.deepStrictEqual([r.setUndefined, r.setNumber, r.setNothing], [error, error, error]);
  assert.deepStrictEqual(r.kept, tracks(['video', 'Kept']));
  assert.strictEqual(r.keptAsked, 1);
  assert.strictEqual(r.setNull, null);
  assert.deepStrictEqual(r.removed, failed('NotSupportedError'));
  assert.strictEqual(r.removedAsked, 1);
});

test('an answer after the asking page closed goes nowhere', async () => {
  const r = await capture();
  assert.strictEqual(r.lateAnswer, null);
  assert.deepStrictEqual(r.afterLate, failed('NotSupportedError'));
});

test('the permission-request handler: a camera asks kind 8 with the video name and the origin; denied: NotAllowedError',
  async (t) => {
    const r = await capture();
    if (!r.permissionAsked) return t.skip('the session has no permission-request handler');
    assert.deepStrictEqual(r.denied, failed('NotAllowedError'));
    assert.deepStrictEqual(r.granted, tracks(['video', 'Test Camera']));
    assert.strictEqual(r.permissionAsked.length, 2);
    const [asked] = r.permissionAsked;
    assert.strictEqual(asked.permission, T.kPermissionNames[8]);
    const values = Object.values(asked.details);
    assert.ok(values.some((v) => JSON.stringify(v) === JSON.stringify(['video'])), JSON.stringify(asked.details));
    assert.ok(values.includes('app://host'), JSON.stringify(asked.details));
  });
