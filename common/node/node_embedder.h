// The one object through which a process kind embeds Node.js: it picks the
// libuv loop, initialises Node.js once per process, builds the Node.js
// argument list, creates and loads environments, and keeps the Node.js
// event loop turning beside the platform's message loop.
//
// The loop integration: an embed thread waits until the libuv loop has
// work (epoll_wait on the loop's back-end descriptor, for the loop's own
// time-out), then posts a run-once task to the owner thread, which runs the
// loop once without waiting and lets the embed thread wait again. While a
// pass leaves work due (immediates, due timers, ready I/O, ...), further
// passes run at once on the owner thread, up to a small budget, so that
// busy script pays no thread hand-off per turn; past the budget the next
// passes run in a task of their own. libuv
// offers no way to interrupt that wait when work is added outside a loop
// pass, so whenever script has run on the owner thread (in a task or not)
// and left the loop in a state the embed thread's current wait would miss,
// the embed thread is woken (an async handle) to wait again: a watcher not
// yet registered with the back end, callbacks pending, a time-out of 0, or
// a timer due before the deadline being waited for. Script that changed
// none of these wakes nothing, so an idle process sleeps in its wait.
//
// Order required of the owner: create the environment and make it the
// current one (set_environment), PrepareEmbedThread, StartPolling.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <uv.h>
#include <v8-forward.h>

#include "common/node/node_environment.h"
#include "platform/base/run_loop.h"
#include "platform/base/task_runner.h"
#include "platform/base/weak_ptr.h"

namespace node {
class IsolateData;
class MultiIsolatePlatform;
}

namespace brivanel {

enum class EmbedderKind : int { kBrowser = 0, kRenderer = 1, kUtility = 2, kWorker = 3 };

// The process type text of a kind ("browser", "renderer", ...).
std::string_view ProcessTypeOf(EmbedderKind kind);

// How many Node.js isolate data this process has made.
int IsolateDataMadeCount();

// Whether NodeEmbedder::Initialize has completed in this process.
bool IsNodeInitialized();

// The argument list Node.js was initialised with in this process (its
// program name first); empty before NodeEmbedder::Initialize.
const std::vector<std::string>& NodeInitializationArguments();
// Sets that list where Node.js was initialised without the embedder (the
// run-as-Node road): its program name, then its options.
void SetNodeInitializationArguments(std::vector<std::string> args);

// The runtime's own properties on an environment's `process`, before the
// first script runs: the resources folder, the children's executable and
// the runtime's entries in the version table.
void DefineRuntimeProcessProperties(v8::Local<v8::Context> context, v8::Local<v8::Object> process);

class NodeEmbedder : private platform::base::TaskObserver {
 public:
  // Native stand-in for the app-code-loaded method on `process`.
  using AppCodeLoadedCallback = std::function<void()>;

  static std::unique_ptr<NodeEmbedder> Create(EmbedderKind kind);
  ~NodeEmbedder() override;
  NodeEmbedder(const NodeEmbedder&) = delete;
  NodeEmbedder& operator=(const NodeEmbedder&) = delete;

  // Once per process, before any environment: registers the built-in
  // modules, filters the Node.js options variable and initialises Node.js.
  // Ends the process when Node.js asks for an early return.
  void Initialize(v8::Local<v8::Context> context);
  // The argument list Node.js is initialised with.
  std::vector<std::string> BuildNodeArguments() const;
  // The Node.js options of the command line that reach Node.js: the
  // argument list without the program name and the runtime's own options
  // (what Node.js shows as the process's exec arguments).
  std::vector<std::string> ReachingCommandLineOptions() const;
  // Node.js options the owner passes to Node.js besides the command line's
  // (a utility process's exec arguments), filtered by the same tables;
  // before Initialize.
  void AddNodeArguments(std::span<const std::string> options);
  // The main script the owner will run (a utility process's), after which
  // an inspector's target is named; before the environment is made.
  void set_main_script(std::string path) { main_script_ = std::move(path); }

  // Before the isolate is made: filters the Node.js options variable (as
  // Initialize would, once per process) and hands the V8 options among the
  // variable's options, the command line's that reach Node.js and
  // `exec_args` to V8, which sizes the heap from its flags as the isolate
  // is made; Node.js reads them only after that.
  void PassV8OptionsBeforeIsolate(std::span<const std::string> exec_args = {});

  // Creates the environment of this kind in `context`. Empty when Node.js
  // could not create it (logged).
  NodeEnvironmentPtr CreateEnvironment(v8::Local<v8::Context> context,
                                       node::MultiIsolatePlatform* platform,
                                       std::vector<std::string> args,
                                       std::vector<std::string> exec_args,
                                       AppCodeLoadedCallback app_code_loaded = {});
  // The renderer kind's environments share one isolate data, made with the
  // first of them and kept for the embedder's life: its pages come and go
  // on the one isolate.
  // As above with the process's own arguments, and as exec arguments the
  // command line's Node.js options that reach Node.js.
  NodeEnvironmentPtr CreateEnvironmentWithArgs(v8::Local<v8::Context> context,
                                               node::MultiIsolatePlatform* platform,
                                               AppCodeLoadedCallback app_code_loaded = {});
  // Runs Node.js's bootstrap, the runtime's preload step and this kind's
  // initialisation script, then emits the loaded event on `process`. False
  // when the initialisation script could not run to its end; the failure
  // was logged and `error` receives its message.
  bool LoadEnvironment(NodeEnvironmentHandle* environment, std::string* error = nullptr);

  // LoadEnvironment in two steps, for an environment made before the
  // context it serves is anyone's (a spare renderer's): Ahead runs Node.js's
  // bootstrap and the runtime's preload step, which nothing of a frame
  // bears on; Finish, once the frame's values are on `process`, the kind's
  // initialisation script and the loaded event. False (Finish: the script's
  // failure logged and in `error`) when a step could not run.
  bool LoadEnvironmentAhead(NodeEnvironmentHandle* environment);
  bool FinishLoadEnvironment(NodeEnvironmentHandle* environment, std::string* error = nullptr);

  void SetAppCodeLoaded() { app_code_loaded_ = true; }
  bool app_code_loaded() const { return app_code_loaded_; }
  // Browser kind: runs the loop in blocking passes until the app code has
  // loaded, `stop_early` answers true, or the loop has nothing left.
  void JoinAppCode(const std::function<bool()>& stop_early);

  // The fatal-error callback of every isolate set up here; never returns.
  [[noreturn]] static void OnFatalError(const char* location, const char* message);

  // Loop integration.
  void PrepareEmbedThread();
  void StartPolling();
  // After the environment was cleared and another set: polls again with
  // it, starting the polling when it never started (renderer frames come
  // and go; the loop outlives each of their environments).
  void ResumePolling();
  // Posts the run-once task to the owner thread.
  void WakeupMainThread();
  // Makes a waiting embed thread wait again with a fresh time-out, whatever
  // the loop's state. After script, and after every task of the owner
  // thread, the embedder wakes it itself when the loop needs it.
  void WakeupEmbedThread();
  // Whether the loop holds work that the embed thread's current wait would
  // not see: watchers not yet registered with the back end, pending
  // callbacks, a time-out of 0, or a timer due before the deadline the
  // embed thread waits for. Owner thread.
  bool NeedsFreshWait() const;
  // Whether the loop has anything alive besides the embedder's own handle,
  // which keeps it alive for as long as the embedder polls.
  bool IsLoopAlive();
  // Runs after every pass that left the loop nothing alive but that handle,
  // so that an owner can end the environment as Node.js does when its loop
  // runs dry (the utility kind). It may clear the environment.
  void set_loop_drained_callback(std::function<void()> callback) {
    loop_drained_callback_ = std::move(callback);
  }

  // Writes out what is still queued for standard output and error when they
  // are pipes or sockets, whose writes in Node.js complete in later loop
  // passes: whenever one can take more the loop runs once without waiting,
  // until nothing is queued or `deadline` has passed. While an environment
  // is current its streams hand on what they buffered as earlier writes
  // complete, and script that falls due meanwhile runs as in any pass; once
  // it has stopped only what libuv holds is written. Not within a pass.
  void DrainStdioWrites(std::chrono::steady_clock::time_point deadline);

  EmbedderKind kind() const { return kind_; }
  uv_loop_t* uv_loop() const { return loop_; }
  NodeEnvironmentHandle* environment() const { return environment_; }
  void set_environment(NodeEnvironmentHandle* environment);
  bool embed_thread_started() const { return embed_thread_started_; }
  bool polling_started() const { return polling_started_; }

 private:
  explicit NodeEmbedder(EmbedderKind kind);

  // Names on standard error, once per process, each Node.js option of the
  // command line that BuildNodeArguments left out, with the reason.
  static void ReportDroppedOptions(v8::Local<v8::Context> context, v8::Local<v8::Object> process);
  // The options variables' filter, once per process.
  static void FilterOptionsVariables();

  static void EmbedThreadMain(void* arg);
  void PollEvents();
  void UvRunOnce();
  // After a pass: whether the loop holds work that another pass would do at
  // once (due timers, immediates, pending or closing callbacks, watchers to
  // register, ready I/O). Owner thread.
  bool WorkIsDue();
  // One libuv pass that does not wait, in the environment's context with
  // Node.js's own checkpoints; `after` runs before the pass counts as over.
  void RunPass(const std::function<void()>& after);
  void StopWatchingScript();
  void StartWatchingScript();
  // Wakes the embed thread when NeedsFreshWait says so; at most once per
  // pass, and never during a pass (its end sets the next wait).
  void WakeIfNeeded();

  // TaskObserver, on the owner thread while polling.
  void WillProcessTask(const platform::base::PendingTask& task) override {}
  void DidProcessTask(const platform::base::PendingTask& task) override;
  static void OnCallCompleted(v8::Isolate* isolate);
  static void OnMicrotasksCompleted(v8::Isolate* isolate, void* data);

  const EmbedderKind kind_;
  uv_loop_t own_loop_{};
  uv_loop_t* loop_ = nullptr;
  platform::base::SingleThreadTaskRunnerPtr main_task_runner_;
  bool polling_started_ = false;
  bool app_code_loaded_ = false;
  std::atomic<bool> closing_{false};
  // Keeps the loop alive while polling, and wakes the embed thread.
  uv_async_t* dummy_handle_ = nullptr;
  uv_thread_t embed_thread_{};
  uv_sem_t embed_semaphore_{};
  // What was set up, so that the destructor undoes exactly that.
  bool own_loop_initialized_ = false;
  bool dummy_handle_initialized_ = false;
  bool semaphore_initialized_ = false;
  bool embed_thread_started_ = false;
  // The time-out of the embed thread's next wait, computed on the owner
  // thread at the end of each pass (the loop's timers are not the embed
  // thread's to read).
  std::atomic<int> poll_timeout_ms_{0};
  // The loop time (uv_now) at which the embed thread's wait ends; the
  // maximum for a wait without time-out. Owner thread.
  uint64_t waited_deadline_ = UINT64_MAX;
  // A pass is running, or one will run before the embed thread waits again
  // (it has been woken): the pass's end computes the next wait.
  bool in_pass_ = false;
  bool wake_pending_ = false;
  // A run-once task found no environment: the embed thread waits on its
  // semaphore until a pass runs again.
  bool paused_ = false;
  v8::Isolate* watched_isolate_ = nullptr;
  NodeEnvironmentHandle* environment_ = nullptr;
  // The renderer kind's one isolate data, for all its environments.
  node::IsolateData* shared_isolate_data_ = nullptr;
  std::function<void()> loop_drained_callback_;
  std::vector<std::string> added_arguments_;
  std::string main_script_;
  // Made on the owner thread, copied by the embed thread for each post.
  platform::base::WeakPtr<NodeEmbedder> weak_this_;
  platform::base::WeakPtrFactory<NodeEmbedder> weak_factory_{this};
};

}  // namespace brivanel
