'use strict';
// Notifications on the real executable, read back from the toasts the
// platform keeps: the script object's fields and events, each failing
// step's report, the documents the builder makes, events raised on the
// platform's own thread, the icon folder, and the presenter's retry after
// a failed creation.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const { png } = require('./image_files');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const image = path.join(tempDir(), 'icon.png');
fs.writeFileSync(image, png(16, 16, () => [200, 40, 40, 255]));
const scenario = (name, options, switches = []) =>
  run([...switches, fixture('notification_app'), texts, image, name], options);

const E_FAIL = -2147467259;
const failure = (prefix, code = E_FAIL) => `${prefix}${T.kToastFailureSeparator}${code}`;

test('script object: fields, actions, show twice, user close then close, click', async () => {
  const out = reportOf(await scenario('script'));
  assert.strictEqual(out.beforeReady, `Error: ${T.kNotificationBeforeReadyError}`);
  const empty = ['', '', '', false, false, '', '', '', '', [], '', ''];
  assert.deepStrictEqual(out.empty, [empty, empty], 'no options, or a number: all empty');
  const ok = { text: 'OK', type: 'button' };
  assert.deepStrictEqual(out.ctorActions, [], 'a bad second action keeps none');
  assert.match(out.setterError, /^TypeError: /);
  assert.deepStrictEqual(out.afterSetter, [ok], 'a refused value leaves the field');
  assert.strictEqual(out.copy, true);

  assert.deepStrictEqual(out.shownInShow, [[T.kNotificationShowEvent]]);
  assert.strictEqual(out.first.xml,
    '<toast><visual><binding template="ToastText02"><text id="1">Hello</text>' +
    '<text id="2">World</text></binding></visual></toast>');
  assert.strictEqual(out.first.group, T.kToastGroup);
  assert.match(out.first.tag, /^[0-9A-F]{32}$/);
  assert.notStrictEqual(out.twice.secondTag, out.first.tag, 'each show has an id of its own');
  assert.ok(out.first.appId.length > 0);
  assert.deepStrictEqual(out.twice.firstLife, ['shown', 'hidden']);
  assert.deepStrictEqual(out.twice.events, [[T.kNotificationShowEvent]],
    "the first one's dismissal reaches no one");
  assert.deepStrictEqual(out.userClosed, [[T.kNotificationCloseEvent]]);
  assert.deepStrictEqual(out.afterClose, [['shown', 'dismissed', 'removed'], []]);
  assert.deepStrictEqual(out.clicked, [[T.kNotificationClickEvent]]);
  assert.deepStrictEqual(out.afterClick, [['shown'], []], 'close after a click, or without show: nothing');
});

test('failures: each step reports its prefix and code, and nothing is shown', async () => {
  const both = { title: 'T', body: 'B' };
  const cases = [
    ['GetToastNotificationFactory', both, failure(T.kToastFactoryFailure)],
    ['CreateToastNotification', both, failure(T.kToastCreateFailure)],
    ['QueryGroupAndTag', both, failure(T.kToastGroupTagFailure)],
    ['put_Group', both, failure(T.kToastSetGroupFailure)],
    ['put_Tag', both, failure(T.kToastSetTagFailure)],
    ['add_Dismissed', both, failure(T.kToastAttachFailure)],
    ['Show', both, failure(T.kToastShowFailure)],
    ['LoadXml', { toastXml: '<toast/>' }, failure(T.kToastLoadXmlFailure)],
    ['GetTemplateContent', both, failure(T.kToastTwoLineTemplateFailure)],
    ['GetElementsByTagName:text', both, failure(T.kToastTwoTextsFailure)],
    ['GetTemplateContent', { title: 'T' }, failure(T.kToastOneLineTemplateFailure)],
    ['GetElementsByTagName:text', { body: 'B' }, failure(T.kToastOneTextFailure)],
    ['CreateAttribute:scenario', { title: 'T', timeoutType: 'never' }, failure(T.kToastPersistentFailure)],
    ['CreateElement:audio', { title: 'T', silent: true }, failure(T.kToastSilentFailure)],
    ['GetElementsByTagName:image', { title: 'T', icon: true }, failure(T.kToastImageFailure)],
    // The class name's runtime string: the text alone.
    [`WindowsCreateString:Windows.UI.Notifications.ToastNotification`, both, T.kToastClassNameFailure],
  ];
  const env = { NOTIFICATION_CASES: JSON.stringify(cases.map(([fault, options]) => [fault, options])) };
  const out = reportOf(await scenario('failures', { env }));
  cases.forEach(([fault, , message], i) => {
    assert.deepStrictEqual(out.results[i], [fault, [[T.kNotificationFailedEvent, message]], 0], fault);
  });
  assert.strictEqual(out.ownXml,
    '<toast><visual><binding template="ToastGeneric"><text>Own</text></binding></visual></toast>',
    "the application's XML is shown as given: title, body and icon unused");
  assert.deepStrictEqual(out.malformed,
    [[T.kNotificationFailedEvent, failure(T.kToastLoadXmlFailure, -1072897501)]]);
});

test('builder: templates, placeholder, persistence, silence, icons, hostile text', async () => {
  const out = reportOf(await scenario('builder'));
  const one = (text, tail = '') =>
    `<toast${tail.scenario || ''}><visual><binding template="ToastText01"><text id="1">${text}</text>` +
    `</binding></visual>${tail.after || ''}</toast>`;
  assert.strictEqual(out.titleOnly, one('Only'));
  assert.strictEqual(out.bodyOnly, one('Just body'));
  assert.strictEqual(out.empty, one(T.kToastEmptyPlaceholder));
  assert.strictEqual(out.upper, one('T'), '"Never" is not "never"');
  assert.strictEqual(out.never, one('T', {
    scenario: ' scenario="reminder"',
    after: '<actions><action activationType="system" arguments="dismiss" content="Dismiss"/></actions>',
  }));
  // The image source is a PNG the presenter wrote in its own folder.
  const src = (xml) => (xml.match(/<image id="1" src="([^"]*)"\/>/) || [])[1];
  const full = src(out.full);
  assert.ok(out.full.includes('template="ToastImageAndText02"'), out.full);
  assert.strictEqual(path.dirname(full), out.folder);
  assert.ok(out.full.endsWith('<text id="1">T</text><text id="2">B</text></binding></visual></toast>'));
  assert.ok(out.silentIcon.includes('template="ToastImageAndText01"'), out.silentIcon);
  assert.strictEqual(path.dirname(src(out.silentIcon)), out.folder);
  assert.ok(out.silentIcon.endsWith('</visual><audio silent="true"/></toast>'), out.silentIcon);
  assert.notStrictEqual(src(out.silentIcon), full, 'icons without a URL get files of their own');
  assert.deepStrictEqual(out.files, [path.basename(full), path.basename(src(out.silentIcon))].sort());
  // A title that looks like markup stays one text node.
  assert.strictEqual(out.hostile,
    one('&lt;/text&gt;&lt;image src="file:///etc/passwd"/&gt;&amp;'));
  assert.ok(!out.hostile.includes('<image'));
  // A failed icon write: no image at all, the two-line template.
  assert.ok(out.failedWrite.includes('template="ToastText02"') && !out.failedWrite.includes('<image'),
    out.failedWrite);
  assert.ok(!fs.existsSync(out.folder), 'the icon folder goes with the presenter at exit');
});

test('events from the platform thread: click, every dismissal alike, failure, after the end', async () => {
  const out = reportOf(await scenario('events'));
  assert.deepStrictEqual(out.events, [
    ['click', T.kNotificationClickEvent],
    ['dismiss0', T.kNotificationCloseEvent],
    ['dismiss1', T.kNotificationCloseEvent],
    ['dismiss2', T.kNotificationCloseEvent],
    ['fail', T.kNotificationFailedEvent, `${T.kToastPlatformFailure}-2147023728`],
  ]);
  assert.deepStrictEqual(out.reasons, [0, 1, 2]);
  // The toast is still the platform's; its notification is gone.
  assert.strictEqual(out.lateKnown, true);
  assert.deepStrictEqual(out.afterEnd, []);
  assert.deepStrictEqual(out.again, [['again', T.kNotificationShowEvent]]);
});

test('presenter: a failed creation is tried again; debug lines; one push object', async () => {
  const logging = [`--${T.kEnableLoggingSwitch}`];
  const r = await scenario('presenter', { env: { [T.kToastDebugVariable]: '' } }, logging);
  const out = reportOf(r);
  assert.strictEqual(out.supportedWhileFailing, false);
  assert.deepStrictEqual(out.failedShow, [[T.kNotificationFailedEvent, T.kNotificationNoPresenterError]]);
  assert.strictEqual(out.supportedAfter, true);
  assert.deepStrictEqual(out.retriedShow, [[T.kNotificationShowEvent]]);
  assert.strictEqual(out.pushSame, true);
  assert.strictEqual(out.pushEmitter, true);
  for (const line of [T.kToastDebugOnLog, T.kToastShownLog])
    assert.ok(r.stderr.includes(line), `${line}\n${r.stderr}`);
  const quiet = await scenario('presenter', {}, logging);
  reportOf(quiet);
  assert.ok(!quiet.stderr.includes(T.kToastShownLog), 'without the variable: no lines');
});
