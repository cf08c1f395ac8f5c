'use strict';
// A load that fails leaves a document of ours in the frame: the URL as its
// title and heading (as text: nothing of the URL becomes markup), the
// error's name and code; did-fail-load carries the code.
const test = require('node:test');
const assert = require('node:assert');
const { runScenario } = require('./page_ipc_scenario');
const T = require('./fixed_texts');

test('a failed load shows the URL, the error name and code, and did-fail-load carries the code', async () => {
  const { result } = await runScenario('', `
    const failed = new Promise((resolve) => object().on(T.kPageLoadFailedEvent, (e, ...args) => resolve(args)));
    const titles = [];
    object().on(T.kPageTitleEvent, (e, title) => titles.push(title));
    const url = context.url.replace('index.html', "missing.html?a=1&b='c'#<i>x</i>");
    hooks[T.kPageLoadHook](page, url);
    const args = await failed;
    const until = Date.now() + 20000;
    while (!titles.includes(args[2]) && Date.now() < until) await new Promise((r) => setTimeout(r, 20));
    const [, , shown] = await hooks[T.kPageExecuteHook](page, \`[document.title,
      document.querySelector('h1').textContent, [...document.querySelectorAll('p')].map((p) => p.textContent),
      document.querySelector('i, script') === null, location.href]\`);
    return { args, titles, shown };
  `);
  const { args, titles, shown } = result;
  const url = args[2];
  assert.match(url, /missing\.html\?a=1&b=.*#/);
  // code, its name, URL, main frame (the frame's ids follow).
  assert.deepStrictEqual(args.slice(0, 4), [-6, 'ERR_FILE_NOT_FOUND', url, true]);
  assert.ok(titles.includes(url), JSON.stringify(titles));
  assert.deepStrictEqual(shown, [url, url, ['ERR_FILE_NOT_FOUND', `${T.kErrorDocumentCodeLabel}-6`], true, url]);
});
