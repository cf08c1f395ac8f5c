'use strict';
// A page's DevTools methods: device emulation as the page sees it, workers
// to inspect, DevTools that are not allowed, the inspected contents' owner
// window.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, run, tempDir } = require('./harness');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

test('emulation, workers, DevTools not allowed, the owner window', async () => {
  const dir = tempDir();
  fs.writeFileSync(path.join(dir, 'index.html'), '<title>emulated</title><p>page</p>');
  const r = await run([fixture('devtools_methods_app'), texts, `file://${dir}/index.html`],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir }, timeoutMs: 90000 });
  assert.strictEqual(r.code, 0, `${r.stdout}\n${r.stderr}`);
  const line = r.stdout.split('\n').find((l) => l.startsWith('{'));
  assert.ok(line, r.stdout + r.stderr);
  const out = JSON.parse(line);
  assert.strictEqual(out.error, undefined, out.error);
  const { emulation, workers, notAllowed, owner, bounds } = out.result;

  // [innerWidth, innerHeight, devicePixelRatio, screen.width, screen.height]
  assert.deepStrictEqual(emulation.emulated, [320, 480, 3, 360, 740]);
  assert.deepStrictEqual(emulation.reloaded, emulation.emulated);
  assert.deepStrictEqual(emulation.phone, [200, 300, emulation.before[2], 200, 300]);
  assert.deepStrictEqual(emulation.after, emulation.before);
  assert.match(emulation.badKind, /^TypeError: /);
  assert.match(emulation.notObject, /^TypeError: /);
  assert.deepStrictEqual(emulation.untouched, emulation.before);

  assert.deepStrictEqual(workers.answers, [null, null, null, []]);
  assert.deepStrictEqual([workers.opened, workers.isOpen], [0, false]);

  assert.deepStrictEqual(notAllowed, { opened: 0, isOpen: false, wrapper: true, workers: [] });

  assert.deepStrictEqual(owner.answers, [null, null, null, null]);

  // [x, y, width, height] of the docked page.
  assert.deepStrictEqual(bounds.placed, [10, 20, 300, 200]);
  const [x, y, width, height] = bounds.outside;
  assert.ok(x >= 0 && y === 5 && width > 0 && height > 0 && x + width <= 800 && y + height <= 600, bounds.outside.join());
  assert.deepStrictEqual(bounds.notRect, bounds.outside);
});

test('the front end reveals only files it may read', async () => {
  const dir = tempDir();
  fs.writeFileSync(path.join(dir, 'index.html'), '<p>page</p>');
  const folder = path.join(dir, 'ws');
  fs.mkdirSync(folder);
  fs.writeFileSync(path.join(folder, 'a b.txt'), 'x');
  const bin = path.join(dir, 'bin');
  fs.mkdirSync(bin);
  // A recording stand-in for the desktop's bus tool.
  fs.writeFileSync(path.join(bin, 'dbus-send'), '#!/bin/sh\nfor a in "$@"; do printf \'%s\\n\' "$a"; done >> "$FAKE_RECORD"\nprintf -- \'--\\n\' >> "$FAKE_RECORD"\n', { mode: 0o755 });
  const record = path.join(dir, 'record');
  const r = await run([fixture('devtools_methods_app'), texts, `file://${dir}/index.html`], {
    env: { REVEAL_FOLDER: folder, XDG_CONFIG_HOME: dir, TMPDIR: dir, PATH: `${bin}:/usr/bin:/bin`, FAKE_RECORD: record,
      DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent' },
    timeoutMs: 90000,
  });
  assert.strictEqual(r.code, 0, `${r.stdout}\n${r.stderr}`);
  const out = JSON.parse(r.stdout.split('\n').find((l) => l.startsWith('{')));
  assert.strictEqual(out.error, undefined, out.error);
  const calls = (fs.existsSync(record) ? fs.readFileSync(record, 'utf8') : '').split('--\n').filter(Boolean)
    .filter((c) => !c.includes('org.freedesktop.portal.Settings.Read'));
  assert.strictEqual(calls.length, 1, calls.join('\n'));
  assert.ok(calls[0].includes(`array:string:file://${folder}/a%20b.txt`), calls[0]);
});
