// A frame of this renderer as page-level code sees it: its place in the
// frame tree, its opener and name, the origin of its document, whether it
// still shows the initial empty document, and its script contexts: the
// main world's (the context of the document now committed; empty before the
// first commit and between a document's teardown and the next one) and the
// isolated worlds' of that document. Owned by its RenderFrame. Renderer
// main thread.
//
// Isolated worlds: further contexts of the document, made on first use,
// each with a security token of its own (never the main world's, nor
// another world's), and no document engine of their own: whatever they see
// of the page is given to them. Distinct tokens are what makes V8 keep
// worlds apart where script could otherwise walk across: it censors a
// function's `caller` of another world and leaves other worlds' frames out
// of structured stack traces; code of ours that touches an object of
// another world enters that object's own context first. Observers hear DidCreateScriptContext(context,
// world) when one is made and WillReleaseScriptContext(context, world) when
// its document goes, before the main world's release.
//
// Script execution: RequestExecuteScript runs sources in a world of the
// committed document and hands back the raw value of each, at once or from
// a task; it may hold the frame's load until it is done.
//
// Loader freeze: while the mode is not kNone, a document the frame commits
// gets its context and the context notices but is neither parsed nor run
// (so none of its scripts run) until the mode returns to kNone; the mode is
// the frame's, kept across documents. A document already parsing when the
// mode is set goes on.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <v8.h>

#include "platform/base/callback.h"
#include "platform/base/url.h"

namespace platform::content {

class RenderFrame;
class TextCheckClient;

// Isolated world ids the frame accepts: 1 up to (not including) this.
inline constexpr int32_t kEmbedderWorldIdLimit = 1 << 29;
inline constexpr bool IsIsolatedWorldId(int32_t world_id) {
  return world_id > 0 && world_id < kEmbedderWorldIdLimit;
}

// What an isolated world is, process-wide: state its users read back.
struct IsolatedWorldInfo {
  std::string security_origin;  // serialised; empty: none given
  std::string content_security_policy;
  std::string human_readable_name;
  std::string stable_id;
};

struct WebScriptSource {
  std::u16string code;
  base::Url url;  // may be invalid; its text names the script
};

enum class LoaderFreezeMode {
  kNone,            // documents load as they come
  kStrict,          // held: not parsed, no script runs
  kBufferIncoming,  // held the same way; the body is buffered meanwhile
};

struct ScriptExecutionParams {
  enum class Timing {
    kSynchronous,   // inside the call
    kAsynchronous,  // from a task posted to the frame
  };
  enum class PromiseResult {
    kDontWait,  // a promise is handed back as it is
    kAwait,     // its settled value (an empty value for a rejection)
  };
  int32_t world_id = 0;  // 0: the main world
  std::vector<WebScriptSource> sources;
  bool user_activation = false;
  Timing timing = Timing::kSynchronous;
  // The frame's load waits until the completion has run.
  bool wait_for_load = false;
  PromiseResult promise_result = PromiseResult::kDontWait;
};

// Runs once with one value per source, in order, made in the world's
// context: empty where the source threw (or its promise was rejected); no
// values at all when nothing ran (no document, a refused world id, the
// document went first). Called inside a handle scope.
using ScriptExecutionCallback =
    base::OnceCallback<void(const std::vector<v8::Local<v8::Value>>& values)>;

// The kinds of script storage a frame may be asked about.
enum class WebStorageKind : int32_t { kLocal = 0, kSession = 1, kIndexedDB = 2 };

// Answers a frame's content-settings questions; without one the frame
// takes the default answers (storage allowed).
class WebContentSettingsClient {
 public:
  virtual bool AllowStorageAccess(WebStorageKind kind) = 0;

 protected:
  virtual ~WebContentSettingsClient() = default;
};

class WebLocalFrame {
 public:
  WebLocalFrame(const WebLocalFrame&) = delete;
  WebLocalFrame& operator=(const WebLocalFrame&) = delete;

  RenderFrame* render_frame() const { return frame_; }

  // The tree: null parent for a main frame; children in document order.
  WebLocalFrame* Parent() const { return parent_; }
  WebLocalFrame* Top();
  const std::vector<WebLocalFrame*>& Children() const { return children_; }
  bool IsMainFrame() const { return parent_ == nullptr; }
  // The frame whose document opened this one; none yet (no window.open).
  WebLocalFrame* Opener() const { return opener_; }

  const std::string& GetName() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // Who checks the spelling of the frame's edited fields (not owned; its
  // owner clears it before going); none: nothing is checked.
  void SetTextCheckClient(TextCheckClient* client) { text_check_client_ = client; }
  TextCheckClient* GetTextCheckClient() const { return text_check_client_; }
  // The committed document's URL and serialised origin ("null" for an
  // opaque one, and before the first commit).
  const base::Url& GetDocumentURL() const { return url_; }
  const std::string& GetSecurityOrigin() const { return origin_; }
  // The URL standing for that origin, as the browser committed it
  // (invalid before the first commit and for an error document).
  const base::Url& GetOriginURL() const { return origin_url_; }
  // True until the frame's first document commits.
  bool IsOnInitialEmptyDocument() const { return initial_empty_; }

  // World 0's context of the committed document; empty when there is none.
  v8::Local<v8::Context> MainWorldScriptContext() const;
  v8::Isolate* GetIsolate() const { return isolate_; }

  // The page scale the frame's view may take (state only: pages are not
  // painted).
  void SetDefaultPageScaleLimits(float minimum, float maximum) {
    minimum_page_scale_ = minimum;
    maximum_page_scale_ = maximum;
  }
  float minimum_page_scale() const { return minimum_page_scale_; }
  float maximum_page_scale() const { return maximum_page_scale_; }

  // Whether the page's timers and tasks may be slowed while it is hidden,
  // as the browser tells the main frame (state only: nothing here is
  // throttled).
  void SetSchedulerThrottlingAllowed(bool allowed) { scheduler_throttling_allowed_ = allowed; }
  bool scheduler_throttling_allowed() const { return scheduler_throttling_allowed_; }
  // Real-time communication's network-interface policy and UDP port range
  // (0 and 0: any), as the browser last told them (state only).
  struct RtcPolicy {
    std::string ip_handling_policy;
    uint32_t udp_min_port = 0;
    uint32_t udp_max_port = 0;
  };
  void SetRtcPolicy(RtcPolicy policy) { rtc_policy_ = std::move(policy); }
  const RtcPolicy& rtc_policy() const { return rtc_policy_; }
  // Not owned; null: the default answers.
  void SetContentSettingsClient(WebContentSettingsClient* client) { content_settings_ = client; }
  WebContentSettingsClient* GetContentSettingsClient() const { return content_settings_; }

  // The context of `world_id` in the committed document: world 0 is the
  // main world; an isolated world's is made (and announced) on first use.
  // Empty without a document or for an id that is neither.
  v8::Local<v8::Context> GetScriptContextFromWorldId(int32_t world_id);
  // Where a new isolated world's context comes from: the embedder may hand
  // over one it prepared ahead for `frame`'s world `world_id` (a bare
  // context of this isolate no script has reached); empty: a bare new one.
  using WorldContextSupplier =
      base::RepeatingCallback<v8::Local<v8::Context>(RenderFrame* frame, int32_t world_id)>;
  static void SetWorldContextSupplier(WorldContextSupplier supplier);
  // The frame owning `context` (any world's) and the world; null for none.
  static WebLocalFrame* FromContext(v8::Local<v8::Context> context,
                                    int32_t* world_id = nullptr);

  // Sets the information of an isolated world for the whole process; ids
  // that are not isolated-world ids are ignored.
  void SetIsolatedWorldInfo(int32_t world_id, IsolatedWorldInfo info);
  static const IsolatedWorldInfo* GetIsolatedWorldInfo(int32_t world_id);

  // Runs `params.sources` in their world; `callback` runs exactly once
  // (see ScriptExecutionCallback), inside this call when everything was
  // synchronous.
  void RequestExecuteScript(ScriptExecutionParams params, ScriptExecutionCallback callback);
  // Set while a source given user activation runs, and kept after.
  bool HasTransientUserActivation() const { return user_activation_; }

  // Tests: a frame opened by script, still on its initial empty document.
  void SetOpenerForTesting(WebLocalFrame* opener) { opener_ = opener; }
  void SetInitialEmptyDocumentForTesting(bool initial_empty) { initial_empty_ = initial_empty; }

  void SetLoaderFreezeMode(LoaderFreezeMode mode);
  LoaderFreezeMode GetLoaderFreezeMode() const { return freeze_mode_; }

 private:
  friend class RenderFrame;
  friend class RenderThread;
  friend struct std::default_delete<WebLocalFrame>;
  struct Execution;
  WebLocalFrame(RenderFrame* frame, v8::Isolate* isolate, WebLocalFrame* parent,
                std::string name);
  ~WebLocalFrame();

  // The committed document's isolated worlds go, each announced.
  void ReleaseWorldContexts();
  // Executions not yet complete hear, from a task, that nothing ran.
  void DropExecutions();
  void RunExecution(uint64_t id);
  void SettleExecution(uint64_t id, size_t index, v8::Local<v8::Value> value);
  void FinishExecution(uint64_t id);
  static void OnPromiseSettled(const v8::FunctionCallbackInfo<v8::Value>& info);

  RenderFrame* const frame_;
  v8::Isolate* const isolate_;
  WebLocalFrame* parent_;
  WebLocalFrame* opener_ = nullptr;
  std::vector<WebLocalFrame*> children_;
  TextCheckClient* text_check_client_ = nullptr;
  std::string name_;
  base::Url url_;
  std::string origin_ = "null";
  base::Url origin_url_;
  bool initial_empty_ = true;
  float minimum_page_scale_ = 1.0f;
  float maximum_page_scale_ = 4.0f;
  bool scheduler_throttling_allowed_ = true;
  RtcPolicy rtc_policy_;
  WebContentSettingsClient* content_settings_ = nullptr;
  bool user_activation_ = false;
  LoaderFreezeMode freeze_mode_ = LoaderFreezeMode::kNone;
  v8::Global<v8::Context> context_;
  // The released document's context, still behind the frame's window (its
  // global proxy) until the next document's context takes the proxy over:
  // the window others keep is one object for the frame's whole life.
  v8::Global<v8::Context> previous_context_;
  struct WorldContext {
    int32_t world_id;
    v8::Global<v8::Context> context;
  };
  std::vector<WorldContext> worlds_;
  std::vector<std::unique_ptr<Execution>> executions_;
};

}  // namespace platform::content
