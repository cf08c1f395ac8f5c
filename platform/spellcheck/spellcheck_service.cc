/*
 * Keeps one Hunspell checker per language the preferences ask for and answers spelling questions
 * with those that are ready. A preference change drops unwanted languages and starts new ones: a
 * search looks for a copy in session memory or on disk, and if none loads, the two files are
 * downloaded, checked, loaded and stored. Asynchronous steps report back with the language and a
 * generation number, so a reply for an entry since dropped or replaced is ignored. Lookups run
 * synchronously and flag a word only when neither the custom dictionary nor a ready checker knows
 * it.
 */
#include "platform/spellcheck/spellcheck_service.h"
#include "platform/spellcheck/spelling_word_iterator.h"

#include <algorithm>
#include <utility>

#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/content/browser_context.h"
#include "platform/ipc/data_pipe.h"
#include "platform/net/redirect_follower.h"
#include "platform/net/url_loader_interfaces.h"
#include "platform/prefs/pref_service.h"
#include "platform/spellcheck/spellcheck_languages.h"
#include "platform/spellcheck/spellcheck_names.h"

namespace platform::spellcheck {

namespace net = platform::net;

namespace {

// One URL for the whole process, shared by all sessions. The object is allocated once and never
// deleted, so it can still be used while static objects are being destroyed.
base::Url& BaseUrlSlot() {
  static auto* url = new base::Url();
  return *url;
}

std::vector<base::FilePath>& SystemFolders() {
  static auto* folders = new std::vector<base::FilePath>{
      base::FilePath(std::string(kSystemHunspellFolder)),
      base::FilePath(std::string(kSystemMyspellFolder))};
  return *folders;
}

// Blocking: the first copy that loads, of the session's memory, its folder
// and the system's folders.
std::unique_ptr<HunspellChecker> LocateDictionary(std::string stem,
                                                  std::optional<DictionaryFiles> in_memory,
                                                  base::FilePath own_folder,
                                                  std::vector<base::FilePath> system_folders) {
  // A session's memory copy is the only candidate when there is one: if it does not load, the
  // folders are not searched and the caller gets null.
  if (in_memory) return HunspellChecker::Load(*in_memory);
  std::vector<base::FilePath> folders;
  if (!own_folder.empty()) folders.push_back(own_folder);
  folders.insert(folders.end(), system_folders.begin(), system_folders.end());
  for (const base::FilePath& folder : folders) {
    std::optional<DictionaryFiles> files = ReadDictionaryFiles(folder, stem);
    if (!files) continue;
    if (std::unique_ptr<HunspellChecker> checker = HunspellChecker::Load(*files)) return checker;
    LOG(WARNING) << "the dictionary " << stem << " in " << folder.value() << " does not load";
  }
  return nullptr;
}

// Blocking: loads what was downloaded (which checks it) and only then
// keeps it in `folder` (none: in memory).
std::unique_ptr<HunspellChecker> InstallDictionary(std::string stem, DictionaryFiles files,
                                                   base::FilePath folder) {
  std::unique_ptr<HunspellChecker> checker = HunspellChecker::Load(files);
  if (checker && !folder.empty() && !WriteDictionaryFiles(folder, stem, files))
    LOG(ERROR) << "cannot keep the dictionary " << stem << " in " << folder.value();
  return checker;
}

// Bytes from 0x80 up belong to multi-byte UTF-8 characters; counting them as letters keeps such
// characters whole. An e with an acute accent is 0xC3 0xA9, and both bytes pass.
bool IsLetterByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

}  // namespace

// The two files of one dictionary, fetched one after the other through the
// context's network context with the browser's own (trusted) factory.
class DictionaryDownload : public net::RedirectFollower::Delegate {
 public:
  using Done = base::OnceCallback<void(bool, DictionaryFiles)>;

  // The affix URL must come first and the word list's second, because MaybeNext files each body by
  // its index. `done` runs at most once, and not at all if the download is destroyed before it
  // finishes.
  DictionaryDownload(content::BrowserContext* context, std::vector<base::Url> urls, Done done)
      : context_(context), urls_(std::move(urls)), done_(std::move(done)) {}

  void Start() { Next(); }

 private:
  void Next() {
    if (index_ == urls_.size()) return Finish(true);
    body_.clear();
    response_ok_ = false;
    completed_ = false;
    pipe_ended_ = false;
    follower_ = std::make_unique<net::RedirectFollower>(this);
    net::ResourceRequest request;
    request.url = urls_[index_];
    request.method = "GET";
    request.credentials_mode = net::CredentialsMode::kOmit;
    follower_->Start(std::move(request));
  }

  ipc::Remote<net::URLLoaderFactory>* FactoryFor(const std::string& scheme) override {
    if (scheme != "http" && scheme != "https") return nullptr;
    // Bound on first use and kept, so both files and their redirects share one factory.
    if (!factory_.is_bound()) {
      content::StoragePartition* partition =
          context_ ? context_->GetDefaultStoragePartition() : nullptr;
      if (!partition) return nullptr;
      net::URLLoaderFactoryParams params;
      params.is_trusted = true;
      net::PendingRemote<net::URLLoaderFactory> factory =
          partition->CreateURLLoaderFactory(std::move(params));
      if (!factory) return nullptr;
      factory_.Bind(std::move(factory));
    }
    return &factory_;
  }

  void OnResponse(net::URLResponseHead head, ipc::DataPipeConsumerHandle body) override {
    const int code = head.headers ? head.headers->response_code() : 0;
    response_ok_ = code >= 200 && code < 300;
    if (!response_ok_) return Finish(false);
    consumer_ = std::move(body);
    watcher_.Watch(consumer_, ipc::kSignalReadable | ipc::kSignalPeerClosed,
                   base::BindRepeating(&DictionaryDownload::OnReadable, weak_factory_.GetWeakPtr()));
    // Data may already be waiting, so the first read does not wait for a signal; Read arms the
    // watcher once the pipe is empty.
    Read();
  }

  // The completion status and the end of the pipe are awaited in either order. This sets one half
  // of the condition, Read the other, and MaybeNext goes on only when both hold.
  void OnComplete(const net::URLLoaderCompletionStatus& status) override {
    if (finished_) return;
    if (status.error_code != 0 || !response_ok_) return Finish(false);
    completed_ = true;
    MaybeNext();
  }

  void OnReadable(ipc::DataPipeResult, ipc::HandleSignalsState) { Read(); }

  void Read() {
    while (consumer_.is_valid() && !finished_) {
      char chunk[64 * 1024];
      size_t read = 0;
      ipc::DataPipeResult result = consumer_.ReadData(
          std::span<uint8_t>(reinterpret_cast<uint8_t*>(chunk), sizeof(chunk)), &read);
      if (result == ipc::DataPipeResult::kOk) {
        // No dictionary is this large: stop reading rather than fill memory.
        if (body_.size() + read > kMaxDictionaryFileBytes) return Finish(false);
        body_.append(chunk, read);
      } else if (result == ipc::DataPipeResult::kShouldWait) {
        watcher_.Arm();
        return;
      } else {
        // Any other result ends the body. Whether it ended whole is judged by the status in
        // OnComplete, not here.
        watcher_.Cancel();
        consumer_.reset();
        pipe_ended_ = true;
      }
    }
    MaybeNext();
  }

  void MaybeNext() {
    if (finished_ || !completed_ || !pipe_ended_) return;
    (index_ == 0 ? files_.affix : files_.words) = std::move(body_);
    ++index_;
    // A new loader from a task of its own, not from inside the last one's
    // call.
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
        base::BindOnce(&DictionaryDownload::Next, weak_factory_.GetWeakPtr()));
  }

  // The first call wins: a failure can be noticed in the response, the pipe or the completion, but
  // `done_` may be run only once. On failure the owner gets empty files, even if the affix file
  // had arrived.
  void Finish(bool ok) {
    if (finished_) return;
    finished_ = true;
    watcher_.Cancel();
    consumer_.reset();
    if (follower_) follower_->Cancel();
    // The owner may destroy this download: it hears in a task of its own.
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
        base::BindOnce(std::move(done_), ok, ok ? std::move(files_) : DictionaryFiles()));
  }

  content::BrowserContext* context_;
  std::vector<base::Url> urls_;
  Done done_;
  size_t index_ = 0;
  DictionaryFiles files_;
  std::string body_;
  bool response_ok_ = false;
  bool completed_ = false;
  bool pipe_ended_ = false;
  bool finished_ = false;
  ipc::Remote<net::URLLoaderFactory> factory_;
  std::unique_ptr<net::RedirectFollower> follower_;
  ipc::DataPipeConsumerHandle consumer_;
  ipc::HandleWatcher watcher_;
  // Declared last so that it is destroyed first: weak pointers go dead before the members their
  // callbacks use.
  base::WeakPtrFactory<DictionaryDownload> weak_factory_{this};
};

void SpellcheckService::RegisterPrefs(prefs::PrefRegistry* registry) {
  registry->RegisterPref(kSpellCheckDictionariesPreference, base::Value(base::Value::List()));
  registry->RegisterPref(kSpellCheckEnabledPreference, base::Value(true));
}

void SpellcheckService::SetDictionaryBaseUrl(const base::Url& url) { BaseUrlSlot() = url; }

const base::Url& SpellcheckService::GetDictionaryBaseUrl() { return BaseUrlSlot(); }

void SpellcheckService::SetSystemDictionaryFolders(std::vector<base::FilePath> folders) {
  SystemFolders() = std::move(folders);
}

SpellcheckService::SpellcheckService(Params params)
    : context_(params.context),
      prefs_(params.prefs),
      folder_(std::move(params.folder)),
      in_memory_(params.in_memory),
      file_runner_(std::move(params.file_runner)) {
  // The path stays empty for a session in memory or without a folder, which makes the custom
  // dictionary memory-only.
  base::FilePath words_file;
  if (!in_memory_ && !folder_.empty())
    words_file = folder_.Append(std::string(kCustomDictionaryFileName));
  custom_dictionary_ = std::make_unique<CustomDictionary>(words_file, file_runner_);
  if (prefs_) {
    for (std::string_view name : {kSpellCheckDictionariesPreference, kSpellCheckEnabledPreference}) {
      pref_observers_.push_back(prefs_->AddObserver(
          name, base::BindRepeating(&SpellcheckService::OnPreferencesChanged,
                                    weak_factory_.GetWeakPtr())));
    }
  }
  // From a task of its own, so that whoever made the service (the session)
  // observes it before the first dictionary reports.
  if (base::SequencedTaskRunner::HasCurrentDefault()) {
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
        base::BindOnce(&SpellcheckService::OnPreferencesChanged, weak_factory_.GetWeakPtr()));
  } else {
    // With no task runner on this thread there is nothing to post to, so loading starts inside the
    // constructor, before its caller holds the service.
    OnPreferencesChanged();
  }
}

SpellcheckService::~SpellcheckService() { Shutdown(); }

// May run twice, once called directly and again from the destructor; the second run finds
// everything cleared. Invalidating the weak pointers first drops pending replies and posted tasks
// before the state they use goes away. With prefs_ null afterwards, IsEnabled is false and lookups
// find no checkers.
void SpellcheckService::Shutdown() {
  weak_factory_.InvalidateWeakPtrs();
  if (prefs_)
    for (int id : pref_observers_) prefs_->RemoveObserver(id);
  pref_observers_.clear();
  prefs_ = nullptr;
  observer_ = nullptr;
  dictionaries_.clear();
  custom_dictionary_.reset();
}

bool SpellcheckService::IsEnabled() const {
  const base::Value* value = prefs_ ? prefs_->GetValue(kSpellCheckEnabledPreference) : nullptr;
  return value && value->is_bool() && value->GetBool();
}

std::vector<std::string> SpellcheckService::GetLanguages() const {
  std::vector<std::string> languages;
  const base::Value* value = prefs_ ? prefs_->GetValue(kSpellCheckDictionariesPreference) : nullptr;
  if (!value || !value->is_list()) return languages;
  for (const base::Value& item : value->GetList()) {
    if (!item.is_string()) continue;
    // A hand-edited file may name anything: only the table's codes count.
    std::string code = GetCorrespondingSpellCheckLanguage(item.GetString());
    // "en_US" and "en-us" both become "en-US"; the second is dropped, so one language is not
    // listed twice. The order of the preference is kept and later sets the order of suggestions.
    if (!code.empty() && std::find(languages.begin(), languages.end(), code) == languages.end())
      languages.push_back(std::move(code));
  }
  return languages;
}

std::vector<std::string> SpellcheckService::GetLoadedLanguages() const {
  std::vector<std::string> loaded;
  for (const std::string& language : GetLanguages()) {
    auto it = dictionaries_.find(language);
    if (it != dictionaries_.end() && it->second->state == Dictionary::State::kReady)
      loaded.push_back(language);
  }
  return loaded;
}

// Brings dictionaries_ in line with the preferences. When checking is off the wanted list is
// empty, so every entry goes, and with it its checker or running download.
void SpellcheckService::OnPreferencesChanged() {
  std::vector<std::string> wanted;
  if (IsEnabled()) wanted = GetLanguages();
  for (auto it = dictionaries_.begin(); it != dictionaries_.end();) {
    if (std::find(wanted.begin(), wanted.end(), it->first) == wanted.end())
      it = dictionaries_.erase(it);
    else
      ++it;
  }
  for (const std::string& language : wanted) {
    // One that failed is tried again each time the languages are set.
    auto it = dictionaries_.find(language);
    // An entry that is loading, downloading or ready is left alone, so setting the same list again
    // costs no reload.
    if (it != dictionaries_.end() && it->second->state != Dictionary::State::kFailed) continue;
    auto dictionary = std::make_unique<Dictionary>();
    dictionary->language = language;
    // Tells this entry from an earlier one for the same language. If "en-US" is dropped as
    // generation 4 and added again as 5, the late reply to 4 finds no match in Find and is
    // ignored.
    dictionary->generation = next_generation_++;
    Dictionary* raw = dictionary.get();
    dictionaries_[language] = std::move(dictionary);
    StartLoad(raw);
  }
}

// The replies of all asynchronous steps start here: null means the entry was dropped or replaced
// while the work ran, and the reply must be discarded.
SpellcheckService::Dictionary* SpellcheckService::Find(const std::string& language, int generation) {
  auto it = dictionaries_.find(language);
  if (it == dictionaries_.end() || it->second->generation != generation) return nullptr;
  return it->second.get();
}

void SpellcheckService::StartLoad(Dictionary* dictionary) {
  const std::string stem = DictionaryFileStem(dictionary->language);
  std::optional<DictionaryFiles> in_memory;
  if (auto it = memory_files_.find(stem); it != memory_files_.end()) in_memory = it->second;
  base::FilePath own;
  if (!in_memory_ && !folder_.empty()) own = folder_.Append(std::string(kDictionariesFolderName));
  auto located = base::BindOnce(&LocateDictionary, stem, std::move(in_memory), own, SystemFolders());
  auto reply = base::BindOnce(&SpellcheckService::OnLocated, weak_factory_.GetWeakPtr(),
                              dictionary->language, dictionary->generation);
  // Without a file runner the search blocks right here, and OnLocated has run by the time this
  // returns.
  if (!file_runner_) return std::move(reply).Run(std::move(located).Run());
  file_runner_->PostTaskAndReplyWithResult(std::move(located), std::move(reply));
}

void SpellcheckService::OnLocated(std::string language, int generation,
                                  std::unique_ptr<HunspellChecker> checker) {
  Dictionary* dictionary = Find(language, generation);
  if (!dictionary) return;
  if (!checker) return StartDownload(dictionary);
  dictionary->checker = std::move(checker);
  dictionary->state = Dictionary::State::kReady;
  if (observer_) observer_->OnDictionaryInitialized(language);
}

void SpellcheckService::StartDownload(Dictionary* dictionary) {
  const std::string language = dictionary->language;
  const base::Url& base_url = GetDictionaryBaseUrl();
  if (!base_url.is_valid()) {
    // Nowhere to fetch it from.
    dictionary->state = Dictionary::State::kFailed;
    if (observer_) observer_->OnDictionaryDownloadFailure(language);
    return;
  }
  std::string prefix = base_url.spec();
  // The slash keeps the file name from running into the last path segment: "dicts" must give
  // "dicts/en_US.aff", not "dictsen_US.aff".
  if (!prefix.ends_with('/')) prefix += '/';
  const std::string stem = DictionaryFileStem(language);
  std::vector<base::Url> urls{base::Url(prefix + stem + std::string(kAffixFileExtension)),
                              base::Url(prefix + stem + std::string(kWordFileExtension))};
  dictionary->state = Dictionary::State::kDownloading;
  dictionary->download = std::make_unique<DictionaryDownload>(
      context_, std::move(urls),
      base::BindOnce(&SpellcheckService::OnDownloaded, weak_factory_.GetWeakPtr(), language,
                     dictionary->generation));
  if (observer_) observer_->OnDictionaryDownloadBegin(language);
  // The observer may have changed the languages.
  if (Dictionary* still = Find(language, dictionary->generation)) {
    if (still->download) still->download->Start();
  }
}

void SpellcheckService::OnDownloaded(std::string language, int generation, bool ok,
                                     DictionaryFiles files) {
  Dictionary* dictionary = Find(language, generation);
  if (!dictionary) return;
  // Finish posts this callback, so no method of the download is running when it is destroyed here.
  dictionary->download.reset();
  // The shape test is quick and spares the worker such things as an error page sent with status
  // 200; InstallDictionary then does the real parse.
  if (!ok || !LooksLikeDictionary(files)) {
    dictionary->state = Dictionary::State::kFailed;
    if (observer_) observer_->OnDictionaryDownloadFailure(language);
    return;
  }
  const std::string stem = DictionaryFileStem(language);
  base::FilePath folder;
  // The memory copy is stored before the files are parsed; OnInstalled takes it out again if they
  // do not load. With neither memory nor a folder, the path stays empty and only the loaded
  // checker is kept.
  if (in_memory_)
    memory_files_[stem] = files;
  else if (!folder_.empty())
    folder = folder_.Append(std::string(kDictionariesFolderName));
  auto install = base::BindOnce(&InstallDictionary, stem, std::move(files), folder);
  auto reply = base::BindOnce(&SpellcheckService::OnInstalled, weak_factory_.GetWeakPtr(),
                              language, generation);
  if (!file_runner_) return std::move(reply).Run(std::move(install).Run());
  file_runner_->PostTaskAndReplyWithResult(std::move(install), std::move(reply));
}

void SpellcheckService::OnInstalled(std::string language, int generation,
                                    std::unique_ptr<HunspellChecker> checker) {
  Dictionary* dictionary = Find(language, generation);
  if (!dictionary) return;
  if (!checker) {
    // It came, but is no dictionary: nothing of it is kept.
    memory_files_.erase(DictionaryFileStem(language));
    dictionary->state = Dictionary::State::kFailed;
    if (observer_) observer_->OnDictionaryDownloadFailure(language);
    return;
  }
  dictionary->checker = std::move(checker);
  dictionary->state = Dictionary::State::kReady;
  if (observer_) observer_->OnDictionaryDownloadSuccess(language);
  // The success call may have changed the languages or shut the service down, so both the entry
  // and the observer are looked up again.
  if (Find(language, generation) && observer_) observer_->OnDictionaryInitialized(language);
}

std::vector<std::string> SpellcheckService::FindMisspelledWords(std::string_view text) {
  std::vector<std::string> misspelled;
  const std::vector<const HunspellChecker*> checkers = ActiveCheckers();
  if (checkers.empty()) return misspelled;
  size_t at = 0;
  while (at < text.size()) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (!IsLetterByte(c) && !(c >= '0' && c <= '9')) {
      ++at;
      continue;
    }
    size_t end = at;
    bool digits = false;
    while (end < text.size()) {
      const auto d = static_cast<unsigned char>(text[end]);
      if (IsLetterByte(d)) {
        ++end;
      } else if (d >= '0' && d <= '9') {
        digits = true;
        ++end;
      } else if (d == '\'' && end + 1 < text.size() &&
                 IsLetterByte(static_cast<unsigned char>(text[end + 1]))) {
        // An apostrophe stays in the word only when a letter follows: "don't" is one word, while
        // "dogs' tails" gives "dogs" and "tails".
        ++end;
      } else {
        break;
      }
    }
    const std::string_view word = text.substr(at, end - at);
    at = end;
    // Runs with a digit, such as "mp3" or "2nd", are not checked at all.
    if (digits) continue;
    if (IsMisspelledWith(checkers, word)) misspelled.emplace_back(word);
  }
  return misspelled;
}

// The pointers are borrowed from dictionaries_ and hold only until it changes, so callers use them
// at once and do not store them.
std::vector<const HunspellChecker*> SpellcheckService::ActiveCheckers() {
  std::vector<const HunspellChecker*> checkers;
  if (!IsEnabled()) return checkers;
  for (const std::string& language : GetLoadedLanguages())
    checkers.push_back(dictionaries_[language]->checker.get());
  // The custom words must be there before the first check, or they would be reported as
  // misspelled. The first call may therefore block on reading the file.
  if (!checkers.empty() && custom_dictionary_) custom_dictionary_->LoadNow();
  return checkers;
}

bool SpellcheckService::IsMisspelledWith(const std::vector<const HunspellChecker*>& checkers,
                                         std::string_view word) const {
  // With no checker ready nothing is called misspelled; otherwise every word would be flagged
  // while the dictionaries load.
  if (word.empty() || checkers.empty()) return false;
  if (custom_dictionary_ && custom_dictionary_->HasWord(word)) return false;
  // One language that knows the word is enough: with English and German ready, "Haus" passes on
  // the German checker alone.
  return std::none_of(checkers.begin(), checkers.end(),
                      [&](const HunspellChecker* checker) { return checker->Spell(word); });
}

bool SpellcheckService::IsMisspelled(std::string_view word) {
  return IsMisspelledWith(ActiveCheckers(), word);
}

std::vector<std::string> SpellcheckService::GetSuggestions(std::string_view word) {
  std::vector<std::string> out;
  const std::vector<const HunspellChecker*> checkers = ActiveCheckers();
  if (!IsMisspelledWith(checkers, word)) return out;
  for (const HunspellChecker* checker : checkers) {
    for (std::string& suggestion : checker->Suggest(word)) {
      // The limit is shared by all languages, so the first can take every place. Equal suggestions
      // from two languages are kept once, at the first position.
      if (out.size() >= kMaxSuggestions) return out;
      if (std::find(out.begin(), out.end(), suggestion) == out.end()) out.push_back(std::move(suggestion));
    }
  }
  return out;
}

std::vector<SpellcheckService::Misspelling> SpellcheckService::FindMisspellings(
    std::u16string_view text) {
  std::vector<Misspelling> out;
  const std::vector<const HunspellChecker*> checkers = ActiveCheckers();
  if (checkers.empty()) return out;
  SpellingWordIterator words;
  // The table's first language: the word rule is the same for all.
  if (!words.Initialize("en-US", /*allow_contractions=*/true)) return out;
  words.SetText(text);
  std::u16string word;
  size_t start = 0, length = 0;
  for (;;) {
    const SpellingWordIterator::Result result = words.GetNextWord(&word, &start, &length);
    if (result == SpellingWordIterator::Result::kEnd) break;
    if (result == SpellingWordIterator::Result::kSkippable) continue;
    // The checkers take UTF-8, so the word is converted for the check, while start and length stay
    // those the iterator gave for the UTF-16 text.
    if (IsMisspelledWith(checkers, base::UTF16ToUTF8(word))) out.push_back({start, length});
  }
  return out;
}

// The service is made on first request. A context being torn down gets null instead, so that no
// new service is created for it. The cast relies on this name being registered for a
// SpellcheckService.
SpellcheckService* GetSpellcheckService(content::BrowserContext* context) {
  if (!context || context->is_being_destroyed()) return nullptr;
  return static_cast<SpellcheckService*>(content::KeyedServiceRegistry::GetInstance()->GetServiceForContext(
      context, kSpellcheckServiceName, /*create=*/true));
}

}  // namespace platform::spellcheck
