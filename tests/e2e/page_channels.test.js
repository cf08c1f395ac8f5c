'use strict';
// Channels between a page and others: BroadcastChannel among the pages of
// an origin in a session, in any renderer (and a renderer that names
// another origin, from the attacker's side); EventSource against a real
// local server, with reconnection and Last-Event-ID; and the page's
// WebSocket, from file: pages and from a registered standard scheme.
const test = require('node:test');
const assert = require('node:assert');
const { runPageScenario } = require('./page_scenarios');
const { startServer } = require('./net_servers');
const { startWsServer } = require('./ws_servers');
const T = require('./fixed_texts');

// Scenarios here may wait with `until(page, code)`.
const runPages = (pages, scenario, options = {}) => runPageScenario(pages, scenario, { until: true, ...options });

// What a page listening on channel `name` heard, as [data, origin] pairs.
const listen = (name) => `globalThis.heard = []; globalThis.ch = new BroadcastChannel(${JSON.stringify(name)}); ` +
  `ch.onmessage = (e) => heard.push([e.data, e.origin]); 0`;

test('BroadcastChannel reaches the other channels of its name and origin, in this document and other renderers', async () => {
  const { result: r } = await runPages({
    'host/a': '<title>a</title>', 'host/b': '<title>b</title>', 'elsewhere/c': '<title>c</title>',
    'file:f1.html': '<title>f1</title>', 'file:f2.html': '<title>f2</title>',
  }, `
    const a = await open('app://host/a');
    const b = await open('app://host/b');
    const c = await open('app://elsewhere/c');
    const f1 = await open('file://' + dir + '/f1.html');
    const f2 = await open('file://' + dir + '/f2.html');
    for (const page of [b, c, f1, f2]) await run(page, ${JSON.stringify(listen('room'))});
    await run(b, "globalThis.otherName = []; new BroadcastChannel('other').onmessage = (e) => otherName.push(e.data); 0");
    const out = {};
    out.local = await run(a, \`(async () => {
      const x = new BroadcastChannel('room');
      const y = new BroadcastChannel('room');
      const got = { x: [], y: [] };
      x.onmessage = (e) => got.x.push(e.data);
      y.addEventListener('message', (e) => got.y.push([e.data, e.origin, e instanceof MessageEvent]));
      const value = { n: 1, list: [1, 2], when: new Date(0), bytes: new Uint8Array([9]) };
      x.postMessage(value);
      value.n = 2;
      await new Promise((r) => setTimeout(r, 100));
      const errors = [];
      try { x.postMessage(() => 1); } catch (e) { errors.push(e.name); }
      x.close();
      try { x.postMessage(1); } catch (e) { errors.push(e.name); }
      x.close();
      return JSON.stringify({ x: got.x, y: got.y.map(([d, o, m]) => [d.n, d.list, d.when.getTime(), d.bytes[0], o, m]),
        errors, name: y.name, tag: String(y), constants: typeof BroadcastChannel });
    })()\`);
    out.b = JSON.parse(await until(b, "heard.length >= 1 && JSON.stringify(heard.map(([d, o]) => [d.n, o]))"));
    await run(b, "ch.close(); 0");
    await run(a, "new BroadcastChannel('room').postMessage('after close'); 0");
    await run(f1, "new BroadcastChannel('room').postMessage('from a file'); 0");
    out.f2 = JSON.parse(await until(f2, "heard.length >= 1 && JSON.stringify(heard)"));
    // What else could have arrived by now has.
    await new Promise((r) => setTimeout(r, 300));
    out.bAfter = await run(b, "JSON.stringify([heard.length, otherName])");
    out.c = await run(c, "JSON.stringify(heard)");
    out.f1 = await run(f1, "JSON.stringify(heard)");
    out.pids = new Set([a, b].map((page) => hooks[T.kPageRendererPidHook](page))).size;
    return out;
  `);
  assert.deepStrictEqual(JSON.parse(r.local), {
    x: [], y: [[1, [1, 2], 0, 9, 'app://host', true]], errors: ['DataCloneError', 'InvalidStateError'],
    name: 'room', tag: '[object BroadcastChannel]', constants: 'function',
  });
  assert.deepStrictEqual(r.b, [[1, 'app://host']]);
  assert.strictEqual(r.bAfter, '[1,[]]');
  assert.strictEqual(r.c, '[]');
  assert.deepStrictEqual(r.f2, [['from a file', 'null']]);
  // The document's own other channel of the name hears it too.
  assert.strictEqual(r.f1, '[["from a file","null"]]');
  assert.strictEqual(r.pids, 2);
});

// A worker of the page that listens on channel `name` (as `listen` does)
// and posts what it is told to; `worker.heard` asks it what it heard.
const WORKER = (name) => `globalThis.worker = new Worker(URL.createObjectURL(new Blob([\`
  const heard = [];
  const ch = new BroadcastChannel(${JSON.stringify(name)});
  ch.onmessage = (e) => heard.push([e.data, e.origin]);
  onmessage = (e) => {
    if (e.data === 'heard') postMessage(heard);
    else if (e.data === 'close') { ch.close(); postMessage('closed'); }
    else { new BroadcastChannel(${JSON.stringify(name)}).postMessage(e.data); postMessage('posted'); }
  };
  postMessage('ready');\`])));
  globalThis.ask = (what) => new Promise((done) => { worker.onmessage = (e) => done(JSON.stringify(e.data)); worker.postMessage(what); });
  new Promise((done) => { worker.onmessage = () => done(1); })`;

// A worker that starts a worker listening on channel 'nested'; it answers
// on 'reply' what it heard, which a's page collects in nestedReply.
const NESTED = `globalThis.nestedHeard = null;
  const inner = "const ch = new BroadcastChannel('nested'); ch.onmessage = (e) => { postMessage([e.data, e.origin]); new BroadcastChannel('reply').postMessage('nested reply'); }; postMessage('ready');";
  const outer = "const w = new Worker(URL.createObjectURL(new Blob([" + JSON.stringify(inner) + "]))); w.onmessage = (e) => postMessage(e.data);";
  const nested = new Worker(URL.createObjectURL(new Blob([outer])));
  new Promise((done) => { nested.onmessage = (e) => { if (e.data === 'ready') done(1); else nestedHeard = e.data; }; })`;

test('BroadcastChannel in dedicated workers reaches its page, the origin\'s other pages and their workers, in any renderer', async () => {
  const { result: r } = await runPages({
    'host/a': '<title>a</title>', 'host/b': '<title>b</title>', 'elsewhere/c': '<title>c</title>',
    'file:f1.html': '<title>f1</title>', 'file:f2.html': '<title>f2</title>',
  }, `
    const a = await open('app://host/a');
    const b = await open('app://host/b');
    const c = await open('app://elsewhere/c');
    const f1 = await open('file://' + dir + '/f1.html');
    const f2 = await open('file://' + dir + '/f2.html');
    for (const page of [a, b, c, f1, f2]) await run(page, ${JSON.stringify(listen('room'))});
    for (const page of [a, b, c, f1]) await run(page, ${JSON.stringify(WORKER('room'))});
    await run(a, "globalThis.nestedReply = []; new BroadcastChannel('reply').onmessage = (e) => nestedReply.push([e.data, e.origin]); 0");
    const out = {};
    // From a's worker: its own page, b and b's worker; nothing elsewhere.
    await run(a, "ask({ from: 'worker a' })");
    out.b = JSON.parse(await until(b, "heard.length >= 1 && JSON.stringify(heard)"));
    out.a = JSON.parse(await until(a, "heard.length >= 1 && JSON.stringify(heard)"));
    out.bWorker = JSON.parse(await until(b, "ask('heard').then((h) => JSON.parse(h).length && h)"));
    // From b's page: a's worker hears it, in another renderer.
    await run(b, "new BroadcastChannel('room').postMessage('page b'); 0");
    out.aWorker = JSON.parse(await until(a, "ask('heard').then((h) => JSON.parse(h).length >= 2 && h)"));
    // A worker that closed its channel hears no more; its page still does.
    await run(a, "ask('close')");
    await run(b, "new BroadcastChannel('room').postMessage('after close'); 0");
    // File pages share channels; a file page's worker reaches the other.
    await run(f1, "ask('from a file worker')");
    out.f2 = JSON.parse(await until(f2, "heard.length >= 1 && JSON.stringify(heard)"));
    out.f1 = JSON.parse(await until(f1, "heard.length >= 1 && JSON.stringify(heard)"));
    await new Promise((done) => setTimeout(done, 400));
    out.aWorkerAfter = await run(a, "ask('heard')");
    out.aAfter = await run(a, "JSON.stringify(heard)");
    out.c = [await run(c, "JSON.stringify(heard)"), await run(c, "ask('heard')")];
    // A worker's own worker is in the channels too, both ways.
    await run(b, ${JSON.stringify(NESTED)});
    await run(a, "new BroadcastChannel('nested').postMessage('to the nested worker'); 0");
    out.nested = await until(b, 'nestedHeard');
    out.fromNested = JSON.parse(await until(a, "nestedReply.length && JSON.stringify(nestedReply)"));
    return out;
  `);
  assert.deepStrictEqual(r.nested, ['to the nested worker', 'app://host']);
  assert.deepStrictEqual(r.fromNested, [['nested reply', 'app://host']]);
  const fromA = [{ from: 'worker a' }, 'app://host'];
  assert.deepStrictEqual(r.b, [fromA]);
  assert.deepStrictEqual(r.a, [fromA]);
  assert.deepStrictEqual(r.bWorker, [fromA]);
  // The worker's own listening channel hears the one it posted with.
  assert.deepStrictEqual(r.aWorker, [fromA, ['page b', 'app://host']]);
  assert.deepStrictEqual(JSON.parse(r.aWorkerAfter), [fromA, ['page b', 'app://host']]);
  assert.deepStrictEqual(JSON.parse(r.aAfter), [fromA, ['page b', 'app://host'], ['after close', 'app://host']]);
  assert.deepStrictEqual(r.f2, [['from a file worker', 'null']]);
  assert.deepStrictEqual(r.f1, [['from a file worker', 'null']]);
  assert.deepStrictEqual(r.c, ['[]', '[]']);
});

test('a renderer that joins or posts to a channel of another origin dies for it; the other origin hears nothing', async () => {
  for (const join of [true, false]) {
    const { result: r, stderr } = await runPages({
      'victim/v': '<title>v</title>',
      'host/attack': `<title>attack</title><script>globalThis.${T.kTestIpcGlobal}.${T.kTestIpcBroadcastAs}('app://victim', 'room', ${join});` +
        `new BroadcastChannel('room').postMessage('leak');</script>`,
    }, `
      const victim = await open('app://victim/v');
      await run(victim, ${JSON.stringify(listen('room'))});
      const page = hooks[T.kPageCreateHook]({ [T.kPageTestIpcOption]: true });
      const events = await hooks[T.kPageLoadHook](page, 'app://host/attack', T.kPageRenderProcessGoneEvent);
      await new Promise((r) => setTimeout(r, 300));
      return { gone: events.some((e) => e[0] === T.kPageRenderProcessGoneEvent), heard: await run(victim, "JSON.stringify(heard)") };
    `, { env: { [T.kEnableLoggingEnvVar]: '1' } });
    assert.strictEqual(r.gone, true, `join ${join}`);
    assert.strictEqual(r.heard, '[]');
    const kills = stderr.split('\n').filter((l) => l.includes(T.kBadMessageLogPrefix));
    assert.ok(kills.some((l) => l.endsWith(T.kBadMessageReasonNames[12])), stderr);
  }
});

test('EventSource reads a stream as it comes, reconnects with Last-Event-ID, and ends on what is not an event stream', async () => {
  let connection = 0;
  const lastIds = [];
  const origin = 'app://host';
  const stream = { 'Content-Type': 'text/event-stream', 'Access-Control-Allow-Origin': origin, 'Cache-Control': 'no-store' };
  const server = await startServer({ routes: {
    '/events': (req, res) => {
      // Last-Event-ID is not a safelisted header: a cross-origin stream
      // allows it in its preflight.
      if (req.method === 'OPTIONS') {
        res.writeHead(204, { 'Access-Control-Allow-Origin': origin, 'Access-Control-Allow-Headers': 'last-event-id' });
        return res.end();
      }
      lastIds.push(req.headers['last-event-id'] ?? null);
      res.writeHead(200, stream);
      if (++connection === 1) {
        // Pieces that split a line, a CR LF pair and a UTF-8 sequence.
        const pieces = [Buffer.from('\ufeffretry: 150\n: a comment\ndata: on'), Buffer.from('e\r'),
          Buffer.from('\nid: 1\n\nevent: custom\ndata: two\ndata: lines \xe2'.replace('\xe2', ''), 'latin1'),
          Buffer.concat([Buffer.from([0xe2, 0x82]), Buffer.from([0xac]), Buffer.from('\rid: 2\r\rdata: no id\n\ndata: unfinished')])];
        let i = 0;
        const next = () => {
          if (i < pieces.length) { res.write(pieces[i++]); setTimeout(next, 60); } else res.end();
        };
        next();
      } else {
        res.write('data: three\n\n');
      }
    },
    '/text': (req, res) => { res.writeHead(200, { 'Content-Type': 'text/plain', 'Access-Control-Allow-Origin': origin }); res.end('data: x\n\n'); },
    '/any': (req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/event-stream; charset=utf-8', 'Access-Control-Allow-Origin': '*' });
      res.write('data: to a file page\n\n');
    },
    '/missing': (req, res) => { res.writeHead(404, { 'Access-Control-Allow-Origin': origin }); res.end(); },
  } });
  try {
    const { result: r } = await runPages({ 'host/es': '<title>es</title>', 'file:f.html': '<title>f</title>' }, `
      const page = await open('app://host/es');
      await run(page, \`globalThis.seen = [];
        globalThis.es = new EventSource('${server.url}/events');
        es.onopen = () => seen.push(['open', es.readyState]);
        es.onerror = () => seen.push(['error', es.readyState]);
        es.onmessage = (e) => seen.push(['message', e.data, e.lastEventId, e.origin]);
        es.addEventListener('custom', (e) => seen.push(['custom', e.data, e.lastEventId]));
        0\`);
      const out = {};
      out.seen = JSON.parse(await until(page, "seen.some((s) => s[1] === 'three') && (es.close(), JSON.stringify(seen))"));
      out.state = await run(page, "[es.readyState, es.url, EventSource.CLOSED, es.withCredentials].join(' ')");
      out.refused = JSON.parse(await until(page, \`(async () => {
        const ends = await Promise.all(['text', 'missing'].map((p) => new Promise((resolve) => {
          const s = new EventSource('${server.url}/' + p);
          s.onmessage = () => resolve('message');
          s.onerror = () => resolve(s.readyState);
        })));
        let bad;
        try { new EventSource('http://a b/'); } catch (e) { bad = e.name; }
        return JSON.stringify([...ends, bad]);
      })()\`));
      const file = await open('file://' + dir + '/f.html');
      out.file = await run(file, \`new Promise((resolve) => {
        const s = new EventSource('${server.url}/any');
        s.onmessage = (e) => { resolve([e.data, e.origin]); s.close(); };
        s.onerror = () => resolve(s.readyState);
      })\`);
      await new Promise((r) => setTimeout(r, 500));
      return out;
    `);
    const from = server.url;
    assert.deepStrictEqual(r.seen, [
      ['open', 1], ['message', 'one', '1', from], ['custom', 'two\nlines \u20ac', '2'], ['message', 'no id', '2', from],
      ['error', 0], ['open', 1], ['message', 'three', '2', from],
    ]);
    assert.strictEqual(r.state, `2 ${server.url}/events 2 false`);
    assert.deepStrictEqual(r.refused, [2, 2, 'SyntaxError']);
    assert.deepStrictEqual(r.file, ['to a file page', from]);
    assert.deepStrictEqual(lastIds, [null, '2']);
    assert.strictEqual(server.requests.filter((q) => q.url === '/text' && q.method === 'GET').length, 1);
    assert.strictEqual(server.requests.filter((q) => q.url === '/events' && q.method === 'GET').length, 2);
    assert.strictEqual(server.requests.find((q) => q.method === 'GET').headers.accept, 'text/event-stream');
  } finally {
    await server.close();
  }
});

test('EventSource in a dedicated worker reads a stream for its page\'s origin, reconnects, and is refused what CORS refuses', async () => {
  const lastIds = [];
  const server = await startServer({ routes: {
    '/events': (req, res) => {
      if (req.method === 'OPTIONS') {
        res.writeHead(204, { 'Access-Control-Allow-Origin': 'app://host', 'Access-Control-Allow-Headers': 'last-event-id' });
        return res.end();
      }
      lastIds.push(req.headers['last-event-id'] ?? null);
      res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Access-Control-Allow-Origin': 'app://host' });
      if (lastIds.length === 1) res.end('retry: 100\nid: 7\ndata: first\n\nevent: custom\ndata: sec\ndata: ond\n\n');
      else res.write('data: again\n\n');
    },
    '/any': (req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Access-Control-Allow-Origin': '*' });
      res.write('data: anyone\n\n');
    },
    '/private': (req, res) => { res.writeHead(200, { 'Content-Type': 'text/event-stream' }); res.write('data: secret\n\n'); },
  } });
  // The worker reports what its EventSource saw, as [kind, data, id, origin].
  const inWorker = (path, until, stopOnError = false) => `new Promise((resolve) => {
    const w = new Worker(URL.createObjectURL(new Blob([\`
      const seen = [];
      const es = new EventSource('${server.url}${path}');
      es.onopen = () => seen.push(['open', es.readyState]);
      es.onmessage = (e) => { seen.push(['message', e.data, e.lastEventId, e.origin]); if (${until}) { es.close(); postMessage(seen); } };
      es.addEventListener('custom', (e) => seen.push(['custom', e.data, e.lastEventId]));
      es.onerror = () => {
        seen.push(['error', es.readyState]);
        if (es.readyState === EventSource.CLOSED || ${stopOnError}) { es.close(); postMessage(seen); }
      };
    \`])));
    w.onmessage = (e) => resolve(JSON.stringify(e.data));
    w.onerror = (e) => resolve(e.message);
  })`;
  try {
    const { result: r } = await runPages({ 'host/es': '<title>es</title>', 'other/es': '<title>es</title>',
      'file:f.html': '<title>f</title>' }, `
      const app = await open('app://host/es');
      const other = await open('app://other/es');
      const file = await open('file://' + dir + '/f.html');
      return {
        app: JSON.parse(await run(app, ${JSON.stringify(inWorker('/events', "e.data === 'again'"))})),
        other: JSON.parse(await run(other, ${JSON.stringify(inWorker('/private', 'true', true))})),
        file: JSON.parse(await run(file, ${JSON.stringify(inWorker('/any', 'true'))})),
      };
    `);
    const from = server.url;
    assert.deepStrictEqual(r.app, [['open', 1], ['message', 'first', '7', from], ['custom', 'sec\nond', '7'],
      ['error', 0], ['open', 1], ['message', 'again', '7', from]]);
    assert.deepStrictEqual(lastIds, [null, '7']);
    // Another origin's worker may not read a stream that allows no origin
    // (a refused stream is tried again, as a broken one is).
    assert.deepStrictEqual(r.other, [['error', 0]]);
    assert.deepStrictEqual(r.file, [['open', 1], ['message', 'anyone', '', from]]);
    const origins = server.requests.filter((q) => q.method === 'GET').map((q) => q.headers.origin);
    assert.ok(origins.includes('app://host') && origins.includes('app://other'), JSON.stringify(origins));
  } finally {
    await server.close();
  }
});

test('new WebSocket() works from file: pages and from a registered standard scheme', async () => {
  const ws = await startWsServer();
  try {
    const echo = `new Promise((resolve) => {
      const s = new WebSocket('${ws.wsUrl}/echo');
      s.onopen = () => s.send('hi');
      s.onmessage = (e) => { resolve(e.data); s.close(); };
      s.onerror = () => resolve('error');
    })`;
    const { result: r } = await runPages({ 'host/w': '<title>w</title>', 'file:w.html': '<title>w</title>' }, `
      const app = await open('app://host/w');
      const file = await open('file://' + dir + '/w.html');
      return [await run(app, ${JSON.stringify(echo)}), await run(file, ${JSON.stringify(echo)})];
    `);
    assert.deepStrictEqual(r, ['hi', 'hi']);
    assert.strictEqual(ws.handshakes[0].origin, 'app://host');
  } finally {
    await ws.close();
  }
});
