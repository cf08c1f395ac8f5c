'use strict';
// A page keeps the windows of other frames: each stays the same object
// while its frame moves from document to document.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

test('window.open\'s answer and a kept contentWindow reach their frames\' later documents, then read closed', async () => {
  const dir = tempDir();
  const r = await run([fixture('window_proxy_app'), texts],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir } });
  const report = reportOf(r);
  const { seen, childDestroyed } = report.result;
  assert.deepStrictEqual(seen, {
    initial: ['about:blank', '', false],
    frameFirst: 'one',
    frameLater: [true, 'app://host/two'],
    later: ['app://host/child', false],
    closed: true,
  });
  assert.ok(childDestroyed);
});

test('window.opener is the opener\'s window while its frame lives, null without one', async () => {
  const dir = tempDir();
  const r = await run([fixture('window_proxy_app'), texts, '/openers'],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir } });
  const { seen, reads, opened } = reportOf(r).result;
  assert.deepStrictEqual(seen, {
    own: null,
    same: true,
    // noopener (and noreferrer, which implies it): the window opens, but
    // the opener gets no handle on it.
    noopener: [null, null],
    frame: null,
    // Opened by the frame, whose going leaves the window without opener.
    orphan: [true, null, false],
  });
  // What each opened window's own document reads of its opener.
  assert.deepStrictEqual(reads, [
    'cross SecurityError',
    'noopener null',
    'noreferrer null',
    'same app://host/openers',
  ]);
  // noopener alone asks for no popup; noreferrer sends no referrer.
  const page = 'app://host/openers';
  assert.deepStrictEqual(opened, {
    same: [T.kDispositionForegroundTab, page],
    noopener: [T.kDispositionForegroundTab, page],
    noreferrer: [T.kDispositionNewPopup, ''],
    cross: [T.kDispositionForegroundTab, page],
    orphan: [T.kDispositionForegroundTab, 'app://host/one'],
  });
});
