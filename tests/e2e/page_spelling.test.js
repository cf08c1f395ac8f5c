'use strict';
// Spelling on the real executable: the session's dictionaries mark an
// edited field's misspelled words (none with the page's spell checking
// off, none without a dictionary, none in a field that asks not to be
// checked) and the word at the caret is replaced; the context menu's
// suggestions for a reported word; the frame's word check
// and suggestions; a page's own provider: its error, one call with the
// unique words, sorted, contractions with their parts, a late reply
// dropped, a throwing provider reported, a language whose words cannot be
// split.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run } = require('./harness');
const { runScenario } = require('./page_ipc_scenario');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const scenario = async (name, args) =>
  reportOf(await run([fixture('find_spell_app'), texts, name, JSON.stringify(args ?? {})])).result;

test('the session marks misspelled words of an edited field; the one at the caret is replaced', async () => {
  const cases = [
    // [what, scenario arguments, value after replacing at "helo", a menu with suggestions]
    ['checked', {}, 'hello wrld', true],
    ['spell checking off in the page', { preferences: { [T.kSpellcheckPreference]: false } }, 'helo wrld', true],
    ['no dictionary', { languages: [] }, 'helo wrld', false],
  ];
  for (const [what, args, replaced, suggests] of cases) {
    const { menu, ...r } = await scenario('marks', args);
    assert.deepStrictEqual(r, { replaced, correct: 'the wrld', off: 'helo wrld' }, what);
    const [[word, suggestions], right, none] = menu;
    assert.strictEqual(word, 'helo', what);
    assert.strictEqual(suggestions.includes('hello'), suggests, `${what}: ${suggestions}`);
    assert.ok(suggestions.length <= 5, what);
    assert.deepStrictEqual([right, none], [['the', []], ['', []]], what);
  }
});

test("a right click on a field holding a misspelling: the menu's word, suggestions and spelling flag", async () => {
  const cases = [
    // [what, scenario arguments, word in the checked field, whether "hello" is suggested]
    ['checked', {}, 'helo', true],
    ['spell checking off in the page', { preferences: { [T.kSpellcheckPreference]: false } }, '', false],
  ];
  for (const [what, args, word, suggests] of cases) {
    const [checked, off] = await scenario('rightClick', args);
    assert.ok(checked && off, `${what}: no menu`);
    assert.strictEqual(checked.word, word, what);
    assert.strictEqual(checked.suggestions.includes('hello'), suggests, `${what}: ${checked.suggestions}`);
    // The page's own setting decides before the field's attribute.
    assert.strictEqual(checked.spellcheck, !!word, what);
    if (!word) assert.deepStrictEqual(checked.suggestions, [], what);
    // A field that asks not to be checked: no word, no suggestions.
    assert.deepStrictEqual(off, { word: '', suggestions: [], spellcheck: false }, what);
  }
});

// A test-IPC page running `body` once loaded (f: the frame object; field:
// a focused input; type(text) edits it; replace(word) asks the browser to
// replace the misspelling at the caret), the session checking `languages`.
async function onPage(body, languages = []) {
  const { result } = await runScenario(`
    const test = __brivanelTestIpc;
    const f = test.${T.kTestIpcWebFrame};
    const wait = (ms) => new Promise((r) => setTimeout(r, ms));
    const out = { errors: [] };
    addEventListener('error', (e) => out.errors.push(String(e.error?.message ?? e.message)));
    const field = document.createElement('input');
    const type = async (text, caret) => {
      field.value = text;
      field.dispatchEvent(new InputEvent('input', { bubbles: true }));
      await wait(150);
      field.setSelectionRange(caret, caret);
    };
    const replace = async (word) => {
      test.ipc.${T.kIpcSendMethod}(false, 'replace', word);
      await wait(150);
      return field.value;
    };
    addEventListener('load', async () => {
      document.body.append(field);
      field.focus();
      try { await (async () => { ${body} })(); } catch (e) { out.failed = e.stack; }
      test.ipc.${T.kIpcSendMethod}(false, 'out', JSON.stringify(out));
    });
  `, `
    const session = require('brivanel')[T.kSessionPublicName][T.kDefaultSessionProperty];
    const languages = ${JSON.stringify(languages)};
    if (languages.length) {
      const ready = new Promise((r) => session.once(T.kDictionaryInitializedEvent, r));
      session[T.kSetSpellCheckerLanguagesMethod](languages);
      await ready;
    }
    const got = new Promise((resolve) => object().on(T.kPageMessageEvent, (e, i, channel, value) => {
      if (channel === 'replace') object()[T.kReplaceMisspellingMethod](value);
      else resolve(value);
    }));
    load();
    return JSON.parse(await got);
  `);
  assert.strictEqual(result.failed, undefined, result.failed);
  return result;
}

test("the frame's word check and suggestions come from the session's dictionaries", async () => {
  const out = await onPage(`
    out.words = ['helo', 'the'].map((w) => [f.${T.kFrameIsWordMisspelled}(w), f.${T.kFrameGetWordSuggestions}(w)]);
  `, ['en-US']);
  assert.strictEqual(out.words[0][0], true);
  assert.ok(out.words[0][1].includes('hello'), JSON.stringify(out.words));
  assert.ok(out.words[0][1].length <= 5);
  assert.deepStrictEqual(out.words[1], [false, []]);
});

test("a page's provider: its error, one call of sorted unique words, contractions, late replies, throws", async () => {
  const out = await onPage(`
    try { f.${T.kFrameSetSpellCheckProvider}('en-US', { check() {} }); } catch (e) { out.noFunction = e.message; }
    const calls = [];
    const replies = [];
    f.${T.kFrameSetSpellCheckProvider}('en-US', { ${T.kSpellCheckFunctionName}(words, reply) { calls.push(words); replies.push(reply); } });
    // One call: the unique words, sorted, the contraction with its parts.
    await type("the cat the cat's", 5);
    out.calls = calls.slice();
    replies[0](['cat']);
    await wait(50);
    out.replaced = await replace('dog');
    // A contraction counts only with a part of it named too.
    await type("cat's", 1);
    replies[replies.length - 1](["cat's"]);
    out.wholeOnly = await replace('X');
    await type("cat's", 1);
    replies[replies.length - 1](["cat's", 's']);
    out.withPart = await replace('dog');
    // A reply made for a request that a newer text cancelled is dropped.
    await type('helo', 1);
    const late = replies[replies.length - 1];
    await type('wrld', 1);
    late(['wrld']);
    out.late = await replace('X');
    replies[replies.length - 1](['wrld']);
    out.current = await replace('world');
    // Digits and punctuation only: the provider is not called.
    const before = calls.length;
    await type('12 + 34 = 46', 1);
    out.digitsCalled = calls.length - before;
    // A throwing provider is reported; the next text is checked again.
    f.${T.kFrameSetSpellCheckProvider}('en-US', { ${T.kSpellCheckFunctionName}() { throw new Error('provider broke'); } });
    await type('abc', 1);
    out.thrownReported = out.errors.includes('provider broke');
    // A language whose words cannot be split: the provider is never asked.
    let asked = 0;
    f.${T.kFrameSetSpellCheckProvider}('xx-nowhere', { ${T.kSpellCheckFunctionName}(w, reply) { asked++; reply([]); } });
    await type('abc', 1);
    out.unknownLanguageAsked = asked;
  `);
  assert.strictEqual(out.noFunction, T.kSpellCheckProviderError);
  assert.deepStrictEqual(out.calls, [['cat', "cat's", 's', 'the']]);
  assert.strictEqual(out.replaced, "the dog the cat's");
  assert.strictEqual(out.wholeOnly, "cat's");
  assert.strictEqual(out.withPart, 'dog');
  assert.strictEqual(out.late, 'wrld', 'a late reply marks nothing');
  assert.strictEqual(out.current, 'world');
  assert.strictEqual(out.digitsCalled, 0);
  assert.strictEqual(out.thrownReported, true);
  assert.strictEqual(out.unknownLanguageAsked, 0);
});
