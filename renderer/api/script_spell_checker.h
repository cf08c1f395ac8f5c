// A page's own spell checker: a provider object whose spellCheck(words,
// reply) answers which words are misspelled. It serves as the text-check
// client of the frames it was installed for (FrameBindings'
// setSpellCheckProvider): each text is split into words (contractions and
// their parts), the provider is called once with the unique words, sorted,
// and its reply marks the text's words. One request at a time: a new text
// cancels the one pending, and a reply belongs to the request it was made
// for (a late one is dropped). A request that cannot be answered (words
// that cannot be split, a provider that throws, a text too long for its
// offsets) is cancelled. Renderer main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <v8.h>

#include "platform/content/renderer/text_check_client.h"
#include "platform/spellcheck/spelling_word_iterator.h"

namespace brivanel {

class ScriptSpellChecker : public platform::content::TextCheckClient {
 public:
  ScriptSpellChecker(std::string language, v8::Isolate* isolate, v8::Local<v8::Object> provider);
  ~ScriptSpellChecker() override;
  ScriptSpellChecker(const ScriptSpellChecker&) = delete;
  ScriptSpellChecker& operator=(const ScriptSpellChecker&) = delete;

  void RequestCheckingOfText(const std::u16string& text,
                             std::unique_ptr<platform::content::TextCheckCompletion> completion) override;

  // Whether a text has anything to check: a code point of a script of its
  // own (not digits, punctuation or spaces); a lone surrogate ends the look.
  static bool HasScriptCharacter(const std::u16string& text);

 private:
  struct Word {
    platform::content::TextCheckResult result;
    std::u16string text;
    std::vector<std::u16string> parts;
  };
  struct Request {
    uint64_t serial = 0;
    std::u16string text;
    std::vector<Word> words;
    std::unique_ptr<platform::content::TextCheckCompletion> completion;
  };

  void SpellCheckText(uint64_t serial);
  void SpellCheckWords(const std::set<std::u16string>& words, uint64_t serial);
  void OnSpellCheckDone(uint64_t serial, const std::vector<std::u16string>& misspelled);
  void CancelPending();
  static void OnReply(const v8::FunctionCallbackInfo<v8::Value>& info);

  const uint64_t id_;
  std::string language_;
  platform::spellcheck::SpellingWordIterator text_iterator_;
  platform::spellcheck::SpellingWordIterator contraction_iterator_;
  std::unique_ptr<Request> pending_;
  uint64_t next_serial_ = 0;
  v8::Isolate* isolate_;
  v8::Global<v8::Context> context_;
  v8::Global<v8::Object> provider_;
  v8::Global<v8::Function> check_;
};

}  // namespace brivanel
