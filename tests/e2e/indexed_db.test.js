'use strict';
// IndexedDB of pages on file: and on a registered standard scheme ("app"):
// what survives a restart, transactions that keep all or nothing, version
// changes with their events, the session's clearing, in-memory sessions,
// libraries over it (Dexie, localForage), and a renderer that asks for
// another origin's database, from the attacker's side.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { tempDir } = require('./harness');
const { runPageScenario } = require('./page_scenarios');
const T = require('./fixed_texts');

const modules = path.join(__dirname, '..', '..', 'node_modules');

const runPages = runPageScenario;

// Page-side helpers, run before each scenario's code in a page.
const HELPERS = `
  globalThis.req = (r) => new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result); r.onerror = () => reject(r.error);
  });
  globalThis.done = (tx) => new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve('complete'); tx.onabort = () => resolve('abort:' + (tx.error && tx.error.name));
  });
  globalThis.openDb = (name, version, upgrade) => new Promise((resolve, reject) => {
    const r = version === undefined ? indexedDB.open(name) : indexedDB.open(name, version);
    r.onupgradeneeded = (e) => upgrade && upgrade(r.result, e, r.transaction);
    r.onsuccess = () => resolve(r.result); r.onerror = () => reject(r.error);
    r.onblocked = (e) => { globalThis.blocked = [e.oldVersion, e.newVersion]; };
  });
  0`;

const SESSION = `const ses = brivanel[T.kSessionPublicName][T.kDefaultSessionProperty];`;

test('databases survive a restart per origin with stores, indexes, cursors and key generators; an aborted transaction keeps nothing', async () => {
  const folder = tempDir();
  const pages = { 'file:a.html': '<title>a</title>', 'host/one': '<title>one</title>', 'other/x': '<title>x</title>' };
  const { result: first } = await runPages(pages, `
    const out = {};
    const app = await open('app://host/one');
    await run(app, ${JSON.stringify(HELPERS)});
    out.written = await run(app, \`(async () => {
      const db = await openDb('shop', 1, (db) => {
        const items = db.createObjectStore('items', { keyPath: 'id', autoIncrement: true });
        items.createIndex('by_name', 'name', { unique: true });
        items.createIndex('by_tag', 'tags', { multiEntry: true });
        db.createObjectStore('plain');
      });
      const cyclic = { self: null }; cyclic.self = cyclic;
      let tx = db.transaction(['items', 'plain'], 'readwrite');
      const items = tx.objectStore('items');
      items.add({ name: 'apple', tags: ['red', 'fruit'] });
      items.add({ name: 'kiwi', tags: ['green', 'fruit'] });
      items.put({ id: 10, name: 'leek', tags: ['green'] });
      const plain = tx.objectStore('plain');
      plain.put({ when: new Date(5), map: new Map([[1, 'x']]), set: new Set(['s']),
        bytes: new Uint8Array([0, 255, 7]).buffer, view: new Int16Array([-2, 3]), neg: -0, nan: NaN,
        undef: undefined, big: 12n, re: /a+/gi, odd: 'x\\\\ud800y', cyclic }, 'mixed');
      plain.put('gone', 'removed');
      plain.put('v', [1, 'two']);
      plain.delete('removed');
      const first = await done(tx);
      // Aborted by the page after its writes (its error stays null): none
      // of them stays, here or on disk.
      tx = db.transaction(['items', 'plain'], 'readwrite');
      tx.objectStore('plain').put('no', 'aborted');
      tx.objectStore('items').delete(10);
      tx.objectStore('plain').clear();
      await req(tx.objectStore('plain').count());
      tx.abort();
      const second = await done(tx);
      // A unique index refuses a record: the request fails, the
      // transaction aborts, nothing of it stays.
      tx = db.transaction('items', 'readwrite');
      tx.objectStore('items').put({ name: 'fig', tags: [] });
      tx.objectStore('items').put({ name: 'apple', tags: [] });
      const third = await done(tx);
      db.close();
      return [first, second, third].join(' ');
    })()\`);
    const other = await open('app://other/x');
    await run(other, ${JSON.stringify(HELPERS)});
    out.otherOrigin = await run(other, "(async () => { const db = await openDb('shop'); const names = [...db.objectStoreNames]; db.close(); return JSON.stringify([db.version, names]); })()");
    const file = await open('file://' + dir + '/a.html');
    await run(file, ${JSON.stringify(HELPERS)});
    await run(file, "(async () => { const db = await openDb('f', 3, (db) => db.createObjectStore('s')); const tx = db.transaction('s', 'readwrite'); tx.objectStore('s').put(1, 'k'); await done(tx); db.close(); return 0; })()");
    return out;
  `, { folder });
  assert.deepStrictEqual(first, {
    written: 'complete abort:null abort:ConstraintError',
    otherOrigin: '[1,[]]',
  });
  const files = [];
  const walk = (d) => fs.readdirSync(d, { withFileTypes: true }).forEach((e) =>
    (e.isDirectory() ? walk(path.join(d, e.name)) : files.push(path.join(d, e.name))));
  walk(folder);
  const stored = files.filter((f) => path.basename(f) === T.kIndexedDBFileName);
  assert.strictEqual(stored.length, 1, files.join('\n'));
  assert.strictEqual(fs.statSync(stored[0]).mode & 0o777, 0o600);

  const { result: second } = await runPages(pages, `
    const app = await open('app://host/one');
    await run(app, ${JSON.stringify(HELPERS)});
    const file = await open('file://' + dir + '/a.html');
    await run(file, ${JSON.stringify(HELPERS)});
    return {
      app: JSON.parse(await run(app, \`(async () => {
        const db = await openDb('shop');
        const tx = db.transaction(['items', 'plain'], 'readwrite');
        const items = tx.objectStore('items');
        const out = { version: db.version, stores: [...db.objectStoreNames],
          indexes: [...items.indexNames], keyPath: items.keyPath, auto: items.autoIncrement };
        out.byName = (await req(items.index('by_name').get('kiwi'))).id;
        out.green = (await req(items.index('by_tag').getAll('green'))).map((r) => r.name);
        // The key generator goes on from the highest key it gave or saw.
        out.nextKey = await req(items.add({ name: 'plum', tags: [] }));
        const walked = [];
        await new Promise((resolve) => {
          items.openCursor(IDBKeyRange.lowerBound(2), 'prev').onsuccess = (e) => {
            const c = e.target.result;
            if (!c) return resolve();
            walked.push(c.key + ':' + c.value.name);
            c.continue();
          };
        });
        out.walked = walked;
        const m = await req(tx.objectStore('plain').get('mixed'));
        out.mixed = [m.when instanceof Date && m.when.getTime(), m.map.get(1), [...m.set], [...new Uint8Array(m.bytes)],
          m.view instanceof Int16Array && [...m.view], Object.is(m.neg, -0), Number.isNaN(m.nan), 'undef' in m && m.undef,
          m.big === 12n, m.re instanceof RegExp && m.re.flags, m.odd === 'x\\\\ud800y', m.cyclic.self === m.cyclic];
        out.plainKeys = await req(tx.objectStore('plain').getAllKeys());
        out.count = await req(items.count());
        await done(tx);
        db.close();
        return JSON.stringify(out);
      })()\`)),
      file: await run(file, "(async () => { const db = await openDb('f'); const v = await req(db.transaction('s').objectStore('s').get('k')); db.close(); return db.version + ':' + v; })()"),
    };
  `, { folder });
  assert.deepStrictEqual(second, {
    app: {
      version: 1, stores: ['items', 'plain'], indexes: ['by_name', 'by_tag'], keyPath: 'id', auto: true,
      byName: 2, green: ['kiwi', 'leek'], nextKey: 11, walked: ['11:plum', '10:leek', '2:kiwi'],
      mixed: [5, 'x', ['s'], [0, 255, 7], [-2, 3], true, true, null, true, 'gi', true, true],
      plainKeys: ['mixed', [1, 'two']], count: 4,
    },
    file: '3:1',
  });
});

test('version changes: upgradeneeded with the old version, versionchange on open connections, blocked while one stays open, VersionError below; a failed upgrade keeps the old database', async () => {
  const { result: r } = await runPages({ 'host/v': '<title>v</title>' }, `
    const page = await open('app://host/v');
    await run(page, ${JSON.stringify(HELPERS)});
    return JSON.parse(await run(page, \`(async () => {
      const out = {};
      const seen = [];
      const v1 = await openDb('v', 1, (db, e) => { seen.push([e.oldVersion, e.newVersion]); db.createObjectStore('a'); });
      const tx = v1.transaction('a', 'readwrite'); tx.objectStore('a').put('kept', 1); await done(tx);
      // A connection that does not close on versionchange blocks the upgrade.
      let heard = null;
      v1.onversionchange = (e) => { heard = [e.oldVersion, e.newVersion]; };
      const pending = openDb('v', 2, (db, e) => { seen.push([e.oldVersion, e.newVersion]); db.createObjectStore('b'); });
      await new Promise((resolve) => setTimeout(resolve, 100));
      out.heard = heard;
      out.blocked = globalThis.blocked;
      v1.close();
      const v2 = await pending;
      out.stores = [...v2.objectStoreNames];
      out.seen = seen;
      v2.close();
      try { await openDb('v', 1); } catch (e) { out.lower = e.name; }
      // An upgrade that throws aborts: version and stores stay as they were.
      try {
        await openDb('v', 3, (db) => { db.createObjectStore('c'); db.deleteObjectStore('a'); throw new Error('no'); });
      } catch (e) { out.failed = e.name; }
      const again = await openDb('v');
      out.after = [again.version, [...again.objectStoreNames], await req(again.transaction('a').objectStore('a').get(1))];
      again.close();
      out.deleted = await new Promise((resolve) => {
        const r = indexedDB.deleteDatabase('v');
        r.onsuccess = (e) => resolve(e.oldVersion);
      });
      const fresh = await openDb('v');
      out.fresh = [fresh.version, fresh.objectStoreNames.length];
      fresh.close();
      return JSON.stringify(out);
    })()\`));
  `);
  assert.deepStrictEqual(r, {
    heard: [1, 2], blocked: [1, 2], stores: ['a', 'b'], seen: [[0, 1], [1, 2]],
    lower: 'VersionError', failed: 'AbortError', after: [2, ['a', 'b'], 'kept'], deleted: 2, fresh: [1, 0],
  });
});

test('the session clears IndexedDB by origin and kind; an in-memory session keeps its databases in memory only', async () => {
  const folder = tempDir();
  const pages = { 'host/p': '<title>p</title>', 'keep/k': '<title>k</title>' };
  const write = (name) => `(async () => { const db = await openDb('${name}', 1, (db) => db.createObjectStore('s')); ` +
    `const tx = db.transaction('s', 'readwrite'); tx.objectStore('s').put('v', 'k'); await done(tx); db.close(); return 0; })()`;
  const read = (name) => `(async () => { const db = await openDb('${name}'); const v = db.objectStoreNames.length ? ` +
    `await req(db.transaction('s').objectStore('s').get('k')) : null; db.close(); return JSON.stringify([db.version, v ?? null]); })()`;
  const { result: r } = await runPages(pages, `${SESSION}
    const p = await open('app://host/p');
    const k = await open('app://keep/k');
    for (const page of [p, k]) await run(page, ${JSON.stringify(HELPERS)});
    await run(p, ${JSON.stringify(write('d'))});
    await run(k, ${JSON.stringify(write('d'))});
    const out = {};
    await ses[T.kClearStorageDataMethod]({ [T.kStorageOriginOption]: 'app://host', [T.kStorageKindsOption]: ['localstorage'] });
    out.otherKind = await run(p, ${JSON.stringify(read('d'))});
    await ses[T.kClearStorageDataMethod]({ [T.kStorageOriginOption]: 'app://host', [T.kStorageKindsOption]: ['indexdb'] });
    out.origin = await run(p, ${JSON.stringify(read('d'))});
    out.kept = await run(k, ${JSON.stringify(read('d'))});
    await ses[T.kClearDataMethod]({ [T.kDataTypesOption]: ['indexedDB'] });
    out.all = await run(k, ${JSON.stringify(read('d'))});
    return out;
  `, { folder });
  assert.deepStrictEqual(r, { otherKind: '[1,"v"]', origin: '[1,null]', kept: '[1,"v"]', all: '[1,null]' });

  const memory = (first) => `
    const page = await open('file://' + dir + '/m.html', { [T.kPagePartitionOption]: 'memory' });
    await run(page, ${JSON.stringify(HELPERS)});
    ${first ? `await run(page, ${JSON.stringify(write('m'))});` : ''}
    return await run(page, ${JSON.stringify(read('m'))});
  `;
  const mem = { 'file:m.html': '<title>m</title>' };
  assert.strictEqual((await runPages(mem, memory(true), { folder })).result, '[1,"v"]');
  assert.strictEqual((await runPages(mem, memory(false), { folder })).result, '[1,null]');
});

test('Dexie and localForage keep their data across a restart', async () => {
  const folder = tempDir();
  fs.copyFileSync(path.join(modules, 'dexie', 'dist', 'dexie.js'), path.join(folder, 'dexie.js'));
  fs.copyFileSync(path.join(modules, 'localforage', 'dist', 'localforage.js'), path.join(folder, 'localforage.js'));
  const pages = { 'file:lib.html': '<title>lib</title><script src="dexie.js"></script><script src="localforage.js"></script>' };
  const scenario = (first) => `
    const page = await open('file://' + dir + '/lib.html');
    return JSON.parse(await run(page, \`(async () => {
      const db = new Dexie('friends');
      db.version(1).stores({ friends: '++id, name, age' });
      ${first ? `await db.friends.bulkAdd([{ name: 'Ann', age: 31 }, { name: 'Bo', age: 17 }, { name: 'Cy', age: 45 }]);
      await db.transaction('rw', db.friends, async () => { await db.friends.add({ name: 'Dee', age: 50 }); throw new Error('undo'); }).catch(() => {});
      await localforage.setItem('settings', { theme: 'dark', list: [1, 2] });
      await localforage.setItem('n', 7);` : ''}
      const adults = (await db.friends.where('age').above(18).sortBy('name')).map((f) => f.name);
      const out = { adults, count: await db.friends.count(), driver: localforage.driver(),
        settings: await localforage.getItem('settings'), keys: (await localforage.keys()).sort() };
      db.close();
      return JSON.stringify(out);
    })()\`));
  `;
  const expected = { adults: ['Ann', 'Cy'], count: 3, driver: 'asyncStorage',
    settings: { theme: 'dark', list: [1, 2] }, keys: ['n', 'settings'] };
  assert.deepStrictEqual((await runPages(pages, scenario(true), { folder })).result, expected);
  assert.deepStrictEqual((await runPages(pages, scenario(false), { folder })).result, expected);
});

test('a renderer that asks for another origin\'s database dies for it; opaque origins have none', async () => {
  const { result: r, stderr } = await runPages({
    'host/ok': '<title>ok</title>',
    'host/attack': `<title>attack</title><script>globalThis.${T.kTestIpcGlobal}.${T.kTestIpcIndexedDBOf}('app://victim', 'secret');</script>`,
    'victim/v': '<title>v</title>',
  }, `
    const victim = await open('app://victim/v');
    await run(victim, ${JSON.stringify(HELPERS)});
    await run(victim, "(async () => { const db = await openDb('secret', 1, (db) => db.createObjectStore('s')); const tx = db.transaction('s', 'readwrite'); tx.objectStore('s').put('s', 1); await done(tx); db.close(); return 0; })()");
    const out = {};
    const ok = await open('app://host/ok');
    out.own = await run(ok, "globalThis.${T.kTestIpcGlobal}.${T.kTestIpcIndexedDBOf}('app://host', 'secret')");
    const opaque = await open('data:text/html,<title>d</title>');
    out.opaque = await run(opaque, "(() => { try { indexedDB.open('x'); return 'opened'; } catch (e) { return e.name; } })()");
    const page = hooks[T.kPageCreateHook]({ [T.kPageTestIpcOption]: true });
    const events = await hooks[T.kPageLoadHook](page, 'app://host/attack', T.kPageRenderProcessGoneEvent);
    out.gone = events.some((e) => e[0] === T.kPageRenderProcessGoneEvent);
    await run(victim, ${JSON.stringify(HELPERS)});
    out.victimKept = await run(victim, "(async () => { const db = await openDb('secret'); const v = await req(db.transaction('s').objectStore('s').get(1)); db.close(); return v; })()");
    return out;
  `, { env: { [T.kEnableLoggingEnvVar]: '1' } });
  assert.deepStrictEqual(r, { own: 0, opaque: 'SecurityError', gone: true, victimKept: 's' });
  const kills = stderr.split('\n').filter((l) => l.includes(T.kBadMessageLogPrefix));
  assert.ok(kills.some((l) => l.endsWith(T.kBadMessageReasonNames[11])), stderr);
});

test('a database is shared live by the pages of a session in any renderer: commits reach later transactions, version changes reach every connection, blocked waits for one left open, a dead renderer counts as closed', async () => {
  const { result: r } = await runPages({
    'host/a': '<title>a</title>', 'host/b': '<title>b</title>', 'host/c': '<title>c</title>',
    'host/d': '<title>d</title>',
  }, `
    const pages = {};
    for (const name of ['a', 'b', 'c', 'd']) {
      pages[name] = await open('app://host/' + name);
      await run(pages[name], ${JSON.stringify(HELPERS)});
    }
    const out = {};
    out.renderers = new Set(Object.values(pages).map((p) => hooks[T.kPageRendererPidHook](p))).size;
    const keep = "globalThis.heard = []; db.onversionchange = (e) => heard.push([e.oldVersion, e.newVersion]); 0";
    await run(pages.a, "(async () => { globalThis.db = await openDb('live', 1, (db) => { " +
      "const s = db.createObjectStore('s', { keyPath: 'id' }); s.createIndex('by_tag', 'tag'); }); " +
      "const tx = db.transaction('s', 'readwrite'); tx.objectStore('s').put({ id: 1, tag: 'x' }); " +
      "tx.objectStore('s').put({ id: 2, tag: 'x' }); await done(tx); return 0; })()");
    await run(pages.b, "(async () => { globalThis.db = await openDb('live'); return 0; })()");
    const read = "(async () => { const s = db.transaction('s').objectStore('s'); " +
      "return JSON.stringify([await req(s.getAll()), await req(s.index('by_tag').getAllKeys('y'))]); })()";
    out.bFirst = JSON.parse(await run(pages.b, read));
    // Both connections stay open: each sees what the other commits next.
    out.aWrote = await run(pages.a, "(async () => { const tx = db.transaction('s', 'readwrite'); const s = tx.objectStore('s'); " +
      "s.put({ id: 1, tag: 'y' }); s.delete(2); s.add({ id: 3, tag: 'y' }); return done(tx); })()");
    out.bSaw = JSON.parse(await run(pages.b, read));
    out.bWrote = await run(pages.b, "(async () => { const tx = db.transaction('s', 'readwrite'); const s = tx.objectStore('s'); " +
      "s.clear(); s.put({ id: 9, tag: 'y' }); return done(tx); })()");
    out.aSaw = JSON.parse(await run(pages.a, read));

    // c upgrades: a stays open (blocked), b closes when told.
    await run(pages.a, keep);
    await run(pages.b, "globalThis.heard = []; db.onversionchange = (e) => { heard.push([e.oldVersion, e.newVersion]); db.close(); }; 0");
    await run(pages.c, "globalThis.upgraded = null; openDb('live', 2, (db, e) => { db.createObjectStore('t'); }).then((db) => { " +
      "globalThis.db = db; upgraded = [db.version, [...db.objectStoreNames]]; }); 0");
    out.blocked = JSON.parse(await until(pages.c, "globalThis.blocked && JSON.stringify(blocked)"));
    out.heard = [JSON.parse(await run(pages.a, "JSON.stringify(heard)")), JSON.parse(await run(pages.b, "JSON.stringify(heard)"))];
    out.waiting = await run(pages.c, "upgraded === null");
    await run(pages.a, "db.close(); 0");
    out.upgraded = JSON.parse(await until(pages.c, "upgraded && JSON.stringify(upgraded)"));
    out.kept = await run(pages.c, "(async () => (await req(db.transaction('s').objectStore('s').get(9))).tag)()");

    // When every other connection closes on being told, no blocked.
    await run(pages.c, "db.onversionchange = () => db.close(); 0");
    await run(pages.d, "(async () => { globalThis.blocked = null; globalThis.db = await openDb('live', 3); return 0; })()");
    out.noBlocked = await run(pages.d, "blocked");
    // A connection whose renderer dies counts as closed.
    await run(pages.d, keep);
    await run(pages.a, "globalThis.blocked = null; globalThis.upgraded = null; openDb('live', 4).then((db) => { upgraded = db.version; db.close(); }); 0");
    await until(pages.a, "blocked !== null");
    out.killed = hooks[T.kPageKillRendererHook](pages.d);
    out.afterKill = await until(pages.a, "upgraded");
    out.databases = JSON.parse(await run(pages.b, "(async () => { const db = await openDb('other', 5); db.close(); " +
      "return JSON.stringify((await indexedDB.databases()).sort((x, y) => (x.name < y.name ? -1 : 1))); })()"));
    out.fromA = JSON.parse(await run(pages.a, "(async () => JSON.stringify((await indexedDB.databases()).map((d) => d.name).sort()))()"));
    // An upgrade that throws while another renderer's connection closed
    // for it: aborted, the database as it was.
    await run(pages.a, "(async () => { globalThis.db = await openDb('live'); db.onversionchange = () => db.close(); return 0; })()");
    out.failed = await run(pages.b, "(async () => { try { await openDb('live', 9, () => { throw new Error('no'); }); } catch (e) { " +
      "const db = await openDb('live'); const v = db.version; db.close(); return e.name + ':' + v; } })()");
    return out;
  `, { until: true });
  assert.deepStrictEqual(r, {
    renderers: 4,
    bFirst: [[{ id: 1, tag: 'x' }, { id: 2, tag: 'x' }], []],
    aWrote: 'complete',
    bSaw: [[{ id: 1, tag: 'y' }, { id: 3, tag: 'y' }], [1, 3]],
    bWrote: 'complete',
    aSaw: [[{ id: 9, tag: 'y' }], [9]],
    blocked: [1, 2],
    heard: [[[1, 2]], [[1, 2]]],
    waiting: true,
    upgraded: [2, ['s', 't']],
    kept: 'y',
    noBlocked: null,
    killed: true,
    afterKill: 4,
    databases: [{ name: 'live', version: 4 }, { name: 'other', version: 5 }],
    fromA: ['live', 'other'],
    failed: 'AbortError:4',
  });
});

test('a renderer that reports a connection it does not hold, or tells another connection of a version change without its turn, dies for it', async () => {
  const attack = (code) => `<title>attack</title><script>${code}</script>`;
  const { result: r, stderr } = await runPages({
    'host/v': '<title>v</title>',
    'host/close': attack(`globalThis.${T.kTestIpcGlobal}.${T.kTestIpcIndexedDBCloseOf}(globalThis.target || 1);`),
    'host/change': attack(`globalThis.${T.kTestIpcGlobal}.${T.kTestIpcIndexedDBVersionChangeOf}('app://host', 'held', 1);`),
  }, `
    const victim = await open('app://host/v');
    await run(victim, ${JSON.stringify(HELPERS)});
    await run(victim, "(async () => { globalThis.db = await openDb('held', 1, (db) => db.createObjectStore('s')); " +
      "globalThis.heard = 0; db.onversionchange = () => heard++; return 0; })()");
    const out = { gone: [] };
    for (const path of ['close', 'change']) {
      const page = hooks[T.kPageCreateHook]({ [T.kPageTestIpcOption]: true });
      const events = await hooks[T.kPageLoadHook](page, 'app://host/' + path, T.kPageRenderProcessGoneEvent);
      out.gone.push(events.some((e) => e[0] === T.kPageRenderProcessGoneEvent));
    }
    // The victim's connection is as it was: still open (an upgrade
    // elsewhere is blocked by it), never told of a version change.
    out.heard = await run(victim, "heard");
    const other = await open('app://host/v');
    await run(other, ${JSON.stringify(HELPERS)});
    await run(other, "globalThis.blocked = null; openDb('held', 2); 0");
    out.blocked = JSON.parse(await until(other, "blocked && JSON.stringify(blocked)"));
    out.told = await run(victim, "heard");
    return out;
  `, { env: { [T.kEnableLoggingEnvVar]: '1' }, until: true });
  assert.deepStrictEqual(r, { gone: [true, true], heard: 0, blocked: [1, 2], told: 1 });
  const kills = stderr.split('\n').filter((l) => l.includes(T.kBadMessageLogPrefix));
  assert.strictEqual(kills.filter((l) => l.endsWith(T.kBadMessageReasonNames[15])).length, 2, stderr);
});

test('readwrite transactions of pages in different renderers take turns: concurrent increments lose none', async () => {
  const { result: r } = await runPages({ 'host/a': '<title>a</title>', 'host/b': '<title>b</title>' }, `
    const pages = [await open('app://host/a'), await open('app://host/b')];
    for (const page of pages) await run(page, ${JSON.stringify(HELPERS)});
    await run(pages[0], "(async () => { const db = await openDb('count', 1, (db) => db.createObjectStore('n')); " +
      "const tx = db.transaction('n', 'readwrite'); tx.objectStore('n').put(0, 'n'); await done(tx); db.close(); return 0; })()");
    // Each page reads the counter and writes it one higher, 25 times, both at once.
    const bump = "(async () => { const db = await openDb('count'); const results = []; for (let i = 0; i < 25; i++) { " +
      "const tx = db.transaction('n', 'readwrite'); const s = tx.objectStore('n'); " +
      "s.get('n').onsuccess = (e) => { s.put(e.target.result + 1, 'n'); }; results.push(done(tx)); " +
      "await new Promise((resolve) => setTimeout(resolve, 1)); } " +
      "const all = await Promise.all(results); db.close(); return all.every((x) => x === 'complete'); })()";
    const finished = await Promise.all(pages.map((page) => run(page, bump)));
    const total = await run(pages[1], "(async () => { const db = await openDb('count'); " +
      "const v = await req(db.transaction('n').objectStore('n').get('n')); db.close(); return v; })()");
    return { finished, total };
  `);
  assert.deepStrictEqual(r, { finished: [true, true], total: 50 });
});

test('a dedicated worker has the IndexedDB of its page\'s origin, shared live with the session\'s pages; its connections close when it ends', async () => {
  const worker = `
    let db = null;
    const done = (tx) => new Promise((resolve) => { tx.oncomplete = () => resolve('complete'); tx.onabort = () => resolve('abort'); });
    onmessage = async (e) => {
      if (e.data === 'write') {
        db = await new Promise((resolve, reject) => {
          const r = indexedDB.open('wdb');
          r.onsuccess = () => resolve(r.result); r.onerror = () => reject(r.error);
        });
        db.onversionchange = (ev) => postMessage(['versionchange', ev.oldVersion, ev.newVersion]);
        const tx = db.transaction('s', 'readwrite');
        tx.objectStore('s').put({ at: new Date(7), bytes: new Uint8Array([1, 2]) }, 'k');
        postMessage(['write', await done(tx), db.version, self.IDBKeyRange === IDBKeyRange]);
      } else if (e.data === 'read') {
        const r = db.transaction('s').objectStore('s').get('k2');
        r.onsuccess = () => postMessage(['read', r.result]);
      } else if (e.data === 'list') {
        postMessage(['list', (await indexedDB.databases()).map((d) => d.name + ':' + d.version)]);
      } else if (e.data === 'bad') {
        try { indexedDB.open('x', 0); } catch (err) { postMessage(['bad', err.name]); }
      }
    };`;
  const { result: r } = await runPages({
    'host/p': '<title>p</title>', 'host/q': '<title>q</title>', 'host/w.js': worker,
  }, `
    const p = await open('app://host/p');
    const q = await open('app://host/q');
    for (const page of [p, q]) await run(page, ${JSON.stringify(HELPERS)});
    const out = {};
    await run(p, "(async () => { globalThis.db = await openDb('wdb', 1, (db) => db.createObjectStore('s')); " +
      "globalThis.heard = []; globalThis.worker = new Worker('w.js'); " +
      "globalThis.ask = (what) => new Promise((resolve) => { const on = (e) => { if (e.data[0] === what) { worker.removeEventListener('message', on); resolve(e.data); } }; worker.addEventListener('message', on); worker.postMessage(what); setTimeout(() => resolve(['no answer', what]), 5000); }); " +
      "worker.addEventListener('message', (e) => { if (e.data[0] === 'versionchange') heard.push(e.data); }); return 0; })()");
    out.written = JSON.parse(await run(p, "(async () => JSON.stringify(await ask('write')))()"));
    out.pageSaw = JSON.parse(await run(p, "(async () => { const v = await req(db.transaction('s').objectStore('s').get('k')); " +
      "const tx = db.transaction('s', 'readwrite'); tx.objectStore('s').put('from the page', 'k2'); await done(tx); " +
      "return JSON.stringify([v.at.getTime(), [...v.bytes]]); })()"));
    out.workerSaw = JSON.parse(await run(p, "(async () => JSON.stringify(await ask('read')))()"));
    out.otherPageSaw = await run(q, "(async () => { const db = await openDb('wdb'); const v = await req(db.transaction('s').objectStore('s').get('k')); db.close(); return v.at.getTime(); })()");
    out.list = JSON.parse(await run(p, "(async () => JSON.stringify(await ask('list')))()"));
    out.bad = JSON.parse(await run(p, "(async () => JSON.stringify(await ask('bad')))()"));
    // Another page's upgrade: the worker's connection hears it and stays
    // open (blocked), until the worker is terminated.
    await run(p, "db.close(); 0");
    await run(q, "globalThis.blocked = null; globalThis.upgraded = null; openDb('wdb', 2).then((db) => { upgraded = db.version; db.close(); }); 0");
    out.blocked = await until(q, "blocked && JSON.stringify(blocked)");
    out.heard = JSON.parse(await run(p, "JSON.stringify(heard)"));
    await run(p, "worker.terminate(); 0");
    out.upgraded = await until(q, "upgraded");
    return out;
  `, { until: true });
  assert.deepStrictEqual(r, {
    written: ['write', 'complete', 1, true],
    pageSaw: [7, [1, 2]],
    workerSaw: ['read', 'from the page'],
    otherPageSaw: 7,
    list: ['list', ['wdb:1']],
    bad: ['bad', 'TypeError'],
    blocked: '[1,2]',
    heard: [['versionchange', 1, 2]],
    upgraded: 2,
  });
});

test('records are found by key after deletes, revivals and a rebuild of the store, by unique and shared index keys; reads are copies; listeners run in order and a throwing one aborts', async () => {
  const pages = { 'file:a.html': '<title>a</title>' };
  const { result } = await runPages(pages, `
    const page = await open('file://' + dir + '/a.html');
    await run(page, ${JSON.stringify(HELPERS)});
    return JSON.parse(await run(page, \`(async () => {
      const db = await openDb('keys', 1, (db) => {
        const s = db.createObjectStore('s');
        s.createIndex('by_tag', 'tag', { unique: true });
        s.createIndex('by_kind', 'kind');
      });
      const keys = [3, -1.5, 'a', '', new Date(7), [1, 'b'], [], new Uint8Array([1, 2]).buffer];
      let tx = db.transaction('s', 'readwrite');
      let s = tx.objectStore('s');
      keys.forEach((k, i) => s.put({ i, tag: 't' + i, kind: i % 2 }, k));
      const found = await Promise.all(keys.map((k) => req(s.get(k)).then((v) => v.i)));
      const none = (v) => (v === undefined ? 'none' : v);
      // Deleted, then written again in the same transaction and after it.
      s.delete(3);
      const gone = none(await req(s.get(3)));
      s.put({ i: 'again', tag: 'x', kind: 9 }, 3);
      const revived = (await req(s.get(3))).i;
      const missing = await Promise.all([4, 'b', [1, 'c']].map((k) => req(s.get(k)).then(none)));
      let badKey;
      try { s.get({}); } catch (e) { badKey = e.name; }
      await done(tx);
      // Most records deleted: the store's tree is rebuilt without them.
      tx = db.transaction('s', 'readwrite');
      s = tx.objectStore('s');
      for (let i = 0; i < 60; i++) s.put({ i, tag: 'n' + i, kind: 2 }, 100 + i);
      for (let i = 0; i < 55; i++) s.delete(100 + i);
      const afterRebuild = await Promise.all([99, 100, 154, 155, 159, 160].map((k) => req(s.get(k)).then((v) => none(v && v.i))));
      await done(tx);
      tx = db.transaction('s', 'readonly');
      s = tx.objectStore('s');
      const byTag = [(await req(s.index('by_tag').get('t2'))).i, (await req(s.index('by_tag').get('x'))).i,
        none(await req(s.index('by_tag').get('t0')))];
      // The lowest primary key of the records sharing an index key.
      const byKind = (await req(s.index('by_kind').get(1))).i;
      const copy = await req(s.get('a'));
      copy.i = 'changed';
      const reread = (await req(s.get('a'))).i;
      // Listeners in the order added, the handler property after them; one
      // added while the event is dispatched waits for the next event.
      const order = [];
      const r = s.get('a');
      r.addEventListener('success', () => { order.push('first'); r.addEventListener('success', () => order.push('late')); });
      r.addEventListener('success', { handleEvent: () => order.push('object') });
      r.onsuccess = () => order.push('property');
      await done(tx);
      // A listener that throws aborts its transaction; the others still run.
      tx = db.transaction('s', 'readwrite');
      const w = tx.objectStore('s').put({ i: 'never', tag: 'y', kind: 0 }, 'thrown');
      w.addEventListener('success', () => { order.push('throws'); throw new Error('listener'); });
      w.onsuccess = () => order.push('after the throw');
      const ended = await done(tx);
      const kept = none(await req(db.transaction('s').objectStore('s').get('thrown')));
      db.close();
      return JSON.stringify({ found, gone, revived, missing, badKey, afterRebuild, byTag, byKind, reread, order, ended, kept });
    })()\`));
  `);
  assert.deepStrictEqual(result, {
    found: [0, 1, 2, 3, 4, 5, 6, 7], gone: 'none', revived: 'again', missing: ['none', 'none', 'none'], badKey: 'DataError',
    afterRebuild: ['none', 'none', 'none', 55, 59, 'none'], byTag: [2, 'again', 'none'], byKind: 1, reread: 2,
    order: ['first', 'object', 'property', 'throws', 'after the throw'], ended: 'abort:AbortError', kept: 'none',
  });
});
