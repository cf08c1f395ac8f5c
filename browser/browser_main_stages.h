// The browser process's start-up stages: the engine calls them in a fixed
// order while it brings the browser process up, runs the UI message loop
// and tears it down. They start Node.js and the application's main script
// before anything else of the browser exists, keep the Node.js event loop
// turning beside the UI loop from the stage before the main loop on, tell
// the lifecycle that launching has finished, and after the main loop stop
// Node.js in a safe order. One per browser process, owned by the engine.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "common/node/node_environment.h"
#include "platform/content/content_client.h"

namespace brivanel {

class AppLifecycle;
class AppViewsDelegate;
class BrowserProcessServices;
class ExtensionCommonClient;
class ExtensionHostClient;
class FileIconLoader;
class IsolateHost;
class NodeEmbedder;
class ProcessBindings;
class QuitSignals;
struct RemoteDebugging;

class BrowserMainStages : public platform::content::BrowserMainParts {
 public:
  BrowserMainStages();
  ~BrowserMainStages() override;
  BrowserMainStages(const BrowserMainStages&) = delete;
  BrowserMainStages& operator=(const BrowserMainStages&) = delete;

  // The instance; null before the first one.
  static BrowserMainStages* Get();

  // Stores `code` as the process's exit code once the main loop exists
  // (from the stage before it runs on: true); before that nothing is
  // stored (false) and the caller exits at once.
  bool SetExitCode(int code);
  // The code the process ends with: the stored one (app.exit(),
  // process.exit()) wins; without one, what the application left in
  // process.exitCode (normalised; 0 when unset), as a quit carries it.
  int GetExitCode() override;

  // Rebuilds the engine's feature list after the application's main script
  // has run (it may have appended feature switches). Set by whoever creates
  // the stages; nothing is rebuilt without it.
  void set_feature_list_initializer(std::function<void()> initializer) {
    feature_list_initializer_ = std::move(initializer);
  }

  // The stages, in the order the engine calls them.
  int PreEarlyInitialization() override;
  void PostEarlyInitialization() override;
  void ToolkitInitialized() override;
  void PreCreateMainMessageLoop() override;
  int PreCreateThreads() override;
  void PostCreateThreads() override;
  int PreMainMessageLoopRun() override;
  void WillRunMainMessageLoop(platform::base::RepeatingClosure quit_closure) override;
  void PostMainMessageLoopRun() override;
  void PostDestroyThreads() override;

  // The application's folder is known and its main script about to run:
  // the spare renderer starts beside it (once), so that a window made as
  // the application becomes ready finds its renderer already up.
  void StartSpareRenderer();

  NodeEmbedder* node_embedder() const { return node_embedder_.get(); }
  AppLifecycle* lifecycle() const { return lifecycle_.get(); }
  BrowserProcessServices* services() const { return services_.get(); }
  NodeEnvironmentHandle* environment() const { return environment_.get(); }

  // The loader of files' icons, made on first use (UI thread).
  FileIconLoader* GetFileIconLoader();

 private:
  // The Node.js half of the post-early stage: ends the process (non-zero)
  // when Node.js or the application cannot be started.
  void InitializeNode();
  void InstallAppIdentity();
  // Node.js's exit event with `code` in process.exitCode; the code the
  // listeners leave there, or empty when there was no event or a listener
  // ended the environment (its code then went through the exit handler).
  std::optional<int> EmitExitEvent(int code);

  std::unique_ptr<AppViewsDelegate> views_delegate_;
  std::unique_ptr<BrowserProcessServices> services_;
  int exit_code_ = 0;
  bool has_exit_code_ = false;
  // Whether exit_code_ was stored by an exit (or the end of the exit
  // event) rather than left at its default.
  bool exit_code_stored_ = false;
  static constexpr int kWorkerThreads = 4;
  bool started_thread_pool_ = false;
  bool spare_renderer_started_ = false;
  // Set when Node.js's exit handler runs (process.exit(), an uncaught
  // exception).
  bool exit_handler_ran_ = false;
  std::unique_ptr<NodeEmbedder> node_embedder_;
  std::unique_ptr<ProcessBindings> process_bindings_;
  std::unique_ptr<IsolateHost> isolate_host_;
  NodeEnvironmentPtr environment_;
  // From the environment's creation until shutdown begins.
  std::unique_ptr<QuitSignals> quit_signals_;
  std::unique_ptr<AppLifecycle> lifecycle_;
  std::unique_ptr<FileIconLoader> file_icon_loader_;
  // The debugging server or pipe, from the main loop until after it.
  std::unique_ptr<RemoteDebugging> remote_debugging_;
  // What the extensions framework asks of every process and of the
  // browser, from the main loop on.
  std::unique_ptr<ExtensionCommonClient> extension_common_client_;
  std::unique_ptr<ExtensionHostClient> extension_host_client_;
  std::function<void()> feature_list_initializer_;
};

}  // namespace brivanel
