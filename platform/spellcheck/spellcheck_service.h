// The spell checker of one browser context: the Hunspell dictionaries of
// the languages its preferences name (while checking is on), found in the
// context's folder or the system's, else downloaded from the process-wide
// base URL through the context's network context; and the words the
// application added. Dictionary events go to one observer (the session).
// UI thread; file work and Hunspell loading run on the file runner.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/file_path.h"
#include "platform/base/task_runner.h"
#include "platform/base/url.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/keyed_service.h"
#include "platform/spellcheck/custom_dictionary.h"
#include "platform/spellcheck/hunspell_dictionary.h"

namespace platform::content {
class BrowserContext;
}
namespace platform::prefs {
class PrefRegistry;
class PrefService;
}  // namespace platform::prefs

namespace platform::spellcheck {

class DictionaryDownload;

class SpellcheckService : public content::KeyedService {
 public:
  // Each call carries the language code of one dictionary.
  class DictionaryObserver {
   public:
    virtual ~DictionaryObserver() = default;
    virtual void OnDictionaryInitialized(const std::string& language) = 0;
    virtual void OnDictionaryDownloadBegin(const std::string& language) = 0;
    virtual void OnDictionaryDownloadSuccess(const std::string& language) = 0;
    virtual void OnDictionaryDownloadFailure(const std::string& language) = 0;
  };

  struct Params {
    content::BrowserContext* context = nullptr;
    prefs::PrefService* prefs = nullptr;
    // The context's folder; downloads go below it unless in memory.
    base::FilePath folder;
    bool in_memory = false;
    base::SequencedTaskRunnerPtr file_runner;
  };

  static void RegisterPrefs(prefs::PrefRegistry* registry);

  // Where missing dictionaries come from, for every context; none (an
  // invalid URL) until the application sets one.
  static void SetDictionaryBaseUrl(const base::Url& url);
  static const base::Url& GetDictionaryBaseUrl();
  // The system folders searched after the context's own (Debian's by
  // default).
  static void SetSystemDictionaryFolders(std::vector<base::FilePath> folders);

  explicit SpellcheckService(Params params);
  ~SpellcheckService() override;
  SpellcheckService(const SpellcheckService&) = delete;
  SpellcheckService& operator=(const SpellcheckService&) = delete;

  // KeyedService:
  void Shutdown() override;

  // One observer at a time; null detaches.
  void SetDictionaryObserver(DictionaryObserver* observer) { observer_ = observer; }

  bool IsEnabled() const;
  // The codes the preferences name (table codes, duplicates dropped).
  std::vector<std::string> GetLanguages() const;
  // The languages whose dictionary is loaded, in preference order.
  std::vector<std::string> GetLoadedLanguages() const;

  CustomDictionary* custom_dictionary() { return custom_dictionary_.get(); }

  // The words of `text` (UTF-8) that no loaded dictionary and no custom
  // word knows, in order; none while checking is off. Words are runs of
  // letters (and apostrophes inside them); words with digits are skipped.
  std::vector<std::string> FindMisspelledWords(std::string_view text);
  // One word (UTF-8): misspelled only when a loaded dictionary checked it
  // and neither it nor a custom word knows it; while checking is off or no
  // dictionary is loaded, no word is.
  bool IsMisspelled(std::string_view word);
  // The loaded dictionaries' suggestions for a misspelled word, best
  // first, each once, at most kMaxSuggestions; none for a known word.
  static constexpr size_t kMaxSuggestions = 5;
  std::vector<std::string> GetSuggestions(std::string_view word);
  // The misspelled words of a UTF-16 text (the spelling word iterator's
  // words), as offsets and lengths in code units, in order.
  struct Misspelling {
    size_t start = 0;
    size_t length = 0;
  };
  std::vector<Misspelling> FindMisspellings(std::u16string_view text);

  base::WeakPtr<SpellcheckService> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

 private:
  friend class DictionaryDownload;
  struct Dictionary {
    enum class State { kLoading, kDownloading, kReady, kFailed };
    std::string language;
    State state = State::kLoading;
    int generation = 0;
    std::unique_ptr<HunspellChecker> checker;
    std::unique_ptr<DictionaryDownload> download;
  };

  void OnPreferencesChanged();
  void StartLoad(Dictionary* dictionary);
  void OnLocated(std::string language, int generation, std::unique_ptr<HunspellChecker> checker);
  void StartDownload(Dictionary* dictionary);
  void OnDownloaded(std::string language, int generation, bool ok, DictionaryFiles files);
  void OnInstalled(std::string language, int generation, std::unique_ptr<HunspellChecker> checker);
  Dictionary* Find(const std::string& language, int generation);
  // The loaded dictionaries while checking is on (custom words loaded).
  std::vector<const HunspellChecker*> ActiveCheckers();
  // Whether no checker of `checkers` knows `word` and the custom dictionary
  // does not hold it.
  bool IsMisspelledWith(const std::vector<const HunspellChecker*>& checkers,
                        std::string_view word) const;

  content::BrowserContext* context_;
  prefs::PrefService* prefs_;
  base::FilePath folder_;
  bool in_memory_;
  base::SequencedTaskRunnerPtr file_runner_;
  DictionaryObserver* observer_ = nullptr;
  std::vector<int> pref_observers_;
  std::map<std::string, std::unique_ptr<Dictionary>> dictionaries_;
  // A context in memory keeps what it downloaded here, by file stem.
  std::map<std::string, DictionaryFiles> memory_files_;
  std::unique_ptr<CustomDictionary> custom_dictionary_;
  int next_generation_ = 1;
  base::WeakPtrFactory<SpellcheckService> weak_factory_{this};
};

// The service of `context`, made on first request; null when the
// embedder registered none or the context is going down.
SpellcheckService* GetSpellcheckService(content::BrowserContext* context);

}  // namespace platform::spellcheck
