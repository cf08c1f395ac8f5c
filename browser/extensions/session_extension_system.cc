/*
 * Builds and runs the extension system of a session. EnsureExtensionServiceFactoriesBuilt
 * registers a factory that makes one system per on-disk context; InitForRegularContext then
 * creates the loader, the script manager and the background hosts around one shared registry and
 * adds the built-in component. Work that must wait is queued by RunWhenReady until
 * FinishInitialization releases it. Shutdown drops the loader and script manager before the object
 * itself goes, so later calls have to cope with their absence.
 */
#include "browser/extensions/extension_background_hosts.h"
#include "browser/extensions/session_extension_system.h"

#include "browser/browser_process_services.h"
#include "browser/extensions/extension_names.h"
#include "browser/session_context.h"
#include "common/node/names.h"
#include "platform/base/logging.h"
#include "platform/base/path_service.h"
#include "platform/base/task_runner.h"
#include "platform/base/thread_pool.h"
#include "platform/extensions/extension.h"
#include "platform/extensions/names.h"

namespace brivanel {

namespace base = platform::base;
namespace extensions = platform::extensions;

namespace {

// The viewer of the document type: a page that shows what it was handed.
// Its key fixes its id.
constexpr std::string_view kBuiltInManifest = R"json({
  "manifest_version": 2,
  "name": "Document Viewer",
  "version": "1",
  "description": "Shows documents of the viewer's type.",
  "key": "YnJpdmFuZWwgYnVpbHQtaW4gZG9jdW1lbnQgdmlld2VyIGNvbXBvbmVudCBrZXk=",
  "mime_types": ["application/pdf"],
  "mime_types_handler": "index.html"
})json";

// Prefers the process's shared file runner, then a new sequence of the thread pool, then the
// caller's own sequence. With none of these the result is null.
base::SequencedTaskRunnerPtr FileRunner() {
  if (BrowserProcessServices* process = BrowserProcessServices::Get())
    if (base::SequencedTaskRunnerPtr runner = process->file_task_runner()) return runner;
  if (base::ThreadPool* pool = base::ThreadPool::Get()) return pool->CreateSequencedTaskRunner();
  return base::SequencedTaskRunner::HasCurrentDefault()
             ? base::SequencedTaskRunner::GetCurrentDefault()
             : nullptr;
}

}  // namespace

void EnsureExtensionServiceFactoriesBuilt() {
  // The initialiser of a function-local static runs once, so repeated calls do not register the
  // factory twice.
  static const bool registered = [] {
    platform::content::KeyedServiceRegistry::GetInstance()->RegisterFactory(
        kExtensionSystemServiceName,
        base::BindRepeating([](platform::content::BrowserContext* browser_context)
                                -> std::unique_ptr<platform::content::KeyedService> {
          // Every browser context of this runtime is a session context.
          auto* context = static_cast<SessionContext*>(browser_context);
          // A null service is how an in-memory session ends up without an extension system; Get
          // then returns null for it, and callers have to check.
          if (context->IsInMemory()) return nullptr;
          return std::make_unique<SessionExtensionSystem>(context);
        }),
        base::BindRepeating(&extensions::ExtensionPrefs::RegisterPrefs));
    return true;
  }();
  (void)registered;
}

// static
SessionExtensionSystem* SessionExtensionSystem::Get(platform::content::BrowserContext* context) {
  // This is a plain lookup: with `create` false, asking for the system does not bring one into
  // being.
  if (!context || context->IsOffTheRecord()) return nullptr;
  return static_cast<SessionExtensionSystem*>(
      platform::content::KeyedServiceRegistry::GetInstance()->GetServiceForContext(
          context, kExtensionSystemServiceName, /*create=*/false));
}

SessionExtensionSystem::SessionExtensionSystem(SessionContext* context)
    : context_(context),
      prefs_(context->prefs()),
      store_factory_(std::make_shared<extensions::ValueStoreFactory>(context->GetPath())) {}

// Weak pointers are cut first, so nothing reaches a half-destroyed system through them. Tasks
// still waiting for readiness are destroyed without being run. The loader and script manager hold
// pointers to `registry_`, which is still alive here.
SessionExtensionSystem::~SessionExtensionSystem() {
  weak_factory_.InvalidateWeakPtrs();
  ready_tasks_.clear();
  loader_.reset();
  user_scripts_.reset();
}

void SessionExtensionSystem::InitForRegularContext(bool) {
  loader_ = std::make_unique<ExtensionLoader>(&registry_, &prefs_, FileRunner());
  // The script manager starts observing the registry in its constructor, so it is made before the
  // built-in component is added below. That step also needs `loader_`, whose registrar it uses.
  user_scripts_ = std::make_unique<UserScriptManager>(context_, &registry_, context_->prefs());
  background_hosts_ = std::make_unique<ExtensionBackgroundHosts>(context_, &registry_);
  if (!context_->IsInMemory()) LoadBuiltInComponent();
}

void SessionExtensionSystem::FinishInitialization() {
  // Readiness is signalled once; a second call ends the process.
  CHECK(!ready_);
  ready_ = true;
  // The queue is moved to a local list because a task run inline below may call RunWhenReady. With
  // `ready_` already set, such a call does not touch the queue either.
  std::vector<base::OnceClosure> tasks = std::move(ready_tasks_);
  ready_tasks_.clear();
  base::SequencedTaskRunnerPtr runner = base::SequencedTaskRunner::HasCurrentDefault()
                                            ? base::SequencedTaskRunner::GetCurrentDefault()
                                            : nullptr;
  for (base::OnceClosure& task : tasks) {
    if (runner)
      runner->PostTask(std::move(task));
    else
      std::move(task).Run();
  }
}

void SessionExtensionSystem::RunWhenReady(base::OnceClosure task) {
  if (!ready_) return ready_tasks_.push_back(std::move(task));
  // A task is posted even when the system is ready, so the caller's own code finishes first. It
  // runs inline only on a thread that has no task runner.
  if (base::SequencedTaskRunner::HasCurrentDefault())
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(std::move(task));
  else
    std::move(task).Run();
}

void SessionExtensionSystem::LoadExtension(const base::FilePath& path, int flags,
                                           ExtensionLoader::LoadReply reply) {
  // Shut down: the caller still hears, so no promise waits for ever.
  if (!loader_)
    return std::move(reply).Run(nullptr, std::string(kLoadFailedPrefix) + path.AsUTF8Unsafe() +
                                             std::string(kLoadFailedSeparator) +
                                             std::string(kSessionShutDownError));
  loader_->LoadExtension(path, flags, std::move(reply));
}

void SessionExtensionSystem::ReloadExtension(const std::string& id) {
  // After shutdown this does nothing, and the caller is not told, as there is no reply to run.
  if (loader_) loader_->ReloadExtension(id);
}

void SessionExtensionSystem::Shutdown() {
  // The background hosts are told to stop while the other parts still exist. Their object stays
  // until the destructor, whereas loader() and user_script_manager() return null from here on.
  if (background_hosts_) background_hosts_->Shutdown();
  loader_.reset();
  user_scripts_.reset();
}

// static
base::FilePath SessionExtensionSystem::BuiltInComponentFolder() {
  base::FilePath exe_dir;
  base::PathService::Get(base::DIR_EXE, &exe_dir);
  return exe_dir.Append(kResourcesFolderName).Append(kBuiltInFolderName);
}

// static
std::string_view SessionExtensionSystem::BuiltInComponentManifest() { return kBuiltInManifest; }

// Uses the manifest text compiled into the program; the folder only serves as the extension's
// path. A failure is logged and the session goes on without the component.
void SessionExtensionSystem::LoadBuiltInComponent() {
  std::string error;
  std::optional<base::Value::Dict> manifest =
      extensions::ParseManifestText(BuiltInComponentManifest(), &error);
  if (!manifest) {
    LOG(ERROR) << kBuiltInManifestError;
    return;
  }
  std::shared_ptr<const extensions::Extension> extension = extensions::Extension::Create(
      BuiltInComponentFolder(), extensions::ManifestLocation::kComponent, std::move(*manifest),
      extensions::kRequireKey, &error);
  if (!extension) {
    LOG(ERROR) << kBuiltInManifestError << ": " << error;
    return;
  }
  // SendMimeHandlerStream chooses the viewer's streams by comparing with this constant, so a
  // changed manifest key needs a changed constant.
  DCHECK_EQ(extension->id(), kBuiltInComponentId);
  loader_->registrar()->AddExtension(std::move(extension));
}

}  // namespace brivanel
