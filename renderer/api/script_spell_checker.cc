/*
 * Answers text-check requests by splitting the text into words and asking a function of the page's
 * provider object which of them are misspelled. One request is pending at a time: a request is
 * stored, a posted task splits its text, the provider gets the distinct words and a reply
 * function, and that reply is turned into positions in the text. Every hop after the first carries
 * a serial, and the posted task and the reply function also carry the checker's id instead of a
 * pointer. A late task or reply therefore finds nothing to act on once the checker is gone or the
 * request has been replaced or finished.
 */
#include "renderer/api/script_spell_checker.h"

#include <algorithm>
#include <climits>
#include <map>
#include <unordered_set>
#include <utility>

#include "platform/base/logging.h"
#include "platform/base/task_runner.h"
#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"
#include "platform/content/renderer/page_natives.h"
#include "platform/content/renderer/renderer_isolate.h"
#include "renderer/names.h"

namespace brivanel {
namespace {

using platform::content::TextCheckCompletion;
using platform::content::TextCheckResult;
using platform::spellcheck::SpellingWordIterator;

// The live checkers by id: the posted task and the reply functions reach a
// checker only while it exists.
std::map<uint64_t, ScriptSpellChecker*>& Checkers() {
  static std::map<uint64_t, ScriptSpellChecker*> checkers;
  return checkers;
}
// Counts up before use, so ids start at 1 and are not reused: an id held by an old task or reply
// cannot reach a later checker.
uint64_t g_next_id = 0;

}  // namespace

ScriptSpellChecker::ScriptSpellChecker(std::string language, v8::Isolate* isolate,
                                       v8::Local<v8::Object> provider)
    : id_(++g_next_id), language_(std::move(language)), isolate_(isolate) {
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  context_.Reset(isolate, context);
  provider_.Reset(isolate, provider);
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> check;
  // The function is read from the provider once, here, so one assigned to the provider later is
  // not seen. A getter that throws is caught by the TryCatch and, like a missing or non-function
  // value, leaves check_ empty, after which SpellCheckText cancels each request.
  if (provider->Get(context, platform::binding::StringToV8(isolate, kSpellCheckFunctionName))
          .ToLocal(&check) &&
      check->IsFunction())
    check_.Reset(isolate, check.As<v8::Function>());
  Checkers()[id_] = this;
}

ScriptSpellChecker::~ScriptSpellChecker() {
  Checkers().erase(id_);
  // A pending completion is released unanswered.
}

// The first deciding code unit settles the answer: a word unit or a well-formed surrogate pair
// gives true, a lone surrogate false. Digits or spaces that are not word units are passed over,
// and an empty text gives false.
bool ScriptSpellChecker::HasScriptCharacter(const std::u16string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
      // Supplementary planes: letters of historic and other scripts.
      return true;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) return false;
    if (platform::spellcheck::IsWordCodeUnit(c)) return true;
  }
  return false;
}

void ScriptSpellChecker::CancelPending() {
  if (!pending_) return;
  // Moved out before the completion is told, so that pending_ is already empty if the completion
  // starts another request.
  std::unique_ptr<Request> request = std::move(pending_);
  if (request->completion) request->completion->DidCancelCheckingText();
}

void ScriptSpellChecker::RequestCheckingOfText(const std::u16string& text,
                                               std::unique_ptr<TextCheckCompletion> completion) {
  // Offsets are 32-bit: a text they cannot reach is not checked.
  if (text.size() > static_cast<size_t>(INT32_MAX) || !HasScriptCharacter(text)) {
    completion->DidCancelCheckingText();
    return;
  }
  CancelPending();
  pending_ = std::make_unique<Request>();
  pending_->serial = ++next_serial_;
  pending_->text = text;
  pending_->completion = std::move(completion);
  const uint64_t id = id_;
  const uint64_t serial = pending_->serial;
  // Posting keeps the provider's script from running inside the caller. If requests 1 and 2 are
  // made before either task runs, request 1 is cancelled, its task finds serial 2 pending and
  // returns, and the second task does the check.
  platform::base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, platform::base::BindOnce(
                     [](uint64_t id, uint64_t serial) {
                       auto it = Checkers().find(id);
                       if (it != Checkers().end()) it->second->SpellCheckText(serial);
                     },
                     id, serial));
}

void ScriptSpellChecker::SpellCheckText(uint64_t serial) {
  if (!pending_ || pending_->serial != serial) return;
  if (pending_->text.empty() || check_.IsEmpty()) return CancelPending();
  // Words that cannot be split cannot be answered: the request ends.
  if (!text_iterator_.IsInitialized() && !text_iterator_.Initialize(language_, true)) {
    VLOG(1) << kSpellCheckWordIteratorLog;
    return CancelPending();
  }
  if (!contraction_iterator_.IsInitialized() && !contraction_iterator_.Initialize(language_, false)) {
    VLOG(1) << kSpellCheckContractionLog;
    return CancelPending();
  }
  // Both iterators are set up on first use and kept for later requests; only their text changes.
  text_iterator_.SetText(pending_->text);
  std::set<std::u16string> unique;
  std::u16string word;
  size_t start = 0, length = 0;
  for (;;) {
    const SpellingWordIterator::Result result = text_iterator_.GetNextWord(&word, &start, &length);
    if (result == SpellingWordIterator::Result::kEnd) break;
    if (result == SpellingWordIterator::Result::kSkippable) continue;
    Word entry;
    // The casts lose nothing, since RequestCheckingOfText turns away texts longer than INT32_MAX
    // code units.
    entry.result = {static_cast<int32_t>(start), static_cast<int32_t>(length)};
    entry.text = word;
    // The parts of a contraction, when it splits.
    contraction_iterator_.SetText(word);
    std::vector<std::u16string> parts;
    std::u16string part;
    size_t part_start = 0, part_length = 0;
    for (;;) {
      const SpellingWordIterator::Result r =
          contraction_iterator_.GetNextWord(&part, &part_start, &part_length);
      if (r == SpellingWordIterator::Result::kEnd) break;
      if (r == SpellingWordIterator::Result::kWord) parts.push_back(part);
    }
    // A single part adds nothing to the whole word, so parts stays empty and the whole word alone
    // decides.
    if (parts.size() > 1) entry.parts = parts;
    // Repeated words are sent once, but each occurrence keeps its own entry. For "teh cat teh" the
    // provider gets "cat" and "teh"; a reply of "teh" marks offsets 0 and 8, length 3 each.
    unique.insert(entry.text);
    for (const std::u16string& p : entry.parts) unique.insert(p);
    pending_->words.push_back(std::move(entry));
  }
  // A text in which no words were found still reaches the provider, with an empty array.
  SpellCheckWords(unique, serial);
}

void ScriptSpellChecker::SpellCheckWords(const std::set<std::u16string>& words, uint64_t serial) {
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Context> context = context_.Get(isolate_);
  v8::Context::Scope context_scope(context);
  // An entry into the page's script: the checkpoint runs when it ends.
  platform::content::ScriptEntryScope entry(isolate_);
  // The reply names this checker and this request.
  v8::Local<v8::Array> data = v8::Array::New(isolate_, 2);
  (void)data->Set(context, 0, v8::Number::New(isolate_, static_cast<double>(id_)));
  (void)data->Set(context, 1, v8::Number::New(isolate_, static_cast<double>(serial)));
  v8::Local<v8::Function> reply;
  if (!v8::Function::New(context, &ScriptSpellChecker::OnReply, data, 1,
                         v8::ConstructorBehavior::kThrow)
           .ToLocal(&reply))
    return CancelPending();
  std::vector<v8::Local<v8::Value>> list;
  for (const std::u16string& word : words) list.push_back(platform::binding::ConvertToV8(isolate_, word));
  v8::Local<v8::Value> argv[] = {v8::Array::New(isolate_, list.data(), list.size()), reply};
  // A throwing provider is reported as uncaught (in a page's world as its
  // own callbacks' exceptions are), and its request ends.
  v8::Local<v8::Value> result;
  bool ran = false;
  if (platform::content::PageNatives* natives = platform::content::PageNatives::From(context)) {
    ran = natives->CallAsEntry(check_.Get(isolate_), provider_.Get(isolate_), 2, argv).ToLocal(&result);
  } else {
    v8::TryCatch try_catch(isolate_);
    try_catch.SetVerbose(true);
    ran = check_.Get(isolate_)->Call(context, provider_.Get(isolate_), 2, argv).ToLocal(&result);
  }
  // The provider may reply before it returns, or throw after replying, so the request may already
  // be finished or replaced by now. The serial check keeps a newer request from being cancelled in
  // its place.
  if (!ran && pending_ && pending_->serial == serial) CancelPending();
}

void ScriptSpellChecker::OnReply(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  platform::binding::ScriptArguments args(info);
  std::vector<std::u16string> misspelled;
  // A reply that does not convert to a list of strings raises in the calling script and leaves the
  // request pending, so a later valid reply can still answer it.
  if (!args.GetNext(&misspelled)) {
    args.ThrowError();
    return;
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> data = info.Data().As<v8::Array>();
  v8::Local<v8::Value> id, serial;
  if (!data->Get(context, 0).ToLocal(&id) || !data->Get(context, 1).ToLocal(&serial)) return;
  // Id and serial travel as JavaScript numbers, which hold integers exactly up to 2^53.
  auto it = Checkers().find(static_cast<uint64_t>(id.As<v8::Number>()->Value()));
  if (it == Checkers().end()) return;
  it->second->OnSpellCheckDone(static_cast<uint64_t>(serial.As<v8::Number>()->Value()), misspelled);
}

void ScriptSpellChecker::OnSpellCheckDone(uint64_t serial,
                                          const std::vector<std::u16string>& misspelled) {
  // A reply to a request that was cancelled or answered before is not this
  // request's.
  if (!pending_ || pending_->serial != serial) return;
  std::unordered_set<std::u16string> set(misspelled.begin(), misspelled.end());
  std::vector<TextCheckResult> results;
  for (const Word& word : pending_->words) {
    if (!set.count(word.text)) continue;
    // A word that splits is reported only if the reply names both the whole and at least one part.
    // With "isn't" split into "isn" and "t", a reply of "isn't" alone marks nothing, while "isn't"
    // and "isn" mark the whole word.
    if (!word.parts.empty() &&
        std::none_of(word.parts.begin(), word.parts.end(),
                     [&](const std::u16string& part) { return set.count(part) > 0; }))
      continue;
    results.push_back(word.result);
  }
  // Taking the request out first makes a second call of the same reply function a no-op and leaves
  // room for a request started by the completion.
  std::unique_ptr<Request> request = std::move(pending_);
  request->completion->DidFinishCheckingText(results);
}

}  // namespace brivanel
