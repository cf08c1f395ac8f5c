'use strict';
// File-system access as a session answers it: the block list (through
// links and ".."), the session's restricted-entry event and its answers,
// grants by how a path reached the page, grant requests and their
// outcomes, remembered picker folders. The driver asks what a page's
// picker would ask.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { tempDir } = require('./harness');
const { runScenario } = require('./page_ipc_scenario');
const T = require('./fixed_texts');

// A home folder with keys, documents, a link from the documents into the
// keys, another program's data and a keyring.
function makeHome() {
  const folder = tempDir();
  const home = path.join(folder, 'home');
  const files = {
    '.ssh/id_rsa': 'key',
    'docs/notes.txt': 'notes',
    '.local/share/notes.txt': 'n',
    '.local/share/app/state': 's',
    '.local/share/keyrings/login.keyring': 'k',
    '.config/settings.txt': 'c',
  };
  for (const [name, body] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(home, name)), { recursive: true });
    fs.writeFileSync(path.join(home, name), body);
  }
  fs.symlinkSync('../.ssh', path.join(home, 'docs/keys'));
  fs.symlinkSync(path.join(home, 'nowhere'), path.join(home, 'docs/dangling'));
  const env = {
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
  };
  return { folder, home, env };
}

const run = ({ folder, home, env }, scenario, switches = []) => runScenario('', `
  const home = ${JSON.stringify(home)};
  const { session } = require('brivanel');
  const ses = session.defaultSession;
  await load();
  const frame = object()[T.kWebPageMainFrameProperty];
  const ids = { [T.kFsAccessProcessIdKey]: frame[T.kFrameProcessIdProperty],
                [T.kFsAccessRoutingIdKey]: frame[T.kFrameRoutingIdProperty] };
  const origin = frame[T.kFrameOriginProperty];
  const confirm = (p, kind = 0, action = 0, pathKind = 0, at = ids) =>
    hooks[T.kFsAccessConfirmEntryHook]('', origin, pathKind, p, kind, action, at);
  ${scenario}
`, { env, switches, folder });

test('block list: the three kinds, the nearer row, links and ".." resolved first', async () => {
  const h = makeHome();
  const { home } = h;
  // [path, handle kind (0 file, 1 directory), blocked]
  const table = [
    ['.ssh/id_rsa', 0, true],
    ['.ssh', 1, true],
    // The home folder itself (its row names the entry only), its parents,
    // and anything that holds a row; what lies below it is free.
    ['', 1, true],
    ['/', 1, true],
    ['docs', 1, false],
    ['docs/notes.txt', 0, false],
    ['docs/new-file.txt', 0, false],
    // Through a link, "..", a missing name, a dangling link.
    ['docs/keys/id_rsa', 0, true],
    ['docs/keys', 1, true],
    ['docs/../.ssh/new.pub', 0, true],
    ['docs/missing/../../.ssh', 1, true],
    ['docs/dangling', 0, true],
    // Another program's data: single files, no folders; its keyring is a
    // nearer row and closed whole.
    ['.local/share/notes.txt', 0, false],
    ['.local/share/app', 1, true],
    ['.local/share/keyrings/login.keyring', 0, true],
    // The folder that holds the session's own: closed whole.
    ['.config/settings.txt', 0, true],
    ['/etc/hostname', 0, true],
    ['/proc/self/environ', 0, true],
    ['/usr/share', 1, true],
    ['/usr/share/dict-or-anything.txt', 0, false],
  ];
  const { result } = await run(h, `
    const rows = ${JSON.stringify(table)};
    const results = [];
    // User action "none": the block list alone answers, nobody is asked.
    for (const [p, kind] of rows) {
      const full = p.startsWith('/') ? p : (p ? home + '/' + p : home);
      results.push(await confirm(full, kind, 4));
    }
    const relative = await confirm('docs/notes.txt', 0, 4);
    const external = await confirm('/etc/passwd', 0, 4, 1);
    const pending = hooks[T.kFsAccessPendingChecksHook]('');
    // One left waiting on the application as the runtime quits: the quit
    // is orderly all the same.
    let asked = false;
    ses.on(T.kFileSystemAccessRestrictedEvent, () => { asked = true; });
    confirm(home + '/.ssh', 1, 0);
    while (!asked) await new Promise((r) => setTimeout(r, 10));
    return { results, relative, external, pending };
  `);
  const expected = table.map(([, , blocked]) => (blocked ? 2 : 0));
  const got = result.results;
  table.forEach(([p], i) => assert.strictEqual(got[i], expected[i], p));
  // A path that cannot be resolved is blocked; one of another kind is not
  // checked.
  assert.strictEqual(result.relative, 2);
  assert.strictEqual(result.external, 0);
  assert.strictEqual(result.pending, 0);
});

test('the restricted-entry event: details, answers, two checks at once, no listener, collected, frame gone', async () => {
  const h = makeHome();
  const { home } = h;
  const { result } = await run(h, `
    const key = home + '/.ssh/id_rsa';
    const until = async (check) => {
      const end = Date.now() + 30000;
      while (!check()) {
        if (Date.now() > end) throw new Error('timed out');
        await new Promise((r) => setTimeout(r, 10));
      }
    };
    const seen = [];
    let answer;
    const listener = (event, details, respond) => {
      seen.push(details);
      if (answer !== undefined) respond(...answer);
    };
    ses.on(T.kFileSystemAccessRestrictedEvent, listener);
    const answers = [];
    for (const a of [['allow'], ['tryAgain'], ['deny'], ['Allow'], [5], [], [null]]) {
      answer = a;
      answers.push(await confirm(key, 0, 0));
    }
    const details = seen[0];
    const notBlocked = await confirm(home + '/docs/notes.txt', 0, 0);
    const asked = seen.length;

    // Two at once, answered in reverse: each by its own function.
    answer = undefined;
    const held = [];
    ses.removeListener(T.kFileSystemAccessRestrictedEvent, listener);
    const hold = (event, details, respond) => held.push({ path: details.path, respond });
    ses.on(T.kFileSystemAccessRestrictedEvent, hold);
    const first = confirm(key, 0, 0);
    const second = confirm(home + '/.ssh', 1, 3);
    await until(() => held.length === 2);
    // The two block checks run on the pool and may end in either order: the
    // events are told apart by their paths (the folder's is the shorter).
    const [folderCheck, fileCheck] = held.slice().sort((a, b) => a.path.length - b.path.length);
    folderCheck.respond('allow');
    fileCheck.respond('tryAgain');
    const both = await Promise.all([first, second]);
    let again;
    try { fileCheck.respond('allow'); } catch (e) { again = e.constructor.name; }

    // The function dropped: collected, the check aborts.
    ses.removeListener(T.kFileSystemAccessRestrictedEvent, hold);
    let calls = 0;
    const drop = () => { calls++; };
    ses.on(T.kFileSystemAccessRestrictedEvent, drop);
    let collected;
    confirm(key, 0, 0).then((r) => { collected = r; });
    await until(() => calls === 1);
    await until(() => { gc(); return collected !== undefined; });
    ses.removeListener(T.kFileSystemAccessRestrictedEvent, drop);

    // No listener at all.
    const unheard = await confirm(key, 0, 0);
    // A session with no script object.
    const noSession = await hooks[T.kFsAccessConfirmEntryHook]('no-session-object', origin, 0, key, 0, 0, ids);
    // A frame that does not exist.
    const noFrame = await confirm(key, 0, 0, 0, { [T.kFsAccessProcessIdKey]: 99999, [T.kFsAccessRoutingIdKey]: 1 });

    // The frame goes while the application holds the answer.
    const kept = [];
    ses.on(T.kFileSystemAccessRestrictedEvent, (event, details, respond) => kept.push(respond));
    const pending = confirm(key, 0, 0);
    await until(() => kept.length === 1);
    hooks[T.kPageDestroyHook](page);
    const gone = await pending;
    kept[0]('allow');
    return { answers, details, notBlocked, asked, both, again, collected, unheard, noSession,
             noFrame, gone, origin, pending: hooks[T.kFsAccessPendingChecksHook]('') };
  `, ['--js-flags=--expose-gc']);
  assert.strictEqual(T.kFileSystemAccessRestrictedEvent.length, 29);
  // "allow" 0, "tryAgain" 1, "deny" 2; a capital, a number, nothing: 2.
  assert.deepStrictEqual(result.answers, [0, 1, 2, 2, 2, 2, 2]);
  assert.deepStrictEqual(result.details, {
    [T.kRestrictedEntryOriginKey]: result.origin.endsWith('/') ? result.origin : result.origin + '/',
    [T.kRestrictedEntryIsDirectoryKey]: false,
    [T.kRestrictedEntryPathKey]: path.join(home, '.ssh/id_rsa'),
  });
  // Nothing restricted: nobody asked.
  assert.strictEqual(result.notBlocked, 0);
  assert.strictEqual(result.asked, 7);
  assert.deepStrictEqual(result.both, [1, 0]);
  assert.strictEqual(result.again, 'TypeError');
  assert.strictEqual(result.collected, 2);
  assert.strictEqual(result.unheard, 2);
  assert.strictEqual(result.noSession, 2);
  assert.strictEqual(result.noFrame, 2);
  assert.strictEqual(result.gone, 2);
  assert.strictEqual(result.pending, 0);
});

test('grants by user action, ancestors, kind changes, moves; requests 1-7 with their details', async () => {
  const h = makeHome();
  const { home } = h;
  const { result } = await run(h, `
    const grant = (p, kind, access, action, from = origin) =>
      hooks[T.kFsAccessGetGrantHook]('', from, home + '/' + p, kind, access, action);
    const info = (id) => hooks[T.kFsAccessGrantInfoHook](id);
    const status = (id) => info(id)[T.kFsAccessStatusKey];
    // [handle kind, access, user action] -> status
    const rules = [];
    for (const access of [0, 1])
      for (const kind of [0, 1])
        for (const action of [0, 1, 2, 3, 4])
          rules.push(status(grant('docs/r' + access + kind + action, kind, access, action)));

    // A granted folder grants what lies below it.
    const parent = grant('docs', 1, 0, 3);
    const below = status(grant('docs/sub/file.txt', 0, 0, 4));
    const writeBelow = status(grant('docs/sub/file.txt', 0, 1, 4));

    // The same path as the other kind: the old grant is denied.
    const asFile = grant('other/both', 0, 0, 0);
    const asDir = grant('other/both', 1, 0, 4);
    const changed = [info(asFile), status(asDir)];

    // Moved: the grant follows.
    const moving = grant('docs/old.txt', 0, 1, 1);
    hooks[T.kFsAccessEntryMovedHook]('', origin, home + '/docs/old.txt', home + '/docs/new.txt');
    const moved = info(moving);

    const request = (id, at = ids, requirement = 1) => hooks[T.kFsAccessRequestGrantHook](id, at, requirement);
    const outcomes = {};
    outcomes.notAsk = await request(grant('docs/granted.txt', 0, 0, 0));
    const asking = grant('other/ask', 1, 0, 4);
    outcomes.noFrame = await request(asking, { [T.kFsAccessProcessIdKey]: 99999, [T.kFsAccessRoutingIdKey]: 5 });
    outcomes.noActivation = await request(asking, ids, 0);
    outcomes.otherOrigin = await request(grant('other/ask', 1, 0, 4, 'https://other.test'));
    // With no driver, the session's permission-request handler answers.
    const heard = [];
    ses.setPermissionRequestHandler((page, kind, answer, details) => {
      heard.push([kind, details[T.kFileAccessRequestPathKey], details[T.kFileAccessRequestAccessKey]]);
      answer(false);
    });
    outcomes.viaHandler = await request(grant('other/handled', 1, 0, 4));
    ses.setPermissionRequestHandler(null);
    // Nobody to ask.
    hooks[T.kFsAccessAnswerPermissionsHook]('');
    outcomes.noManager = await request(asking);
    hooks[T.kFsAccessAnswerPermissionsHook]('', 0);
    await frame.executeJavaScript('1', true);
    outcomes.granted = await request(asking, ids, 0);
    const afterGrant = status(asking);
    hooks[T.kFsAccessAnswerPermissionsHook]('', 1);
    const writing = grant('docs/notes.txt', 0, 1, 0);
    outcomes.denied = await request(writing);
    const afterDeny = status(writing);
    const requests = hooks[T.kFsAccessPermissionRequestsHook]('');
    return { rules, below, writeBelow, changed, moved, outcomes, afterGrant, afterDeny, requests, origin, ids, heard };
  `);
  // read file: open, save, drop grant; read directory: drop only; write:
  // save only (0 granted, 2 ask).
  assert.deepStrictEqual(result.rules, [
    0, 0, 2, 0, 2,
    2, 2, 2, 0, 2,
    2, 0, 2, 2, 2,
    2, 0, 2, 2, 2,
  ]);
  assert.strictEqual(result.below, 0);
  assert.strictEqual(result.writeBelow, 2);
  assert.strictEqual(result.changed[0][T.kFsAccessStatusKey], 1);
  assert.strictEqual(result.changed[0][T.kFsAccessChangesKey], 1);
  assert.strictEqual(result.changed[1], 2);
  assert.strictEqual(result.moved[T.kFsAccessPathKey], path.join(home, 'docs/new.txt'));
  assert.strictEqual(result.moved[T.kFsAccessChangesKey], 1);
  assert.deepStrictEqual(result.outcomes, {
    notAsk: 7, noFrame: 1, noActivation: 2, otherOrigin: 3, viaHandler: 5, noManager: 7, granted: 4, denied: 5,
  });
  assert.deepStrictEqual(result.heard, [['fileSystem', path.join(home, 'other/handled'), T.kFileAccessReadable]]);
  assert.strictEqual(result.afterGrant, 0);
  assert.strictEqual(result.afterDeny, 1);
  const url = result.origin.endsWith('/') ? result.origin : result.origin + '/';
  assert.deepStrictEqual(result.requests, [
    {
      [T.kFsAccessKindKey]: 'fileSystem', [T.kFsAccessUrlKey]: url, [T.kFsAccessUserGestureKey]: false,
      [T.kFsAccessFrameKey]: result.ids,
      [T.kFsAccessDetailsKey]: {
        [T.kFileAccessRequestPathKey]: path.join(home, 'other/ask'),
        [T.kFileAccessRequestIsDirectoryKey]: true,
        [T.kFileAccessRequestAccessKey]: T.kFileAccessReadable,
      },
    },
    {
      [T.kFsAccessKindKey]: 'fileSystem', [T.kFsAccessUrlKey]: url, [T.kFsAccessUserGestureKey]: false,
      [T.kFsAccessFrameKey]: result.ids,
      [T.kFsAccessDetailsKey]: {
        [T.kFileAccessRequestPathKey]: path.join(home, 'docs/notes.txt'),
        [T.kFileAccessRequestIsDirectoryKey]: false,
        [T.kFileAccessRequestAccessKey]: T.kFileAccessWritable,
      },
    },
  ]);
});

test('remembered picker folders: the 33rd id evicts the oldest, the default stays', async () => {
  const h = makeHome();
  const { home } = h;
  const { result } = await run(h, `
    const set = (id, p, kind = 0) => hooks[T.kFsAccessSetLastPickedHook]('', origin, id, p, kind);
    const get = (id) => hooks[T.kFsAccessGetLastPickedHook]('', origin, id);
    set('', home + '/default');
    const pickers = [];
    for (let i = 0; i < 33; i++) {
      pickers.push('id' + String(i).padStart(2, '0'));
      set(pickers[i], home + '/' + pickers[i], i % 2);
      // Each later than the one before.
      await new Promise((r) => setTimeout(r, 2));
    }
    return { first: get(pickers[0]), second: get(pickers[1]), third: get(pickers[2]),
             last: get(pickers[32]), byDefault: get(''),
             other: hooks[T.kFsAccessGetLastPickedHook]('', 'https://other.test', pickers[1]) };
  `);
  const P = T.kFsAccessPathKey;
  const K = T.kFsAccessPathKindKey;
  assert.deepStrictEqual(result.first, { [K]: 0, [P]: '' });
  assert.deepStrictEqual(result.second, { [K]: 1, [P]: path.join(home, 'id01') });
  assert.deepStrictEqual(result.third, { [K]: 0, [P]: path.join(home, 'id02') });
  assert.deepStrictEqual(result.last, { [K]: 0, [P]: path.join(home, 'id32') });
  assert.deepStrictEqual(result.byDefault, { [K]: 0, [P]: path.join(home, 'default') });
  assert.deepStrictEqual(result.other, { [K]: 0, [P]: '' });
});
