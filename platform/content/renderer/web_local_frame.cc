/*
 * Connects a frame to its V8 contexts, one for the main world and one for each isolated world
 * created on demand, and runs scripts in them. A script request becomes an Execution with a
 * process-wide id: RequestExecuteScript queues it, RunExecution runs its sources, and
 * FinishExecution hands the values to the callback, after OnPromiseSettled and SettleExecution
 * have gathered any awaited promises. Scripts and observers can change or remove almost anything
 * while they run, so executions are looked up again by id afterwards instead of being held by
 * pointer. DropExecutions answers those whose document went away. A registry of live frames lets
 * static functions get from a context or an id back to its frame.
 */
#include "platform/content/renderer/web_local_frame.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/content/renderer/document_engine_names.h"
#include "platform/content/renderer/render_frame.h"
#include "platform/content/renderer/renderer_isolate.h"

namespace platform::content {

namespace {

// Filled by the constructor and emptied by the destructor, so a pointer found here refers to an
// existing frame. The set itself is not destroyed, which keeps it usable during process exit.
std::set<WebLocalFrame*>& LiveFrames() {
  static auto* frames = new std::set<WebLocalFrame*>();
  return *frames;
}

// Keyed by world id alone: the information is shared by all frames of the process and does not
// depend on a context for that world existing.
std::map<int32_t, IsolatedWorldInfo>& WorldInfos() {
  static auto* infos = new std::map<int32_t, IsolatedWorldInfo>();
  return *infos;
}

// Execution ids are unique in the process, so a promise reaction finds its
// execution (or that it is gone) without holding a pointer to it.
uint64_t g_next_execution = 1;

std::string ToUtf8(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  v8::String::Utf8Value text(isolate, value);
  return *text ? std::string(*text, text.length()) : std::string();
}

}  // namespace

// One script request from its arrival until its callback. The frame's list owns it;
// FinishExecution or DropExecutions takes it out.
struct WebLocalFrame::Execution {
  uint64_t id = 0;
  // The frame's document at the time of the request. FinishExecution compares it, so that a late
  // completion does not lower the load delay of a newer document.
  uint64_t document = 0;
  ScriptExecutionParams params;
  ScriptExecutionCallback callback;
  bool delays_load = false;
  // Set before the first source runs, so a second RunExecution for the same id does nothing.
  bool ran = false;
  // One slot per source, in source order. A slot stays empty when its source threw or could not be
  // compiled, or when its awaited promise was rejected.
  std::vector<v8::Global<v8::Value>> values;
  // Awaited promises still unsettled; the execution finishes when this reaches zero.
  size_t waiting = 0;
};

WebLocalFrame::WebLocalFrame(RenderFrame* frame, v8::Isolate* isolate, WebLocalFrame* parent,
                             std::string name)
    : frame_(frame), isolate_(isolate), parent_(parent), name_(std::move(name)) {
  // Parent and child refer to each other by plain pointers. Neither owns the other, so the
  // destructor has to undo both links.
  if (parent_) parent_->children_.push_back(this);
  LiveFrames().insert(this);
}

WebLocalFrame::~WebLocalFrame() {
  LiveFrames().erase(this);
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  // Children are detached, not deleted. Each then counts as the top of its own tree, and its own
  // destructor will not touch this frame.
  for (WebLocalFrame* child : children_) child->parent_ = nullptr;
}

WebLocalFrame* WebLocalFrame::Top() {
  WebLocalFrame* frame = this;
  while (frame->parent_) frame = frame->parent_;
  return frame;
}

// Creates a local handle, so a HandleScope must be open. An empty result means the frame has no
// main-world context at present.
v8::Local<v8::Context> WebLocalFrame::MainWorldScriptContext() const {
  if (context_.IsEmpty()) return {};
  return context_.Get(isolate_);
}

// ---- Worlds -----------------------------------------------------------------------

namespace {
WebLocalFrame::WorldContextSupplier& WorldContextSupplierSlot() {
  static WebLocalFrame::WorldContextSupplier supplier;
  return supplier;
}
}  // namespace

// One supplier serves the whole process and a later call replaces it. Contexts that already exist
// are unaffected.
void WebLocalFrame::SetWorldContextSupplier(WorldContextSupplier supplier) {
  WorldContextSupplierSlot() = std::move(supplier);
}

v8::Local<v8::Context> WebLocalFrame::GetScriptContextFromWorldId(int32_t world_id) {
  if (world_id == 0) return MainWorldScriptContext();
  // Isolated worlds exist only beside a main-world context, so without one nothing is created.
  if (!IsIsolatedWorldId(world_id) || context_.IsEmpty()) return {};
  for (const WorldContext& world : worlds_) {
    if (world.world_id == world_id) return world.context.Get(isolate_);
  }
  v8::EscapableHandleScope scope(isolate_);
  v8::Local<v8::Context> context;
  // A supplier that is missing or returns nothing leads to a plain new context, so a valid world
  // id still gets one.
  if (WorldContextSupplierSlot()) context = WorldContextSupplierSlot().Run(frame_, world_id);
  if (context.IsEmpty()) context = v8::Context::New(isolate_);
  // A token of its own (a new context's, unique to it; a supplied context
  // may have been given one already), so that V8 hands no world's script a
  // function or stack frame of another world.
  context->UseDefaultSecurityToken();
  // Listed before the announcement, so that an observer can map the context back with FromContext,
  // and one that asks for the same world gets this context instead of creating a second.
  worlds_.push_back(WorldContext{world_id, v8::Global<v8::Context>(isolate_, context)});
  {
    v8::Context::Scope context_scope(context);
    ScriptEntryScope entry(isolate_);
    frame_->NotifyScriptContextCreated(context, world_id);
  }
  return scope.Escape(context);
}

// Searches the live frames, main context first and then the isolated worlds. `world_id` may be
// null and is written only on a match, so a caller should initialise it.
WebLocalFrame* WebLocalFrame::FromContext(v8::Local<v8::Context> context, int32_t* world_id) {
  if (context.IsEmpty()) return nullptr;
  for (WebLocalFrame* frame : LiveFrames()) {
    if (!frame->context_.IsEmpty() && frame->context_.Get(frame->isolate_) == context) {
      if (world_id) *world_id = 0;
      return frame;
    }
    for (const WorldContext& world : frame->worlds_) {
      if (world.context.Get(frame->isolate_) == context) {
        if (world_id) *world_id = world.world_id;
        return frame;
      }
    }
  }
  return nullptr;
}

void WebLocalFrame::ReleaseWorldContexts() {
  // Announced while still the frame's, so FromContext finds them.
  v8::HandleScope handle_scope(isolate_);
  // Observers run arbitrary code and may cause worlds_ to grow and reallocate, so the loop that
  // notifies them walks a copy. The local handles also keep the contexts alive meanwhile.
  std::vector<std::pair<int32_t, v8::Local<v8::Context>>> worlds;
  for (const WorldContext& world : worlds_)
    worlds.emplace_back(world.world_id, world.context.Get(isolate_));
  for (const auto& [world_id, context] : worlds) {
    v8::Context::Scope context_scope(context);
    ScriptEntryScope entry(isolate_);
    frame_->NotifyScriptContextReleasing(context, world_id);
  }
  worlds_.clear();
}

void WebLocalFrame::SetIsolatedWorldInfo(int32_t world_id, IsolatedWorldInfo info) {
  // Ids outside the isolated range, the main world's among them, are ignored without an error.
  if (!IsIsolatedWorldId(world_id)) return;
  WorldInfos()[world_id] = std::move(info);
}

// The pointer stays valid when other worlds are added, because std::map does not move its nodes.
// Setting the same world again overwrites the object it points to.
const IsolatedWorldInfo* WebLocalFrame::GetIsolatedWorldInfo(int32_t world_id) {
  auto it = WorldInfos().find(world_id);
  return it == WorldInfos().end() ? nullptr : &it->second;
}

// ---- Loader freeze ----------------------------------------------------------------

void WebLocalFrame::SetLoaderFreezeMode(LoaderFreezeMode mode) {
  freeze_mode_ = mode;
  // Returning to kNone lets a document that was held back continue. Other modes only change the
  // stored value.
  if (mode == LoaderFreezeMode::kNone) frame_->ResumeHeldDocumentSoon();
}

// ---- Script execution -------------------------------------------------------------

void WebLocalFrame::RequestExecuteScript(ScriptExecutionParams params,
                                         ScriptExecutionCallback callback) {
  auto execution = std::make_unique<Execution>();
  const uint64_t id = g_next_execution++;
  execution->id = id;
  execution->document = frame_->document_;
  // Read now, because params is moved into the execution below.
  const bool posted = params.timing == ScriptExecutionParams::Timing::kAsynchronous;
  // The delay is counted here, before the script runs, so that a posted request already holds back
  // the load. Without a context there is no load to delay.
  if (params.wait_for_load && !context_.IsEmpty()) {
    execution->delays_load = true;
    ++frame_->load_delay_;
  }
  execution->params = std::move(params);
  execution->callback = std::move(callback);
  executions_.push_back(std::move(execution));
  // Other timings run before this function returns, and the callback may then have run as well,
  // unless an awaited promise is still open.
  if (!posted) {
    RunExecution(id);
    return;
  }
  // The task carries a weak pointer and the id, not `this`. It does nothing if the frame is gone
  // by then, and RunExecution ignores an id that has since been dropped.
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, base::BindOnce(
                     [](base::WeakPtr<RenderFrame> frame, uint64_t id) {
                       if (frame) frame->GetWebFrame()->RunExecution(id);
                     },
                     frame_->GetWeakPtr(), id));
}

namespace {

// Returns end() for an execution that has finished or was dropped. Iterators do not survive a call
// into script, so the search is repeated after each such call.
template <typename List>
auto FindExecution(List& list, uint64_t id) {
  return std::find_if(list.begin(), list.end(), [id](const auto& e) { return e->id == id; });
}

}  // namespace

void WebLocalFrame::RunExecution(uint64_t id) {
  auto it = FindExecution(executions_, id);
  if (it == executions_.end() || (*it)->ran) return;
  (*it)->ran = true;
  const int32_t world_id = (*it)->params.world_id;
  v8::HandleScope handle_scope(isolate_);
  v8::Local<v8::Context> context = GetScriptContextFromWorldId(world_id);
  // Creating the world's context notifies observers, which may add or drop executions; the earlier
  // iterator can no longer be trusted.
  it = FindExecution(executions_, id);
  if (it == executions_.end()) return;
  if (context.IsEmpty()) {
    // Still finished properly, so the callback runs with an empty list and a counted load delay is
    // released.
    FinishExecution(id);
    return;
  }
  base::WeakPtr<RenderFrame> frame = frame_->GetWeakPtr();
  const bool await = (*it)->params.promise_result == ScriptExecutionParams::PromiseResult::kAwait;
  if ((*it)->params.user_activation) user_activation_ = true;
  // Taken out of the execution together with the flags above, because a source can cause the
  // execution to be dropped while the loop is still running.
  std::vector<WebScriptSource> sources = std::move((*it)->params.sources);
  std::vector<v8::Local<v8::Value>> values;
  {
    v8::Context::Scope context_scope(context);
    ScriptEntryScope entry(isolate_);
    for (const WebScriptSource& source : sources) {
      v8::Local<v8::String> code;
      if (!v8::String::NewFromTwoByte(isolate_, reinterpret_cast<const uint16_t*>(source.code.data()),
                                      v8::NewStringType::kNormal,
                                      static_cast<int>(source.code.size()))
               .ToLocal(&code)) {
        // V8 refuses a string beyond its maximum length. The empty entry keeps later results at
        // the index of their source.
        values.emplace_back();
        continue;
      }
      const std::string& name = source.url.possibly_invalid_spec();
      v8::ScriptOrigin origin(isolate_, v8::String::NewFromUtf8(isolate_, name.data(),
                                                                v8::NewStringType::kNormal,
                                                                static_cast<int>(name.size()))
                                            .ToLocalChecked());
      // One per source, so an exception is reported for that source and the next one still runs.
      v8::TryCatch try_catch(isolate_);
      v8::Local<v8::Script> script;
      v8::Local<v8::Value> value;
      if (v8::Script::Compile(context, code, &origin).ToLocal(&script)) {
        (void)script->Run(context).ToLocal(&value);
      }
      // A terminated script is not reported as an error, and a frame that its script removed has
      // no console left to write to.
      if (try_catch.HasCaught() && !try_catch.HasTerminated() && frame) {
        int32_t line = 0;
        if (!try_catch.Message().IsEmpty())
          line = try_catch.Message()->GetLineNumber(context).FromMaybe(0);
        frame->ConsoleMessage(ConsoleLevel::kError,
                              std::string(kUncaughtPrefix) + ToUtf8(isolate_, try_catch.Exception()),
                              line, name);
      }
      values.push_back(value);
      // A source may take its own frame away.
      if (!frame) return;
    }
    // If a source ended the document, DropExecutions already holds this request and will answer
    // the callback, so nothing is left to do here.
    it = FindExecution(executions_, id);
    if (it == executions_.end()) return;
    Execution& execution = **it;
    // Slots are sized before any reaction is attached, since SettleExecution rejects an index
    // beyond the end.
    execution.values.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      if (values[i].IsEmpty()) continue;
      execution.values[i].Reset(isolate_, values[i]);
      // Without kAwait a promise is returned as the value itself.
      if (!await || !values[i]->IsPromise()) continue;
      // The reactions are queued inside the entry, so its checkpoint runs
      // those of promises already settled.
      v8::Local<v8::Function> handlers[2];
      bool made = true;
      for (int rejected = 0; rejected < 2 && made; ++rejected) {
        // Everything the reaction needs, with no pointer to the frame. For execution 7 and its
        // second source the two handlers get [7, 1, false] and [7, 1, true]. The id travels as a
        // double, which is exact up to 2^53.
        v8::Local<v8::Array> data = v8::Array::New(isolate_, 3);
        data->Set(context, 0, v8::Number::New(isolate_, static_cast<double>(id))).Check();
        data->Set(context, 1, v8::Number::New(isolate_, static_cast<double>(i))).Check();
        data->Set(context, 2, v8::Boolean::New(isolate_, rejected == 1)).Check();
        made = v8::Function::New(context, &WebLocalFrame::OnPromiseSettled, data, 1)
                   .ToLocal(&handlers[rejected]);
      }
      if (!made) {
        // Without both handlers the promise could not be followed, so its slot is left empty and
        // not waited for.
        execution.values[i].Reset();
        continue;
      }
      // Counted before Then, so that no reaction can arrive uncounted. The slot is emptied because
      // only a fulfilled promise fills it again; a rejected one leaves it empty.
      ++execution.waiting;
      execution.values[i].Reset();
      (void)values[i].As<v8::Promise>()->Then(context, handlers[0], handlers[1]);
    }
    // With three sources of which two returned promises, waiting is 2 here and the second
    // settlement finishes the execution. If both were already settled, that happens as the scope
    // closes on this return.
    if (execution.waiting != 0) return;
  }
  FinishExecution(id);
}

// Runs as a promise reaction, possibly long after RunExecution returned, so it finds the frame
// through the registry. Ids are unique in the process, so the first match is the right one; with
// no match the result is dropped.
void WebLocalFrame::OnPromiseSettled(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> data = info.Data().As<v8::Array>();
  const auto id = static_cast<uint64_t>(
      data->Get(context, 0).ToLocalChecked()->NumberValue(context).FromMaybe(0));
  const auto index = static_cast<size_t>(
      data->Get(context, 1).ToLocalChecked()->NumberValue(context).FromMaybe(0));
  const bool rejected = data->Get(context, 2).ToLocalChecked()->IsTrue();
  for (WebLocalFrame* frame : LiveFrames()) {
    if (FindExecution(frame->executions_, id) == frame->executions_.end()) continue;
    // A rejection is passed on as an empty handle and its reason is not forwarded.
    frame->SettleExecution(id, index, rejected ? v8::Local<v8::Value>() : info[0]);
    return;
  }
}

void WebLocalFrame::SettleExecution(uint64_t id, size_t index, v8::Local<v8::Value> value) {
  auto it = FindExecution(executions_, id);
  if (it == executions_.end() || index >= (*it)->values.size()) return;
  if (!value.IsEmpty()) (*it)->values[index].Reset(isolate_, value);
  // A promise calls just one of its two handlers, and only once, so the count drops by one per
  // promise and reaches zero a single time.
  if (--(*it)->waiting == 0) FinishExecution(id);
}

void WebLocalFrame::FinishExecution(uint64_t id) {
  auto it = FindExecution(executions_, id);
  if (it == executions_.end()) return;
  std::unique_ptr<Execution> execution = std::move(*it);
  // Removed before the callback runs, so the callback can safely request another script, and a
  // second call with this id finds nothing and cannot run the callback twice.
  executions_.erase(it);
  if (execution->delays_load && execution->document == frame_->document_ &&
      frame_->load_delay_ > 0) {
    --frame_->load_delay_;
  }
  base::WeakPtr<RenderFrame> frame = frame_->GetWeakPtr();
  {
    v8::HandleScope handle_scope(isolate_);
    std::vector<v8::Local<v8::Value>> values;
    // An empty slot becomes an empty handle in the list, so the callback has to check each entry
    // before using it.
    for (auto& value : execution->values) values.push_back(value.Get(isolate_));
    execution->values.clear();
    if (execution->callback) std::move(execution->callback).Run(values);
  }
  // Asked after the callback, so the load cannot finish before the requester has its results. The
  // callback may destroy the frame, hence the weak pointer taken beforehand.
  if (frame && execution->delays_load) frame->MaybeFinishLoad();
}

void WebLocalFrame::DropExecutions() {
  // The document went before they completed: each still hears, once, that
  // nothing ran -- from a task, not from inside the teardown.
  std::vector<std::unique_ptr<Execution>> executions = std::move(executions_);
  executions_.clear();
  if (executions.empty()) return;
  // The task owns the executions and binds the isolate but not the frame, so the callbacks are
  // answered even if the frame is destroyed first.
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, base::BindOnce(
                     [](v8::Isolate* isolate, std::vector<std::unique_ptr<Execution>> executions) {
                       v8::HandleScope handle_scope(isolate);
                       for (auto& execution : executions) {
                         // Releases any script values gathered so far; the callback gets an empty
                         // list, even if some sources had already run.
                         execution->values.clear();
                         if (execution->callback) std::move(execution->callback).Run({});
                       }
                     },
                     isolate_, std::move(executions)));
}

}  // namespace platform::content
