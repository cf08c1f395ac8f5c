'use strict';
// A window made from script on a real X server (ctest runs this file on its
// own Xvfb display): it appears with its title, size, limits and colour,
// and what a window manager does to it (resizing, closing) reaches the
// script as the window's events. brivanel-xwm plays the window manager.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const readline = require('node:readline');
const { spawn, spawnSync } = require('node:child_process');
const { exe, fixture, tempDir, tools, x11Display } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const skip = x11Display ? false : 'needs an X display (ctest runs it under xvfb-run)';
const env = { ...process.env, DISPLAY: x11Display };
const WAIT_MS = 5000;

// brivanel-xwm's answer, trimmed; fails the test unless it exits 0.
function xwm(...args) {
  const r = spawnSync(tools.xwm, args.map(String), { encoding: 'utf8', env });
  assert.strictEqual(r.status, 0, `brivanel-xwm ${args.join(' ')}: ${r.stderr}`);
  return r.stdout.trim();
}

function geometry(id) {
  const [x, y, width, height, mapped] = xwm('geometry', id).split(' ');
  return { x: +x, y: +y, width: +width, height: +height, mapped: mapped === 'mapped' };
}

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `read` until `done(value)` holds; the last value either way.
async function poll(read, done) {
  const deadline = Date.now() + WAIT_MS;
  let value = read();
  while (!done(value) && Date.now() < deadline) {
    await delay(20);
    value = read();
  }
  return value;
}

// The fixture running on the display: its JSON lines as they come, and
// commands written to its standard input.
class WindowApp {
  constructor(title, sizing) {
    this.title = title;
    this.records = [];
    this.waiters = [];
    this.stderr = '';
    this.child = spawn(exe, [`--${T.kWindowBackendSwitch}=${T.kWindowBackendX11}`,
      fixture('x11_window_app'), texts, title, sizing],
    { env: { ...env, XDG_CONFIG_HOME: tempDir() }, stdio: ['pipe', 'pipe', 'pipe'] });
    this.child.stderr.setEncoding('utf8').on('data', (d) => { this.stderr += d; });
    readline.createInterface({ input: this.child.stdout }).on('line', (line) => {
      if (!line.startsWith('{')) return;
      this.records.push(JSON.parse(line));
      this.wake();
    });
    this.exited = new Promise((resolve) => this.child.on('close', (code) => {
      this.wake();
      resolve(code);
    }));
    this.seen = 0;
  }

  wake() {
    for (const w of this.waiters.splice(0)) w();
  }

  // The next record (after those taken) for which `match` holds; the ones
  // before it are returned too, as `skipped`.
  async next(match, what) {
    const deadline = Date.now() + WAIT_MS;
    for (;;) {
      const at = this.records.findIndex((r, i) => i >= this.seen && match(r));
      if (at >= 0) {
        const skipped = this.records.slice(this.seen, at);
        this.seen = at + 1;
        return { record: this.records[at], skipped };
      }
      const left = deadline - Date.now();
      assert.ok(left > 0 && this.child.exitCode === null,
        `no ${what} from the fixture; it printed ${JSON.stringify(this.records)}\n${this.stderr}`);
      await Promise.race([new Promise((resolve) => this.waiters.push(resolve)), delay(left)]);
    }
  }

  // The events up to and including `last`, by name.
  async eventsUntil(last) {
    const { skipped, record } = await this.next((r) => r.event === last, `${last} event`);
    return { names: [...skipped, record].filter((r) => r.event).map((r) => r.event), record };
  }

  // Runs a command; resolves the fixture's answer (with the bounds then).
  async command(line) {
    this.child.stdin.write(`${line}\n`);
    return (await this.next((r) => r.done === line, `answer to "${line}"`)).record;
  }

  kill() {
    if (this.child.exitCode === null) this.child.kill('SIGKILL');
  }
}

// Starts the fixture and finds its X window, checked for each sizing: a
// framed window's X window is its client area, and as the window manager
// draws the frame outside it, the window has no frame of its own: the size
// the script asked for (or the default) is the X window's, whether it
// was the window's or, with the content-size option, the client area's.
async function open(t, sizing, expected) {
  const app = new WindowApp(`brivanel x11 ${sizing} ${process.pid}`, sizing);
  t.after(() => app.kill());
  const { record: ready } = await app.next((r) => r.ready, 'ready line');
  const id = xwm('find', app.title, WAIT_MS);
  const g = await poll(() => geometry(id), (v) => v.mapped);
  assert.deepStrictEqual(g, { ...ready.content, mapped: true });
  assert.deepStrictEqual([g.width, g.height], expected);
  assert.deepStrictEqual([ready.bounds.width, ready.bounds.height], expected);
  assert.deepStrictEqual([ready.size, ready.contentSize], [expected, expected]);
  assert.strictEqual(xwm('text', id, '_NET_WM_NAME'), app.title);
  assert.strictEqual(xwm('pixel', id, 10, 10), '#3366cc');
  return { app, id, ready };
}

test('a window on X: limits as size hints, the window manager\'s resizes, its close', { skip },
  async (t) => {
    const { app, id, ready } = await open(t, 'content', [400, 300]);

    // The limit members are of the window, which is its client area: the
    // hints are the limits, and follow each change at once.
    await app.command('min 300 200');
    assert.strictEqual(xwm('hints', id), 'min 300 200 max 0 0');
    await app.command('max 900 700');
    assert.strictEqual(xwm('hints', id), 'min 300 200 max 900 700');

    // The window manager resizes: refused, X goes back to what the script
    // keeps; then allowed.
    const { x, y } = geometry(id);
    await app.command(`refuse ${T.kWindowWillResizeEvent} on`);
    xwm('configure', id, x, y, 500, 400);
    let events = await app.eventsUntil(T.kWindowResizedEvent);
    assert.deepStrictEqual(events.names, [T.kWindowWillResizeEvent, T.kWindowResizedEvent]);
    assert.deepStrictEqual(events.record.content, ready.content);
    assert.deepStrictEqual(await poll(() => geometry(id), (v) => v.width === 400),
      { ...ready.content, mapped: true });

    await app.command(`refuse ${T.kWindowWillResizeEvent} off`);
    xwm('configure', id, x, y, 500, 400);
    events = await app.eventsUntil(T.kWindowResizedEvent);
    assert.deepStrictEqual(events.names,
      [T.kWindowWillResizeEvent, T.kWindowResizeEvent, T.kWindowResizedEvent]);
    assert.deepStrictEqual(events.record.content,
      { [T.kXKey]: x, [T.kYKey]: y, [T.kWidthKey]: 500, [T.kHeightKey]: 400 });
    assert.deepStrictEqual(events.record.bounds, events.record.content);
    assert.deepStrictEqual(geometry(id), { x, y, width: 500, height: 400, mapped: true });

    // The close button: the window goes, then the application.
    xwm('delete', id);
    events = await app.eventsUntil(T.kQuitEvent);
    assert.deepStrictEqual(events.names, [T.kWindowCloseEvent, T.kWindowClosedEvent,
      T.kAllWindowsClosedEvent, T.kQuitEvent]);
    assert.strictEqual(await app.exited, 0, app.stderr);
  });

test('a refused close keeps the window on X', { skip }, async (t) => {
  const { app, id } = await open(t, 'window', [400, 300]);
  await app.command(`refuse ${T.kWindowCloseEvent} on`);
  xwm('delete', id);
  await app.eventsUntil(T.kWindowCloseEvent);
  await app.command('sync');
  assert.strictEqual(geometry(id).mapped, true);

  await app.command(`refuse ${T.kWindowCloseEvent} off`);
  xwm('delete', id);
  const events = await app.eventsUntil(T.kQuitEvent);
  assert.deepStrictEqual(events.names, [T.kWindowCloseEvent, T.kWindowClosedEvent,
    T.kAllWindowsClosedEvent, T.kQuitEvent]);
  assert.strictEqual(await app.exited, 0, app.stderr);
});

test('a window of the default size on X is 800 x 600 inside and out', { skip }, async (t) => {
  const { app, id } = await open(t, 'default', [800, 600]);
  xwm('delete', id);
  await app.eventsUntil(T.kQuitEvent);
  assert.strictEqual(await app.exited, 0, app.stderr);
});
