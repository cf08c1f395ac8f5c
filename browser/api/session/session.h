// The script object of one session context: at most one per context, made
// the first time anything asks for it (the session module, a page), pinned
// by its own strong handle and destroyed with the runtime's exit cleanup.
// Its members configure and query the session's network (through
// SessionNetworkSetup) and tell where it keeps its data. UI thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <v8-forward.h>
#include <v8-persistent-handle.h>

#include "common/bindings/bound_method.h"
#include "common/bindings/script_event.h"
#include "common/bindings/script_function.h"
#include "common/bindings/script_object_base.h"
#include "platform/base/file_path.h"
#include "platform/base/unguessable_token.h"
#include "platform/base/values.h"
#include "platform/base/weak_ptr.h"
#include "platform/binding/per_isolate_data.h"
#include "platform/content/download/download_manager.h"
#include "platform/extensions/extension_registry.h"
#include "platform/spellcheck/spellcheck_service.h"

namespace platform::content {
class BrowserContext;
}

namespace brivanel {

class SessionContext;
class SessionExtensionSystem;

class Session : public PlatformWrappable<Session>,
                public EventSourceMixin<Session>,
                public ExitCleanupMember {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  // The context of a partition text: the empty text and the persistent
  // prefix alone the default session, the prefix and a name that name on
  // disk, any other text in memory.
  static SessionContext* ContextForPartition(const std::string& partition,
                                             platform::base::Value::Dict options = {});

  // The session object of `context`, or null; never creates.
  static Session* FromBrowserContext(platform::content::BrowserContext* context);
  // The session object's wrapper, made (and announced to the application)
  // when the context has none yet. Empty when no wrapper can be made.
  static v8::MaybeLocal<v8::Object> CreateFrom(v8::Isolate* isolate, SessionContext* context);
  static v8::MaybeLocal<v8::Object> ForPartition(v8::Isolate* isolate,
                                                 const std::string& partition,
                                                 platform::base::Value::Dict options);
  // Nothing for an empty or relative path: a rejected promise nobody holds
  // reports it.
  static std::optional<v8::Local<v8::Object>> ForPath(v8::Isolate* isolate,
                                                      const platform::base::FilePath& path,
                                                      platform::base::Value::Dict options);
  // Emits `name` on the session's script object with (event, details,
  // callback as a one-time function); false, and nothing emitted, when the
  // session has no wrapper. Returns whether a listener prevented the
  // default; `heard`, when given, is whether any listener ran.
  static bool EmitWithDetailsAndCallback(Session* session, std::string_view name,
                                         platform::base::Value::Dict details,
                                         NativeFunctionCallback callback, bool* heard = nullptr);

  // The session a script value is the wrapper of, or null.
  static Session* FromScriptValue(v8::Isolate* isolate, v8::Local<v8::Value> value);

  // The class as script sees it; calling it, with or without new, throws.
  static v8::Local<v8::Function> GetConstructor(v8::Isolate* isolate,
                                                v8::Local<v8::Context> context);

  SessionContext* context() const { return context_; }
  const platform::base::UnguessableToken& emulation_id() const { return emulation_id_; }

  const char* GetTypeName() override;

  // Members.
  v8::Local<v8::Promise> LookUpHost(ScriptArguments* args);
  v8::Local<v8::Promise> LookUpProxy(ScriptArguments* args);
  v8::Local<v8::Promise> ComputeHttpCacheSize(v8::Isolate* isolate);
  v8::Local<v8::Promise> ClearHttpCache(v8::Isolate* isolate);
  v8::Local<v8::Promise> SetProxyConfig(ScriptArguments* args);
  v8::Local<v8::Promise> ReloadProxyConfig(v8::Isolate* isolate);
  void EmulateNetworkConditions(ScriptArguments* args);
  void ClearNetworkConditions();
  v8::Local<v8::Promise> ClearHostCache(v8::Isolate* isolate);
  void SetDefaultCredentialServers(const std::string& allowlist);
  bool IsStoredOnDisk();
  void SetUserAgentOverride(ScriptArguments* args);
  std::string GetEffectiveUserAgent();
  void SetTlsConfig(ScriptArguments* args);
  // A function (or null: the service's own verdict) deciding every server
  // certificate of the session's context.
  void SetCertificateVerifyProc(ScriptArguments* args);
  // A function or null; anything else throws and keeps the handler.
  void InstallDisplayMediaHandler(ScriptArguments* args);
  void StartPreconnect(ScriptArguments* args);
  // The session's permission deciders (session_permissions.cc): a function,
  // or null to remove it; anything else throws and keeps the old one.
  void InstallPermissionRequestHandler(ScriptArguments* args);
  void InstallPermissionCheckHandler(ScriptArguments* args);
  void InstallDevicePermissionHandler(ScriptArguments* args);
  void InstallProtectedUsbClassesHandler(ScriptArguments* args);
  void InstallBluetoothPairingHandler(ScriptArguments* args);
  v8::Local<v8::Promise> CloseNetworkConnections(v8::Isolate* isolate);
  v8::Local<v8::Value> GetStoragePath(v8::Isolate* isolate);
  v8::Local<v8::Value> ProtocolObject(v8::Isolate* isolate);
  // Made on first use and kept for the session's life.
  v8::Local<v8::Value> CookiesObject(v8::Isolate* isolate);
  // The session's request hooks, made on first read.
  v8::Local<v8::Value> RequestHooksObject(v8::Isolate* isolate);
  v8::Local<v8::Value> NetworkLogRecorderObject(v8::Isolate* isolate);
  // Clearing what the session keeps (session_storage.cc).
  v8::Local<v8::Promise> ClearPartitionData(ScriptArguments* args);
  void FlushPartitionData();
  v8::Local<v8::Promise> ClearHttpAuthCache(v8::Isolate* isolate);
  void SetCodeCacheDirectory(ScriptArguments* args);
  v8::Local<v8::Promise> ClearScriptCodeCaches(ScriptArguments* args);
  // A promise, or undefined after a thrown error.
  v8::Local<v8::Value> ClearBrowsingData(ScriptArguments* args);
  // Downloads (session_downloads.cc).
  void SetDownloadDirectory(ScriptArguments* args);
  void StartDownload(ScriptArguments* args);
  void RestoreInterruptedDownload(ScriptArguments* args);
  // The whole body behind a request body's data-pipe id (a request hook's
  // or a protocol handler's request), once; rejected for an unknown id.
  v8::Local<v8::Promise> ReadDataPipe(ScriptArguments* args);
  void OnNewDownload(platform::content::DownloadItem* item);
  // Preloads and spell checking (session_spellcheck.cc).
  void SetPreloadList(std::vector<platform::base::FilePath> paths);
  std::vector<platform::base::FilePath> GetPreloadList();
  v8::Local<v8::Value> GetSpellCheckLanguages(v8::Isolate* isolate);
  void SetSpellCheckLanguages(ExceptionRaiser raiser, std::vector<std::string> languages);
  static std::vector<std::string> AvailableSpellCheckLanguages();
  static void SetDictionaryBaseUrl(ExceptionRaiser raiser, std::string url);
  v8::Local<v8::Promise> ListDictionaryWords(v8::Isolate* isolate);
  bool AddDictionaryWord(std::string word);
  bool RemoveDictionaryWord(std::string word);
  void SetSpellCheckEnabled(bool enabled);
  bool IsSpellCheckEnabled();
  // Extensions (session_extensions.cc).
  v8::Local<v8::Promise> LoadUnpackedExtension(ScriptArguments* args);
  void DropExtension(const std::string& id);
  v8::Local<v8::Value> FindExtension(v8::Isolate* isolate, const std::string& id);
  v8::Local<v8::Value> ListExtensions(v8::Isolate* isolate);
  // The session's service workers, made on first read.
  v8::Local<v8::Value> ServiceWorkersObject(v8::Isolate* isolate);

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

 private:
  Session(v8::Isolate* isolate, SessionContext* context);
  ~Session() override;

  static Builder BuildPrototype(v8::Isolate* isolate);
  static void RunPreconnect(platform::base::WeakPtr<Session> session, std::string url, int sockets);

  // Releases the handles below before the isolate goes (a session still
  // alive then is deleted after the isolate, when handles cannot be reset).
  class IsolateWatch : public platform::binding::PerIsolateData::DisposeObserver {
   public:
    explicit IsolateWatch(Session* session) : session_(session) {}
    void OnBeforeDispose(v8::Isolate*) override;
    void OnDisposed() override { disposed_ = true; }
    bool disposed() const { return disposed_; }

   private:
    Session* session_;
    bool disposed_ = false;
  };

  IsolateWatch isolate_watch_{this};
  class DownloadWatch : public platform::content::DownloadManager::Observer {
   public:
    explicit DownloadWatch(Session* session) : session_(session) {}
    void OnDownloadCreated(platform::content::DownloadManager* manager,
                           platform::content::DownloadItem* item) override;

   private:
    Session* session_;
  };
  void ObserveDownloads();
  void StopObservingDownloads();
  void ShutdownDownloadsForExit();
  DownloadWatch download_watch_{this};
  // The spell checker's dictionary events become the session's.
  class DictionaryWatch : public platform::spellcheck::SpellcheckService::DictionaryObserver {
   public:
    explicit DictionaryWatch(Session* session) : session_(session) {}
    void OnDictionaryInitialized(const std::string& language) override;
    void OnDictionaryDownloadBegin(const std::string& language) override;
    void OnDictionaryDownloadSuccess(const std::string& language) override;
    void OnDictionaryDownloadFailure(const std::string& language) override;

   private:
    Session* session_;
  };
  // The registry's notifications become the session's extension events.
  class ExtensionWatch : public platform::extensions::ExtensionRegistryObserver {
   public:
    explicit ExtensionWatch(Session* session) : session_(session) {}
    void OnExtensionLoaded(const platform::extensions::Extension& extension) override;
    void OnExtensionReady(const platform::extensions::Extension& extension) override;
    void OnExtensionUnloaded(const platform::extensions::Extension& extension,
                             platform::extensions::UnloadedReason reason) override;

   private:
    Session* session_;
  };
  void ObserveExtensions();
  void StopObservingExtensions();
  void EmitExtensionEvent(std::string_view name, const platform::extensions::Extension& extension);
  // A reload's error or warnings, as a process warning.
  void ReportExtensionProblem(const std::string& text);
  static void BindExtensionMembers(Builder& builder);
  ExtensionWatch extension_watch_{this};
  platform::base::WeakPtr<SessionExtensionSystem> observed_extensions_;
  void ObserveDictionaries();
  void StopObservingDictionaries();
  static void BindSpellCheckMembers(Builder& builder, v8::Isolate* isolate);
  DictionaryWatch dictionary_watch_{this};
  platform::base::WeakPtr<platform::spellcheck::SpellcheckService> observed_spellcheck_;
  v8::Global<v8::Object> service_workers_;
  platform::base::WeakPtr<platform::content::DownloadManager> observed_downloads_;
  v8::Global<v8::Object> pinned_wrapper_;
  v8::Global<v8::Object> protocol_;
  v8::Global<v8::Object> cookies_;
  v8::Global<v8::Object> request_hooks_;
  v8::Global<v8::Object> network_log_;
  v8::Isolate* isolate_;
  platform::base::UnguessableToken emulation_id_;
  SessionContext* context_;
  platform::base::WeakPtrFactory<Session> weak_factory_{this};
};

// Adds the session module to Node.js's linked modules.
void RegisterSessionModule();

}  // namespace brivanel
