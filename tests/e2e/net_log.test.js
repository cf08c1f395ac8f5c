'use strict';
// A session's network log on a fixture application (fixtures/net_log_app):
// two page loads from a harness server, the second sending the cookie the
// first set, in each capture mode; a size limit; and the recorder's errors.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const { startServer } = require('./net_servers');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const COOKIE = 'c00kie-secret-9147';
const BODY = 'body-bytes-of-the-page-5521';

async function withServer(fn) {
  const server = await startServer({
    routes: {
      '/set': (req, res) => {
        res.writeHead(200, { 'Content-Type': 'text/html', 'Set-Cookie': `token=${COOKIE}; Path=/` });
        res.end('<title>set</title>');
      },
      '/page': (req, res) => {
        res.writeHead(200, { 'Content-Type': 'text/html' });
        res.end(`<title>page</title>${BODY}`);
      },
    },
  });
  try {
    return await fn(server);
  } finally {
    await server.close();
  }
}

async function record(server, mode, limit = '-') {
  const folder = tempDir();
  const out = reportOf(await run([fixture('net_log_app'), texts, 'record', folder, mode, String(limit), server.url]));
  const text = fs.readFileSync(out.file, 'utf8');
  return { out, text, log: JSON.parse(text) };
}

const typeOf = (log, name) => log.constants.logEventTypes[name];
const eventsOf = (log, name) => log.events.filter((e) => e.type === typeOf(log, name));

test('a recorded page load: constants, then the requests, sockets and host resolutions', async () => {
  await withServer(async (server) => {
    const { out, log } = await record(server, 'none');
    assert.deepStrictEqual([out.same, out.before, out.during, out.after], [true, false, true, false]);
    assert.deepStrictEqual([out.start, out.stop], [['resolved', null], ['resolved', null]]);
    assert.deepStrictEqual(Object.keys(log), ['constants', 'events', 'polledData']);
    for (const table of ['logEventTypes', 'logSourceType', 'logEventPhase'])
      assert.strictEqual(typeof log.constants[table], 'object', table);
    assert.strictEqual(log.constants.clientInfo.channel, T.kNetworkLogChannel);
    for (const e of log.events) {
      for (const key of ['type', 'source', 'phase', 'time']) assert.ok(key in e, JSON.stringify(e));
      assert.ok(Object.values(log.constants.logEventTypes).includes(e.type));
      assert.ok(Object.values(log.constants.logSourceType).includes(e.source.type));
    }
    // Each request from its start to its end, with its URL.
    const starts = eventsOf(log, 'URL_REQUEST_START_JOB').filter((e) => e.phase === log.constants.logEventPhase.PHASE_BEGIN);
    assert.deepStrictEqual(starts.map((e) => e.params.url), [`${server.url}/set`, `${server.url}/page`]);
    for (const start of starts) {
      const ends = log.events.filter((e) => e.source.id === start.source.id &&
        e.type === typeOf(log, 'REQUEST_ALIVE') && e.phase === log.constants.logEventPhase.PHASE_END);
      assert.strictEqual(ends.length, 1);
    }
    assert.ok(eventsOf(log, 'HTTP_TRANSACTION_SEND_REQUEST_HEADERS').every((e) => /^GET \/(set|page) HTTP\/1.1$/.test(e.params.line)));
    assert.ok(eventsOf(log, 'TCP_CONNECT').some((e) => e.params?.address === `127.0.0.1:${server.port}`));
    assert.ok(eventsOf(log, 'HOST_RESOLVER_MANAGER_JOB').length > 0);
  });
});

test('capture modes: cookies and credentials only when sensitive, body bytes only with everything', async () => {
  await withServer(async (server) => {
    const cases = [
      // [mode, cookie value in the log, body bytes in the log]
      ['none', false, false],
      [T.kCaptureModeDefault, false, false],
      [T.kCaptureModeIncludeSensitive, true, false],
      [T.kCaptureModeEverything, true, true],
    ];
    for (const [mode, cookie, bytes] of cases) {
      const { text, log } = await record(server, mode);
      assert.strictEqual(text.includes(COOKIE), cookie, mode);
      const read = eventsOf(log, 'URL_REQUEST_JOB_FILTERED_BYTES_READ');
      assert.ok(read.length > 0, mode);
      const body = read.filter((e) => e.params.bytes).map((e) => Buffer.from(e.params.bytes, 'base64').toString()).join('');
      assert.strictEqual(body.includes(BODY), bytes, mode);
      // The request that carried the cookie shows its header either way.
      const sent = eventsOf(log, 'HTTP_TRANSACTION_SEND_REQUEST_HEADERS').flatMap((e) => e.params.headers);
      assert.ok(sent.some((h) => /^Cookie: /.test(h)), mode);
    }
  });
});

test('past the size limit events drop and the file stays valid JSON', async () => {
  await withServer(async (server) => {
    const full = await record(server, 'none');
    const limit = Buffer.byteLength(full.text) - 600;
    const cut = await record(server, 'none', limit);
    assert.ok(Buffer.byteLength(cut.text) <= limit, `${Buffer.byteLength(cut.text)} > ${limit}`);
    assert.ok(cut.log.events.length > 0 && cut.log.events.length < full.log.events.length);
  });
});

test('bad starts throw, stops answer, a stop while the file opens ends both, a service restart rejects', async () => {
  const folder = tempDir();
  // No server is needed: nothing loads.
  const out = reportOf(await run([fixture('net_log_app'), texts, 'errors', folder, 'none', '-', 'http://127.0.0.1:9']));
  const type = (message) => `TypeError: ${message}`;
  assert.match(out.thrown[0], /^TypeError: /);
  assert.match(out.thrown[1], /^TypeError: /);
  assert.match(out.thrown[2], /^TypeError: /);
  assert.deepStrictEqual(out.thrown.slice(3), [
    // The empty path comes before the options are looked at.
    type(T.kNetworkLogEmptyPathError), type(T.kNetworkLogEmptyPathError),
    // Exact and case-sensitive; a string only.
    type(T.kNetworkLogCaptureModeError), type(T.kNetworkLogCaptureModeError),
    type(T.kNetworkLogMaxFileSizeError), type(T.kNetworkLogMaxFileSizeError),
  ]);
  assert.strictEqual(out.recordingAfterThrows, false);
  assert.deepStrictEqual(out.idleStop, ['rejected', `Error: ${T.kNetworkLogNotRecordingError}`]);
  assert.strictEqual(out.second, type(T.kNetworkLogAlreadyRecordingError));
  // Stopped while the file opened: the start rejects, the stop resolves,
  // the file holds a valid log with no events.
  assert.deepStrictEqual(out.stopWhileOpening, ['resolved', null]);
  assert.deepStrictEqual(out.firstStart, ['rejected', `Error: ${T.kNetworkLogStoppedWhileOpeningError}`]);
  assert.strictEqual(out.recordingAfterStop, false);
  const empty = JSON.parse(fs.readFileSync(out.openingFile, 'utf8'));
  assert.deepStrictEqual(empty.events, []);
  assert.ok(empty.constants.logEventTypes);
  // A folder that does not exist: the file's error, not recording.
  assert.strictEqual(out.missingFolder[0], 'rejected');
  assert.match(out.missingFolder[1], /^Error: FILE_ERROR_/);
  assert.strictEqual(out.recordingAfterMissing, false);
  assert.deepStrictEqual(out.restart, ['rejected', `Error: ${T.kNetworkLogServiceLostError}`]);
  assert.strictEqual(out.recordingAfterRestart, false);
  // A log after all that records (a number as options: the defaults).
  assert.deepStrictEqual([out.again, out.againStop], [['resolved', null], ['resolved', null]]);
  assert.ok(JSON.parse(fs.readFileSync(out.againFile, 'utf8')).constants);
});
