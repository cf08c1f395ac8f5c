'use strict';
// The clipboard of renderers and utility processes is the browser's: a
// child reads the main process's contents, its writes stay once it has
// gone, and a child that forges clipboard messages loses its pipe (a
// renderer its life) with nothing written.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const T = require('./fixed_texts');
const { readLog, runFilesScenario, writePreload } = require('./preload_scenario');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
// The module's twenty functions, in their order, in every process kind.
const functions = ['AvailableFormats', 'Has', 'Read', 'Write', 'ReadText', 'WriteText', 'ReadRtf', 'WriteRtf',
  'ReadHtml', 'WriteHtml', 'ReadBookmark', 'WriteBookmark', 'ReadImage', 'WriteImage', 'ReadFindText',
  'WriteFindText', 'ReadBuffer', 'WriteBuffer', 'WriteFiles', 'Clear'].map((n) => T[`kClipboard${n}Function`]);

test('a utility process reads the main process clipboard; what it writes outlives it; forgeries write nothing', async () => {
  const out = reportOf(await run([fixture('clipboard_children_app'), texts]));
  assert.deepStrictEqual(out.writer, {
    message: {
      functions,
      text: 'from main',
      html: '<b>main</b>',
      formats: ['text/plain', 'text/html'],
      image: { [T.kImageWidthKey]: 0, [T.kImageHeightKey]: 0 },
    },
    code: 0,
  });
  assert.deepStrictEqual(out.afterWriter, {
    text: 'from the child',
    formats: ['text/plain', 'image/png'],
    image: { [T.kImageWidthKey]: 2, [T.kImageHeightKey]: 1 },
    selection: ['com.example.child'],
    // Raw reads are of the standard clipboard only.
    selectionBytes: [],
  });
  const closed = { answered: false, read: '', mainText: 'kept' };
  assert.deepStrictEqual(out.forgeries, {
    // The hook itself sends what the browser takes.
    sound: { answered: true, read: 'written after the forgery', mainText: 'written after the forgery' },
    'control character': closed,
    'name too long': closed,
    'empty name': closed,
    'no such clipboard': closed,
  });
});

test("a preload reads the main process's clipboard and writes to it; a forging renderer is ended, nothing written", async () => {
  const dir = tempDir();
  const preload = writePreload(dir, 'preload.js', `
    const clipboard = require(${JSON.stringify(T.kPublicModuleName)})[${JSON.stringify(T.kClipboardPublicName)}];
    if (location.pathname.endsWith('forge.html')) {
      record('forging');
      process._linkedBinding(${JSON.stringify(T.kTestHooksModule)})[${JSON.stringify(T.kClipboardForgeHook)}]('commit', '');
      // Reached while the kill is on its way: the write must go nowhere.
      clipboard[${JSON.stringify(T.kClipboardWriteTextFunction)}]('after the forgery');
    } else {
      record(Object.keys(clipboard));
      record([clipboard[${JSON.stringify(T.kClipboardReadTextFunction)}](),
        clipboard[${JSON.stringify(T.kClipboardReadHtmlFunction)}]()]);
      clipboard[${JSON.stringify(T.kClipboardWriteTextFunction)}]('from the preload', 'selection');
      record('wrote');
    }`);
  const { result, stderr } = await runFilesScenario(dir, { 'index.html': '<title>t</title>', 'forge.html': '<title>f</title>' }, `
    const clipboard = require(${JSON.stringify(T.kPublicModuleName)})[T.kClipboardPublicName];
    clipboard[T.kClipboardWriteFunction]({ [T.kClipboardTextKey]: 'from main', [T.kClipboardHtmlKey]: '<i>main</i>' });
    await context.load();
    for (let i = 0; i < 100 && !require('fs').readFileSync(${JSON.stringify(path.join(dir, 'log.jsonl'))}, 'utf8').includes('wrote'); ++i)
      await until(100);
    const selection = clipboard[T.kClipboardReadTextFunction]('selection');
    const gone = hooks[T.kPageWaitForHook](page, T.kPageRenderProcessGoneEvent).then(() => true);
    hooks[T.kPageLoadHook](page, context.url.replace('index.html', 'forge.html'));
    const ended = await Promise.race([gone, until(20000).then(() => false)]);
    return { selection, ended, text: clipboard[T.kClipboardReadTextFunction]() };
  `, { [T.kPageSandboxPreference]: false, [T.kPreloadPreference]: preload });
  assert.deepStrictEqual(result, { selection: 'from the preload', ended: true, text: 'from main' }, stderr);
  assert.deepStrictEqual(readLog(dir), [functions, ['from main', '<i>main</i>'], 'wrote', 'forging']);
  assert.ok(stderr.includes(T.kBadMessageLogPrefix), stderr);
});
