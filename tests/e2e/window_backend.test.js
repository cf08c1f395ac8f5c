'use strict';
// The window back end chosen at start-up: X11 only when asked for or when
// DISPLAY is set; wanted and not to be had, one warning and headless.
const test = require('node:test');
const assert = require('node:assert');
const { fixture, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

// A display number with no server behind it.
const nowhere = ':987';

test('X11 is tried only when wanted, and its failure is one warning', async () => {
  const cases = [
    { name: 'no display', args: [], env: {}, warnings: 0 },
    { name: 'x11 asked for, no display', args: [`--${T.kWindowBackendSwitch}=${T.kWindowBackendX11}`], env: {}, warnings: 1 },
    { name: 'display that does not answer', args: [], env: { DISPLAY: nowhere }, warnings: 1 },
    { name: 'headless asked for', args: [`--${T.kWindowBackendSwitch}=${T.kWindowBackendHeadless}`], env: { DISPLAY: nowhere }, warnings: 0 },
  ];
  for (const c of cases) {
    const r = await run([`--${T.kEnableLoggingSwitch}`, ...c.args, fixture('quit_app')],
      { env: { XDG_CONFIG_HOME: tempDir(), ...c.env } });
    assert.strictEqual(r.code, 0, `${c.name}: ${r.stderr}`);
    assert.strictEqual(r.stderr.split(T.kX11UnavailableWarning).length - 1, c.warnings, `${c.name}: ${r.stderr}`);
  }
});
