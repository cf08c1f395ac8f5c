'use strict';
// A navigation's body outlives its loader: the browser drops a
// navigation's loader once the document commits, which the renderer
// reports as soon as it starts reading, so a body larger than the data
// pipe must still arrive whole, whoever serves it.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { runScenario } = require('./page_ipc_scenario');
const { tempDir } = require('./harness');
const { startServer, html } = require('./net_servers');

// Well past the 64 KiB a data pipe holds, with its last element at the end.
const padding = 1 << 20;
const page = `<title>big</title><p id="pad">${'x'.repeat(padding)}</p><p id="end">end</p>`;

test('a navigation body larger than its pipe arrives whole from every kind of answer', async () => {
  const dir = tempDir();
  const file = path.join(dir, 'big.html');
  fs.writeFileSync(file, page);
  const server = await startServer({ routes: { '/big': html(page) } });
  try {
    const { result } = await runScenario('', `
      const { protocol } = require('brivanel');
      const { Readable } = require('stream');
      const body = require('fs').readFileSync(${JSON.stringify(file)}, 'utf8');
      const head = { statusCode: 200, mimeType: 'text/html' };
      // Chunks of 16 KiB, so the stream is read as the pipe drains.
      const chunks = () => {
        const bytes = Buffer.from(body);
        const out = [];
        for (let i = 0; i < bytes.length; i += 16384) out.push(bytes.subarray(i, i + 16384));
        return out;
      };
      protocol.registerStreamProtocol('bigstream', (req, cb) => cb({ ...head, data: Readable.from(chunks()) }));
      protocol.registerStringProtocol('bigstring', (req, cb) => cb({ ...head, data: body }));
      protocol.registerFileProtocol('bigfile', (req, cb) => cb({ path: ${JSON.stringify(file)} }));
      protocol.registerHttpProtocol('bighttp', (req, cb) => cb({ url: ${JSON.stringify(server.url + '/big')} }));
      const out = {};
      for (const url of ['bigstream://host/big.html', 'bigstring://host/big.html', 'bigfile://host/big.html',
        'bighttp://host/big.html', ${JSON.stringify(server.url + '/big')}]) {
        const events = await hooks[T.kPageLoadHook](page, url);
        const failed = events.find((e) => e[0] === T.kPageLoadFailedEvent);
        const [, , seen] = await hooks[T.kPageExecuteHook](page,
          "[document.getElementById('pad').textContent.length, document.getElementById('end') !== null]");
        out[url.split(':')[0] === 'http' ? 'network' : url.split(':')[0]] = { failed: failed ? failed[1] : 0, seen };
      }
      return out;
    `);
    for (const [kind, { failed, seen }] of Object.entries(result)) {
      assert.strictEqual(failed, 0, kind);
      assert.deepStrictEqual(seen, [padding, true], kind);
    }
  } finally {
    await server.close();
  }
});
