'use strict';
// The printer list on a fixture application: no server, and a small IPP
// responder (tests/e2e/ipp_server.js) standing in for the CUPS scheduler
// with two printers, one the default and one with nothing but its name.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const { startIppServer, TAG } = require('./ipp_server');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

// A home of its own (no lpoptions of the developer's), no default printer
// from the environment, logging on.
async function list(server) {
  const home = tempDir();
  const env = { HOME: home, XDG_CONFIG_HOME: home, CUPS_SERVER: server, LPDEST: undefined, PRINTER: undefined };
  const r = await run([`--${T.kEnableLoggingSwitch}`, fixture('printers_app'), texts], { env });
  return { out: reportOf(r), stderr: r.stderr };
}

const promises = { promises: [true, true], distinct: true, same: true };

test('no print server: two calls, two empty arrays, the failure logged for each', async () => {
  // Nothing listens on the discard port.
  const { out, stderr } = await list('127.0.0.1:9');
  assert.deepStrictEqual(out, { ...promises, printers: [], keys: [] });
  assert.strictEqual(stderr.split(T.kPrinterListFailedLog).length - 1, 2, stderr);
});

test('a print server with two printers: records in its order, the default marked, empty options kept', async () => {
  const server = await startIppServer({
    defaultName: 'office',
    printers: [
      { name: 'bare', attributes: [] },
      { name: 'office', attributes: [
        [TAG.text, 'printer-info', 'Office laser é'], [TAG.text, 'printer-make-and-model', 'Acme Laser 9'],
        [TAG.enum, 'printer-state', 4], [TAG.keyword, 'printer-state-reasons', 'none'],
        [TAG.boolean, 'printer-is-accepting-jobs', true], [TAG.text, 'printer-location', 'Room 2'],
      ] },
    ],
  });
  try {
    const { out, stderr } = await list(`127.0.0.1:${server.port}`);
    const keys = [T.kPrinterNameKey, T.kPrinterDisplayNameKey, T.kPrinterDescriptionKey, T.kPrinterStatusKey,
      T.kPrinterIsDefaultKey, T.kPrinterOptionsKey];
    const record = (values) => Object.fromEntries(keys.map((k, i) => [k, values[i]]));
    assert.deepStrictEqual(out, {
      ...promises,
      printers: [
        // No info: its name is shown.
        record(['bare', 'bare', '', 0, false, {}]),
        record(['office', 'Office laser é', 'Acme Laser 9', 4, true, {
          'printer-info': 'Office laser é', 'printer-is-accepting-jobs': 'true',
          'printer-location': 'Room 2', 'printer-make-and-model': 'Acme Laser 9', 'printer-state': '4',
          'printer-state-reasons': 'none',
        }]),
      ],
      keys: [keys, keys],
    });
    assert.ok(!stderr.includes(T.kPrinterListFailedLog), stderr);
    // Each call asked the server itself.
    const listed = server.operations.filter((op) => op === 0x4002).length;
    assert.strictEqual(listed, 2, String(server.operations));
  } finally {
    await server.close();
  }
});
