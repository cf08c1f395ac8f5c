// The session's preload list and spell checker: its languages and switch
// (the session's preferences), the dictionary base URL (the process's),
// the custom words, and the dictionary events the session emits. The
// service-workers child is made here too.
#include <string>
#include <vector>

#include <v8.h>

#include "browser/api/service_workers.h"
#include "browser/api/session/session.h"
#include "browser/api/session/session_names.h"
#include "browser/session_context.h"
#include "browser/session_script_settings.h"
#include "common/bindings/container_converters.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/value_converter.h"
#include "platform/base/url.h"
#include "platform/binding/converter.h"
#include "platform/binding/per_isolate_data.h"
#include "platform/prefs/pref_service.h"
#include "platform/spellcheck/spellcheck_languages.h"
#include "platform/spellcheck/spellcheck_names.h"
#include "platform/spellcheck/spellcheck_service.h"

namespace brivanel {

namespace base = platform::base;
namespace binding = platform::binding;
namespace spellcheck = platform::spellcheck;

namespace {

// Script calls arrive at the session's methods here, which turn them into preference writes,
// process-wide settings or calls on the spellcheck service. The service is looked up afresh
// through the context and may be null, so the word methods answer with a rejection or false in
// that case. Listing words may have to wait for a load, and a self-deleting waiter then carries
// the promise until the words arrive, the dictionary goes or the isolate is disposed of.
// Dictionary events travel the other way, from the service through a watch object held by the
// session to script.
spellcheck::SpellcheckService* ServiceOf(SessionContext* context) {
  return context ? spellcheck::GetSpellcheckService(context) : nullptr;
}

// One listing that waits for the custom words to load. It lets go of its
// promise before the isolate goes, if the words never came by then.
class DictionaryWordsWaiter : public spellcheck::CustomDictionary::Observer,
                              public binding::PerIsolateData::DisposeObserver {
 public:
  // Both the service and its custom dictionary must exist here, as the dictionary is used
  // unchecked; ListDictionaryWords tests both first. Only a weak pointer to the service is kept,
  // because the wait may outlast it.
  DictionaryWordsWaiter(v8::Isolate* isolate, PendingPromise promise,
                        spellcheck::SpellcheckService* service)
      : isolate_(isolate), promise_(std::move(promise)), service_(service->GetWeakPtr()) {
    if (binding::PerIsolateData* data = binding::PerIsolateData::From(isolate))
      data->AddDisposeObserver(this);
    service->custom_dictionary()->AddObserver(this);
  }

  // The service is looked up again, since it may have gone while the load ran; the promise is then
  // rejected instead of left pending. Finish deletes the object, so it has to be the last call.
  void OnCustomDictionaryLoaded() override {
    spellcheck::CustomDictionary* words = Dictionary();
    if (words) {
      const std::vector<std::string> list(words->words().begin(), words->words().end());
      promise_.ResolveWithConverted(list);
    } else {
      promise_.RejectWithErrorMessage(kNoSpellCheckerError);
    }
    Finish();
  }

  // The session's context went before the words loaded.
  void OnCustomDictionaryGone() override {
    promise_.RejectWithErrorMessage(kNoSpellCheckerError);
    // With the weak pointer cleared, Dictionary returns null and Finish skips RemoveObserver, so
    // the departing dictionary is not touched again.
    service_.reset();
    Finish();
  }

  void OnBeforeDispose(v8::Isolate*) override {
    // Nothing may settle once script is gone: the promise is let go.
    PendingPromise dropped = std::move(promise_);
    (void)dropped;
    Finish();
  }
  // Nothing is left to do at this stage: OnBeforeDispose has already unregistered and deleted the
  // waiter.
  void OnDisposed() override {}

 private:
  spellcheck::CustomDictionary* Dictionary() {
    return service_ ? service_->custom_dictionary() : nullptr;
  }

  // The single exit of all three endings. It leaves both observer lists before deleting the
  // object, since either list would otherwise keep a dangling pointer. No member may be used after
  // it returns.
  void Finish() {
    if (spellcheck::CustomDictionary* words = Dictionary()) words->RemoveObserver(this);
    if (binding::PerIsolateData* data = binding::PerIsolateData::From(isolate_))
      data->RemoveDisposeObserver(this);
    delete this;
  }

  v8::Isolate* isolate_;
  PendingPromise promise_;
  base::WeakPtr<spellcheck::SpellcheckService> service_;
};

}  // namespace

void Session::BindSpellCheckMembers(Builder& builder, v8::Isolate* isolate) {
  builder.SetMethod(kSetPreloadsMethod, &Session::SetPreloadList)
      .SetMethod(kGetPreloadsMethod, &Session::GetPreloadList);
  BindExtensionMembers(builder);
  builder
      .SetMethod(kGetSpellCheckerLanguagesMethod, &Session::GetSpellCheckLanguages)
      .SetMethod(kSetSpellCheckerLanguagesMethod, &Session::SetSpellCheckLanguages);
  // Neither needs a session: they speak for the whole process.
  builder.SetAccessorTemplate(
      kAvailableSpellCheckerLanguagesProperty,
      binding::CreateFunctionTemplateWithPolicy<PlatformBindingPolicy, std::vector<std::string>()>(
          isolate, base::BindRepeating(&Session::AvailableSpellCheckLanguages),
          binding::InvokerOptions{false, nullptr}, v8::ConstructorBehavior::kThrow, true));
  builder.SetValue(
      kSetDictionaryDownloadUrlMethod,
      binding::CreateFunctionTemplateWithPolicy<PlatformBindingPolicy,
                                                void(ExceptionRaiser, std::string)>(
          isolate, base::BindRepeating(&Session::SetDictionaryBaseUrl),
          binding::InvokerOptions{false, nullptr}, v8::ConstructorBehavior::kThrow, false));
  builder.SetMethod(kListDictionaryWordsMethod, &Session::ListDictionaryWords)
      .SetMethod(kAddDictionaryWordMethod, &Session::AddDictionaryWord)
      .SetMethod(kRemoveDictionaryWordMethod, &Session::RemoveDictionaryWord)
      .SetMethod(kSetSpellCheckerEnabledMethod, &Session::SetSpellCheckEnabled)
      .SetMethod(kIsSpellCheckerEnabledMethod, &Session::IsSpellCheckEnabled)
      .SetProperty(kSpellCheckerEnabledProperty, &Session::IsSpellCheckEnabled,
                   &Session::SetSpellCheckEnabled);
}

// ---- Preloads --------------------------------------------------------------------

void Session::SetPreloadList(std::vector<base::FilePath> paths) {
  SessionScriptSettings* settings = SessionScriptSettings::FromContext(context_);
  // The settings object is made on first use and then fetched again, as AttachTo's result is not
  // used here. Each call replaces the whole list and does not add to it.
  if (!settings) {
    SessionScriptSettings::AttachTo(context_);
    settings = SessionScriptSettings::FromContext(context_);
  }
  // Relative paths stay listed; pages leave them out (and log them).
  settings->paths = std::move(paths);
}

// Reading creates no settings object: a session that has none yields an empty list.
std::vector<base::FilePath> Session::GetPreloadList() {
  const SessionScriptSettings* settings = SessionScriptSettings::FromContext(context_);
  return settings ? settings->paths : std::vector<base::FilePath>();
}

// ---- Languages and the switch ----------------------------------------------------------

v8::Local<v8::Value> Session::GetSpellCheckLanguages(v8::Isolate* isolate) {
  const base::Value* value = context_->prefs()
                                 ? context_->prefs()->GetValue(spellcheck::kSpellCheckDictionariesPreference)
                                 : nullptr;
  // A missing preference store, a missing value and a value of another type all read as an empty
  // array. Otherwise script gets the codes SetSpellCheckLanguages stored, which may differ from
  // the texts it passed.
  if (!value || !value->is_list()) return v8::Array::New(isolate);
  return BaseValueToV8(isolate, *value);
}

void Session::SetSpellCheckLanguages(ExceptionRaiser raiser, std::vector<std::string> languages) {
  base::Value::List codes;
  // Every text is checked before anything is stored.
  for (const std::string& language : languages) {
    std::string code = spellcheck::GetCorrespondingSpellCheckLanguage(language);
    if (code.empty()) {
      // The throw only leaves an exception pending for script, so the return is what stops the
      // loop. If the second of three texts is unsupported, the first code is dropped with the
      // local list and both preferences keep their old values.
      raiser.ThrowError(std::string(kUnsupportedLanguagePrefix) + language +
                        std::string(kUnsupportedLanguageSuffix));
      return;
    }
    codes.Append(base::Value(std::move(code)));
  }
  platform::prefs::PrefService* prefs = context_->prefs();
  if (!prefs) return;
  // Worked out before the list is moved from on the next line. Setting languages also sets the
  // switch: an empty list turns checking off, and one or more languages turn it on even after
  // SetSpellCheckEnabled(false).
  const bool enabled = !codes.empty();
  prefs->Set(spellcheck::kSpellCheckDictionariesPreference, base::Value(std::move(codes)));
  prefs->Set(spellcheck::kSpellCheckEnabledPreference, base::Value(enabled));
}

std::vector<std::string> Session::AvailableSpellCheckLanguages() {
  return spellcheck::AvailableSpellCheckLanguages();
}

// An invalid URL throws and leaves the earlier base URL in place. The setter is static on the
// service, so no session or context is involved.
void Session::SetDictionaryBaseUrl(ExceptionRaiser raiser, std::string text) {
  base::Url url(text);
  if (!url.is_valid()) return raiser.ThrowError(kInvalidDictionaryUrlError);
  spellcheck::SpellcheckService::SetDictionaryBaseUrl(url);
}

void Session::SetSpellCheckEnabled(bool enabled) {
  if (platform::prefs::PrefService* prefs = context_->prefs())
    prefs->Set(spellcheck::kSpellCheckEnabledPreference, base::Value(enabled));
}

// True only for a stored boolean true; no store, no value or a value of another type counts as
// off.
bool Session::IsSpellCheckEnabled() {
  platform::prefs::PrefService* prefs = context_->prefs();
  const base::Value* value =
      prefs ? prefs->GetValue(spellcheck::kSpellCheckEnabledPreference) : nullptr;
  return value && value->is_bool() && value->GetBool();
}

// ---- Custom words ----------------------------------------------------------------------

v8::Local<v8::Promise> Session::ListDictionaryWords(v8::Isolate* isolate) {
  PendingPromise promise(isolate);
  // The handle is taken before the promise can be moved into the waiter, because it is returned on
  // every path.
  v8::Local<v8::Promise> handle = promise.GetPromise();
  spellcheck::SpellcheckService* service = ServiceOf(context_);
  if (!service || !service->custom_dictionary()) {
    promise.RejectWithErrorMessage(kNoSpellCheckerError);
    return handle;
  }
  spellcheck::CustomDictionary* words = service->custom_dictionary();
  if (words->IsLoaded()) {
    promise.ResolveWithConverted(std::vector<std::string>(words->words().begin(), words->words().end()));
    return handle;
  }
  // The waiter owns itself and registers in its constructor. It must exist before Load is called,
  // or a load that finishes at once would notify nobody and the promise would stay pending.
  new DictionaryWordsWaiter(isolate, std::move(promise), service);
  words->Load();
  return handle;
}

bool Session::AddDictionaryWord(std::string word) {
  // A session in memory keeps no words.
  if (context_->IsInMemory()) return false;
  spellcheck::SpellcheckService* service = ServiceOf(context_);
  if (!service || !service->custom_dictionary()) return false;
  return service->custom_dictionary()->AddWord(word);
}

bool Session::RemoveDictionaryWord(std::string word) {
  // The same refusals as in AddDictionaryWord: false for an in-memory session, a missing service
  // or a missing dictionary.
  if (context_->IsInMemory()) return false;
  spellcheck::SpellcheckService* service = ServiceOf(context_);
  if (!service || !service->custom_dictionary()) return false;
  return service->custom_dictionary()->RemoveWord(word);
}

// ---- Dictionary events ----------------------------------------------------------------

void Session::ObserveDictionaries() {
  if (spellcheck::SpellcheckService* service = ServiceOf(context_)) {
    // The service receives a plain pointer to a member of this session, so
    // StopObservingDictionaries must run before the session is destroyed if the service is still
    // alive.
    service->SetDictionaryObserver(&dictionary_watch_);
    observed_spellcheck_ = service->GetWeakPtr();
  }
}

void Session::StopObservingDictionaries() {
  // The remembered weak pointer is used, not a new lookup, so the observer is cleared on the very
  // service it was set on, and nothing happens if that service has gone.
  if (spellcheck::SpellcheckService* service = observed_spellcheck_.get())
    service->SetDictionaryObserver(nullptr);
  observed_spellcheck_.reset();
}

// Each of the four watch callbacks passes its language on unchanged as the event's one argument.
void Session::DictionaryWatch::OnDictionaryInitialized(const std::string& language) {
  session_->Emit(kDictionaryInitializedEvent, language);
}

void Session::DictionaryWatch::OnDictionaryDownloadBegin(const std::string& language) {
  session_->Emit(kDictionaryDownloadBeginEvent, language);
}

void Session::DictionaryWatch::OnDictionaryDownloadSuccess(const std::string& language) {
  session_->Emit(kDictionaryDownloadSuccessEvent, language);
}

void Session::DictionaryWatch::OnDictionaryDownloadFailure(const std::string& language) {
  session_->Emit(kDictionaryDownloadFailureEvent, language);
}

// ---- Service workers --------------------------------------------------------------------

v8::Local<v8::Value> Session::ServiceWorkersObject(v8::Isolate* isolate) {
  // Created on first request and then kept, so script sees the same object each time. If creation
  // fails the handle stays empty: this call returns undefined and the next one tries again.
  if (service_workers_.IsEmpty() && context_) {
    v8::Local<v8::Object> workers;
    if (ServiceWorkers::Create(isolate, context_).ToLocal(&workers))
      service_workers_.Reset(isolate, workers);
  }
  if (service_workers_.IsEmpty()) return v8::Undefined(isolate);
  return service_workers_.Get(isolate);
}

}  // namespace brivanel
