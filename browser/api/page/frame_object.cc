/*
 * Gives browser-side script one object per page frame and carries calls made on it to that frame's
 * renderer. Lookups go through a process-wide map from frame-tree node id to PageFrame;
 * FromFrameHost answers from it, or makes, registers and pins a new object. Observer callbacks
 * then move the object between hosts: detached when its render frame goes, attached again after a
 * host swap, dropped from the map and unpinned once the frame is removed. Members that need the
 * host check for a live frame first, and sends go over a renderer pipe made on demand.
 */
#include "browser/api/page/frame_object.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include <v8.h>

#include "browser/api/page/frame_object_names.h"
#include "browser/app_lifecycle.h"
#include "common/api/event_emitter_module.h"
#include "common/api/message_port.h"
#include "common/bindings/bound_method.h"
#include "common/bindings/clone_serializer.h"
#include "common/bindings/module_function.h"
#include "common/bindings/page_converter.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/script_scopes.h"
#include "common/bindings/value_converter.h"
#include "common/node/linked_module.h"
#include "platform/base/logging.h"
#include "platform/binding/converter.h"
#include "platform/binding/per_isolate_data.h"
#include "platform/content/frame_tree.h"
#include "platform/content/navigation_controller.h"
#include "platform/content/render_process_host.h"
#include "platform/content/web_contents_delegate_types.h"

namespace brivanel {

namespace content = platform::content;

namespace {

// Its address keys the cached constructor template in the per-isolate data, apart from
// kWrapperInfo, which describes the bound object.
const platform::binding::WrapperInfo kFrameConstructorKey{"PageFrameConstructor"};

// Allocated once and not destroyed at exit, so a PageFrame deleted late can still look itself up.
// The pointers do not own; each object erases its own entry.
std::unordered_map<int, PageFrame*>& FrameMap() {
  static auto* map = new std::unordered_map<int, PageFrame*>();
  return *map;
}

// The stand-in's pages are not shown on their own: only a page in a shown
// window would be visible, and page windows do not report to frames yet.
int PlatformVisibilityOf(content::RenderFrameHost*) { return 1; }

// 0 reads "visible", 1 and 2 read "hidden", and another number gives an empty text.
std::string_view VisibilityText(int visibility) {
  if (visibility == 0) return kFrameVisible;
  if (visibility == 1 || visibility == 2) return kFrameHidden;
  return {};
}

// All or nothing: one frame without an object makes the whole result empty, so script does not get
// a list with gaps.
v8::Local<v8::Value> FrameListToV8(v8::Isolate* isolate,
                                   const std::vector<content::RenderFrameHost*>& hosts) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> list = v8::Array::New(isolate, static_cast<int>(hosts.size()));
  for (size_t i = 0; i < hosts.size(); ++i) {
    v8::Local<v8::Value> frame = FrameHostToV8(isolate, hosts[i]);
    if (frame->IsNull() || list->Set(context, static_cast<uint32_t>(i), frame).IsNothing())
      return v8::Local<v8::Value>();
  }
  return list;
}

constexpr int32_t kMainWorldId = 0;

}  // namespace

// A thrown Error arrives as its name and message: as a value it would be
// an empty object, its own properties not being enumerable.
void SettleScriptResult(PendingPromise promise, content::ExecuteScriptResult result) {
  if (promise.IsEmpty()) return;
  // Tested before the exception flag, because a renderer that went away has neither a value nor an
  // exception to report.
  if (result.renderer_gone) {
    promise.RejectWithErrorMessage(kFrameGoneError);
    return;
  }
  if (!result.exception) {
    promise.ResolveWithConverted(std::move(result.value));
    return;
  }
  v8::Isolate* isolate = promise.isolate();
  // Runs as a callback from the platform, so the lock, handle scope and context have to be entered
  // here before V8 values are made.
  IsolateLockScope lock(isolate);
  v8::HandleScope handles(isolate);
  v8::Local<v8::Context> context = promise.GetContext();
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Value> reason;
  // A thrown TypeError "x is not a function" becomes an Error with that message whose own name is
  // set to "TypeError". It prints the same, but is not an instance of TypeError.
  if (result.is_error) {
    v8::Local<v8::Value> error =
        v8::Exception::Error(platform::binding::StringToV8(isolate, result.error_message));
    // With an empty name, or when the set fails, the name inherited from Error stays.
    if (error->IsObject() && !result.error_name.empty())
      error.As<v8::Object>()
          ->Set(context, platform::binding::StringToSymbol(isolate, kErrorNameKey),
                platform::binding::StringToV8(isolate, result.error_name))
          .FromMaybe(false);
    reason = error;
  } else {
    reason = BaseValueToV8(isolate, result.value);
  }
  // A thrown value that cannot be converted still rejects the promise, with undefined, so that
  // script is not left waiting.
  if (reason.IsEmpty()) reason = v8::Undefined(isolate);
  promise.Reject(reason);
}

const platform::binding::WrapperInfo PageFrame::kWrapperInfo{kPageFrameClassName.data(),
                                                             &ScriptObjectBase::kWrapperInfo};

// Dereferences the host at once, so it must not be null; FromFrameHost checks that first.
PageFrame::PageFrame(content::RenderFrameHost* host)
    : frame_id_(host->GetFrameTreeNodeId()), host_(host) {
  // Keeps an existing entry: the map names the object script already has.
  in_map_ = FrameMap().emplace(frame_id_, this).second;
  ObserveContentsOf(host);
}

// Stops observing before the members go, so that the page holds no pointer to a deleted observer.
PageFrame::~PageFrame() {
  DetachFrameHost();
  ObserveContentsOf(nullptr);
  // Only one's own entry: another object of the same id keeps its own.
  if (in_map_) {
    auto it = FrameMap().find(frame_id_);
    if (it != FrameMap().end() && it->second == this) FrameMap().erase(it);
  }
  pinned_wrapper_.Reset();
}

// Leaves the old page before joining the new one, so at most one page is observed. The weak
// pointer covers a page that has already gone; a null host only unregisters.
void PageFrame::ObserveContentsOf(content::RenderFrameHost* host) {
  if (content::WebContents* old = observed_.get()) old->RemoveObserver(this);
  observed_ = {};
  content::WebContents* contents = host ? host->GetWebContents() : nullptr;
  if (!contents) return;
  contents->AddObserver(this);
  observed_ = contents->GetWeakPtr();
}

PageFrame* PageFrame::FindById(int frame_id) {
  auto it = FrameMap().find(frame_id);
  return it == FrameMap().end() ? nullptr : it->second;
}

PageFrame* PageFrame::FromFrameHostOrNull(content::RenderFrameHost* host) {
  if (!host || !host->frame_tree_node()) return nullptr;
  return FindById(host->GetFrameTreeNodeId());
}

// The lookup goes by frame-tree node id, not by host, so both hosts of a navigation that swaps
// them lead to the same object.
PageFrame::Wrapped PageFrame::FromFrameHost(v8::Isolate* isolate, content::RenderFrameHost* host) {
  if (!host || !host->frame_tree_node()) return {};
  v8::EscapableHandleScope scope(isolate);
  // When the existing object has no wrapper left the answer is empty; a second object for the same
  // id is not made.
  if (PageFrame* existing = FindById(host->GetFrameTreeNodeId())) {
    v8::Local<v8::Object> wrapper;
    if (!existing->GetWrapper(isolate).ToLocal(&wrapper)) return {};
    return {scope.Escape(wrapper), existing};
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Function> constructor;
  v8::Local<v8::Object> wrapper;
  // The wrapper is made before the PageFrame: a failure here leaves nothing in the map and nothing
  // observing the page.
  if (context.IsEmpty() ||
      !GetConstructorTemplate(isolate)->GetFunction(context).ToLocal(&constructor) ||
      !constructor->NewInstance(context).ToLocal(&wrapper))
    return {};
  // The object is bound to its wrapper first, then pinned. Without the pin the wrapper could be
  // collected while the frame lives, as soon as script dropped it.
  auto* frame = new PageFrame(host);
  frame->InitWith(isolate, wrapper);
  frame->Pin(isolate, wrapper);
  return {scope.Escape(wrapper), frame};
}

// Turns an empty result into null, so a missing frame, such as the parent of a main frame, reads
// as null in script.
v8::Local<v8::Value> FrameHostToV8(v8::Isolate* isolate, content::RenderFrameHost* host) {
  PageFrame::Wrapped wrapped = PageFrame::FromFrameHost(isolate, host);
  if (wrapped.wrapper.IsEmpty()) return v8::Null(isolate);
  return wrapped.wrapper;
}

void PageFrame::Pin(v8::Isolate* isolate, v8::Local<v8::Object> wrapper) {
  pinned_wrapper_.Reset();
  pinned_wrapper_.Reset(isolate, wrapper);
  pin_release_.Start(isolate);
}

// Stops first, so that pinning again does not register the observer twice.
void PageFrame::PinRelease::Start(v8::Isolate* isolate) {
  Stop();
  data_ = platform::binding::PerIsolateData::From(isolate);
  if (data_) data_->AddDisposeObserver(this);
}

// May be called repeatedly: the cleared pointer makes a second call do nothing.
void PageFrame::PinRelease::Stop() {
  if (data_) data_->RemoveDisposeObserver(this);
  data_ = nullptr;
}

// The handle has to be released while the isolate still exists; the destructor's later Reset then
// finds it empty.
void PageFrame::PinRelease::OnBeforeDispose(v8::Isolate*) {
  pin_->Reset();
  Stop();
}

// True means host_ is not null and may be used. After false an exception is pending, so callers
// return at once.
bool PageFrame::RequireLiveFrame(v8::Isolate* isolate) {
  // A frame whose renderer died is gone too, before the platform tells.
  if (!disposed_ && host_ && host_->IsRenderFrameLive()) return true;
  isolate->ThrowException(
      v8::Exception::Error(platform::binding::StringToV8(isolate, kFrameGoneError)));
  return false;
}

// ---- Renderer connection --------------------------------------------------------

void PageFrame::EnsureRendererConnection() {
  // Works in two steps that may fall in different calls: make the pipe, then hand its receiving
  // end to the renderer once the frame is live. Calling it again when both are done changes
  // nothing.
  if (disposed_) {
    VLOG(1) << kFrameDisposedConnectLog;
    return;
  }
  if (!renderer_.is_bound()) {
    auto [pending_remote, receiver] = platform::ipc::CreateInterfacePipe<wire::RendererApi>();
    if (!pending_remote.is_valid()) return;
    renderer_.Bind(std::move(pending_remote));
    pending_receiver_ = std::move(receiver);
    // Holds the frame weakly, since it may be deleted before the pipe breaks. The reset lets the
    // next call build a new pipe.
    renderer_.set_disconnect_handler(platform::base::BindOnce(
        [](platform::base::WeakPtr<PageFrame> frame) {
          if (frame) frame->ResetRendererConnection();
        },
        weak_factory_.GetWeakPtr()));
  }
  // Until the render frame is live the receiver waits in pending_receiver_. Clearing it after the
  // handover keeps it from being bound twice.
  if (pending_receiver_.is_valid() && host_ && host_->IsRenderFrameLive()) {
    host_->GetProcess()->BindFrameInterface(host_->GetRoutingID(),
                                            std::string(wire::RendererApi::kName),
                                            pending_receiver_.PassPipe());
    pending_receiver_ = {};
  }
}

void PageFrame::ResetRendererConnection() {
  renderer_.reset();
  pending_receiver_ = {};
}

// Keeps the map entry and the pin, unlike OnFrameRemoved, so the same object can be attached to a
// later host.
void PageFrame::DetachFrameHost() {
  host_ = nullptr;
  disposed_ = true;
  ResetRendererConnection();
}

// The flag must be cleared before connecting, as a disposed frame is refused there. The reset
// drops the pipe that led to the previous host.
void PageFrame::AttachFrameHost(content::RenderFrameHost* host) {
  disposed_ = false;
  host_ = host;
  ResetRendererConnection();
  EnsureRendererConnection();
}

// The final step for a frame: with in_map_ cleared, RenderFrameHostChanged no longer attaches a
// host. A second call finds nothing left to undo.
void PageFrame::OnFrameRemoved() {
  DetachFrameHost();
  if (in_map_) {
    auto it = FrameMap().find(frame_id_);
    if (it != FrameMap().end() && it->second == this) FrameMap().erase(it);
    in_map_ = false;
  }
  // Script's references alone keep the object from now on.
  pinned_wrapper_.Reset();
  pin_release_.Stop();
}

void PageFrame::RenderFrameCreated(content::RenderFrameHost* host) {
  if (host == host_) EnsureRendererConnection();
}

// After a swap from host A to host B, host_ is already B, so the later deletion of A is ignored.
void PageFrame::RenderFrameDeleted(content::RenderFrameHost* host) {
  if (host == host_) DetachFrameHost();
}

// The observer hears of the whole page's frames, hence the id test. The comparison is by id
// because host_ may be null or still the old host.
void PageFrame::RenderFrameHostChanged(content::RenderFrameHost*, content::RenderFrameHost* host) {
  if (in_map_ && host && host->frame_tree_node() && host->GetFrameTreeNodeId() == frame_id_)
    AttachFrameHost(host);
}

void PageFrame::FrameDeleted(int frame_tree_node_id) {
  if (frame_tree_node_id == frame_id_) OnFrameRemoved();
}

// Comes from the platform, not from a script call, so it needs its own handle scope and context
// before it can emit.
void PageFrame::DOMContentLoaded(content::RenderFrameHost* host) {
  if (host != host_ || !HasWrapper()) return;
  v8::HandleScope scope(isolate());
  WrapperContextScope context(*this);
  if (context.entered()) Emit(kFrameDocumentReadyEvent);
}

// Unregisters while the page can still be reached, then treats the frame as removed.
void PageFrame::WebContentsDestroyed() {
  ObserveContentsOf(nullptr);
  OnFrameRemoved();
}

// ---- Members ----------------------------------------------------------------

v8::Local<v8::Promise> PageFrame::RunScript(ScriptArguments* args, std::u16string code) {
  // The handle is taken now because the promise itself is moved into the callback below.
  v8::Isolate* isolate = args->isolate();
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetPromise();
  bool gesture = false;
  // Only an omitted argument means no gesture: (code) gives false and (code, true) gives true,
  // while (code, 1) and (code, undefined) throw.
  if (args->Length() > args->next_index()) {
    v8::Local<v8::Value> value;
    args->TakeNext(&value);
    if (!value->IsBoolean()) {
      args->ThrowTypeError(kFrameGestureError);
      return handle;
    }
    gesture = value.As<v8::Boolean>()->Value();
  }
  // A gone frame rejects the promise here instead of throwing, so RequireLiveFrame is not used.
  if (disposed_ || !host_ || !host_->IsRenderFrameLive()) {
    promise.RejectWithErrorMessage(kFrameGoneError);
    return handle;
  }
  // With await_promise set, code that evaluates to a promise settles ours with that promise's
  // outcome.
  host_->ExecuteJavaScriptInWorld(
      std::move(code), kMainWorldId, gesture, /*await_promise=*/true,
      platform::base::BindOnce(&SettleScriptResult, std::move(promise)));
  return handle;
}

// Throws for a gone frame, but answers a plain false for a subframe or a frame without a page.
bool PageFrame::ReloadFrame(v8::Isolate* isolate) {
  if (!RequireLiveFrame(isolate)) return false;
  // Only a main frame has a history entry of its own to reload.
  if (host_->GetParent()) return false;
  content::WebContents* contents = host_->GetWebContents();
  if (!contents) return false;
  contents->GetController().Reload(content::ReloadType::kNormal, true);
  return true;
}

void PageFrame::SendToFrame(v8::Isolate* isolate, bool internal, std::string channel,
                            v8::Local<v8::Value> arguments) {
  platform::ipc::CloneableMessage message;
  bool cloned;
  {
    // The writer's own error gives way to the frame's clone error, thrown
    // outside this scope so that it reaches script.
    v8::TryCatch try_catch(isolate);
    cloned = SerializeValue(isolate, arguments, &message);
  }
  if (!cloned) {
    isolate->ThrowException(
        v8::Exception::Error(platform::binding::StringToV8(isolate, kFrameCloneError)));
    return;
  }
  // The channel name counts towards the size limit too. Cloning and size are checked before
  // liveness, so a value that cannot be cloned gives the clone error even on a gone frame.
  if (!CheckFitsOneMessage(isolate, message, channel.size())) return;
  if (!RequireLiveFrame(isolate)) return;
  EnsureRendererConnection();
  if (renderer_.is_bound()) renderer_->SendMessage(internal, std::move(channel), std::move(message));
}

// Unlike SendToFrame, leaves the serializer's own error to reach script, and accepts ports to
// transfer.
void PageFrame::PostToFrame(ScriptArguments* args, std::string channel,
                            v8::Local<v8::Value> value) {
  v8::Isolate* isolate = args->isolate();
  platform::ipc::CloneableMessage message;
  if (!SerializeValue(isolate, value, &message) ||
      !CheckFitsOneMessage(isolate, message, channel.size()))
    return;
  AppMessagePort::PortList ports;
  v8::Local<v8::Value> transfer;
  // An omitted, undefined or null transfer list means no ports.
  if (args->TakeNext(&transfer) && !transfer->IsUndefined() && !transfer->IsNull()) {
    if (!ConvertMessagePortArray(isolate, transfer, &ports)) {
      isolate->ThrowException(
          v8::Exception::Error(platform::binding::StringToV8(isolate, kFrameTransferError)));
      return;
    }
  }
  // Checked before the ports are taken out: a gone frame leaves them with
  // their owner.
  if (!RequireLiveFrame(isolate)) return;
  // From here the ports leave their owners; on a throw the exception is already pending and
  // nothing is sent.
  bool threw = false;
  std::vector<platform::ipc::MessagePortChannel> channels =
      AppMessagePort::DisentanglePorts(isolate, ports, &threw);
  if (threw) return;
  for (auto& port : channels) message.ports.emplace_back(std::move(port));
  EnsureRendererConnection();
  if (renderer_.is_bound()) renderer_->SendPostMessage(std::move(channel), std::move(message));
}

// Like the getters below, returns an empty handle with the frame-gone error pending when the frame
// is not live.
v8::Local<v8::Value> PageFrame::GetFrameName(v8::Isolate* isolate) {
  if (!RequireLiveFrame(isolate)) return {};
  return platform::binding::StringToV8(isolate, host_->GetFrameName());
}

v8::Local<v8::Value> PageFrame::GetOsProcessId(v8::Isolate* isolate) {
  if (!RequireLiveFrame(isolate)) return {};
  return v8::Integer::New(isolate, host_->GetProcess()->GetProcessId());
}

// The platform's own id for the process, not the operating system's. Together with the routing id
// it forms the pair that FrameFromIds looks up.
v8::Local<v8::Value> PageFrame::GetProcessId(v8::Isolate* isolate) {
  if (!RequireLiveFrame(isolate)) return {};
  return v8::Integer::New(isolate, host_->GetProcess()->GetID());
}

v8::Local<v8::Value> PageFrame::GetRoutingId(v8::Isolate* isolate) {
  if (!RequireLiveFrame(isolate)) return {};
  return v8::Integer::New(isolate, host_->GetRoutingID());
}

// Reads the last committed address, so a navigation still under way does not show; an invalid one
// is returned as its text.
v8::Local<v8::Value> PageFrame::GetUrl(v8::Isolate* isolate) {
  if (!RequireLiveFrame(isolate)) return {};
  return platform::binding::StringToV8(isolate, host_->GetLastCommittedURL().possibly_invalid_spec());
}

v8::Local<v8::Value> PageFrame::GetOrigin(v8::Isolate* isolate) {
  if (!RequireLiveFrame(isolate)) return {};
  return platform::binding::StringToV8(isolate, host_->GetLastCommittedOrigin());
}

v8::Local<v8::Value> PageFrame::GetVisibilityState(v8::Isolate* isolate) {
  if (!RequireLiveFrame(isolate)) return {};
  return platform::binding::StringToV8(isolate, VisibilityText(PlatformVisibilityOf(host_)));
}

// Climbs until a host has no parent; a main frame therefore returns its own object.
v8::Local<v8::Value> PageFrame::GetTopFrame(v8::Isolate* isolate) {
  if (!RequireLiveFrame(isolate)) return {};
  content::RenderFrameHost* top = host_;
  while (top->GetParent()) top = top->GetParent();
  return FrameHostToV8(isolate, top);
}

v8::Local<v8::Value> PageFrame::GetParentFrame(v8::Isolate* isolate) {
  if (!RequireLiveFrame(isolate)) return {};
  return FrameHostToV8(isolate, host_->GetParent());
}

// The walk goes deeper than one level, so the parent test keeps direct children only. With A
// holding B and C, and B holding D, A gives B and C.
v8::Local<v8::Value> PageFrame::GetChildFrames(v8::Isolate* isolate) {
  if (!RequireLiveFrame(isolate)) return {};
  std::vector<content::RenderFrameHost*> children;
  content::RenderFrameHost* self = host_;
  host_->ForEachRenderFrameHost(platform::base::BindRepeating(
      [](content::RenderFrameHost* self, std::vector<content::RenderFrameHost*>* out,
         content::RenderFrameHost* host) {
        if (host->GetParent() == self) out->push_back(host);
      },
      self, &children));
  return FrameListToV8(isolate, children);
}

v8::Local<v8::Value> PageFrame::GetSubtreeFrames(v8::Isolate* isolate) {
  if (!RequireLiveFrame(isolate)) return {};
  std::vector<content::RenderFrameHost*> subtree;
  // Has no parent test, so in the same tree D is included for A. The vector is bound by address
  // and must outlive the walk.
  host_->ForEachRenderFrameHost(platform::base::BindRepeating(
      [](std::vector<content::RenderFrameHost*>* out, content::RenderFrameHost* host) {
        out->push_back(host);
      },
      &subtree));
  return FrameListToV8(isolate, subtree);
}

// ---- Class and module ---------------------------------------------------------------

v8::Local<v8::FunctionTemplate> PageFrame::GetConstructorTemplate(v8::Isolate* isolate) {
  // Built once per isolate and then served from the cache, so instances and the exported class
  // share one template.
  auto* data = platform::binding::PerIsolateData::From(isolate);
  v8::Local<v8::FunctionTemplate> constructor = data->GetFunctionTemplate(&kFrameConstructorKey);
  if (!constructor.IsEmpty()) return constructor;
  // Constructing from script makes no frame object: there is no call
  // handler that binds one.
  constructor = v8::FunctionTemplate::New(isolate);
  constructor->SetClassName(platform::binding::StringToSymbol(isolate, kPageFrameClassName));
  constructor->Inherit(GetEventEmitterTemplate(isolate));
  // The fields hold the link between wrapper and C++ object, so they must be reserved before an
  // instance is made.
  constructor->InstanceTemplate()->SetInternalFieldCount(platform::binding::kNumberOfWrapperFields);
  PrototypeBuilder builder(isolate, constructor->PrototypeTemplate());
  builder.SetMethod(kFrameRunScriptMethod, &PageFrame::RunScript)
      .SetMethod(kFrameReloadMethod, &PageFrame::ReloadFrame)
      .SetMethod(kFrameSendMethod, &PageFrame::SendToFrame)
      .SetMethod(kFramePostMethod, &PageFrame::PostToFrame)
      .SetProperty(kFrameIdProperty, &PageFrame::GetFrameId)
      .SetProperty(kFrameNameProperty, &PageFrame::GetFrameName)
      .SetProperty(kFrameOsProcessIdProperty, &PageFrame::GetOsProcessId)
      .SetProperty(kFrameProcessIdProperty, &PageFrame::GetProcessId)
      .SetProperty(kFrameRoutingIdProperty, &PageFrame::GetRoutingId)
      .SetProperty(kFrameUrlProperty, &PageFrame::GetUrl)
      .SetProperty(kFrameOriginProperty, &PageFrame::GetOrigin)
      .SetProperty(kFrameVisibilityProperty, &PageFrame::GetVisibilityState)
      .SetProperty(kFrameTopProperty, &PageFrame::GetTopFrame)
      .SetProperty(kFrameParentProperty, &PageFrame::GetParentFrame)
      .SetProperty(kFrameChildrenProperty, &PageFrame::GetChildFrames)
      .SetProperty(kFrameSubtreeProperty, &PageFrame::GetSubtreeFrames);
  builder.Build();
  data->SetFunctionTemplate(&kFrameConstructorKey, constructor);
  return constructor;
}

namespace {

// A missing lifecycle object counts as not ready.
bool CheckReady(v8::Isolate* isolate) {
  AppLifecycle* lifecycle = AppLifecycle::Get();
  if (lifecycle && lifecycle->is_ready()) return true;
  isolate->ThrowException(
      v8::Exception::Error(platform::binding::StringToV8(isolate, kFrameBeforeReadyError)));
  return false;
}

// Makes the frame's object when there is none; ids that match no frame give null.
v8::Local<v8::Value> FrameFromIds(v8::Isolate* isolate, int32_t process_id, int32_t routing_id) {
  if (!CheckReady(isolate)) return {};
  return FrameHostToV8(isolate, content::RenderFrameHost::FromID(process_id, routing_id));
}

// Does not make an object: a live frame that script has not reached yet gives null, as does an
// unknown pair of ids.
v8::Local<v8::Value> ExistingFrameFromIds(v8::Isolate* isolate, int32_t process_id,
                                          int32_t routing_id) {
  if (!CheckReady(isolate)) return {};
  PageFrame* frame =
      PageFrame::FromFrameHostOrNull(content::RenderFrameHost::FromID(process_id, routing_id));
  v8::Local<v8::Object> wrapper;
  if (!frame || !frame->GetWrapper(isolate).ToLocal(&wrapper)) return v8::Null(isolate);
  return wrapper;
}

void InitPageFrameModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                         v8::Local<v8::Context> context, void*) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Function> constructor;
  // If the constructor cannot be made, the class export is left out and the two lookup functions
  // are still set.
  if (PageFrame::GetConstructorTemplate(isolate)->GetFunction(context).ToLocal(&constructor))
    exports->Set(context, platform::binding::StringToSymbol(isolate, kPageFrameClassName),
                 constructor)
        .Check();
  SetModuleFunction(exports, kFrameFromIdsFunction, &FrameFromIds);
  SetModuleFunction(exports, kExistingFrameFromIdsFunction, &ExistingFrameFromIds);
}

// A live frame's object, made on first use; empty for a frame that has
// gone or whose object cannot be made.
v8::Local<v8::Value> ResolveFrameObject(v8::Isolate* isolate, int32_t process_id,
                                        int32_t routing_id) {
  // Has no readiness check and answers empty, not null, on failure, unlike the exported lookups.
  content::RenderFrameHost* host = content::RenderFrameHost::FromID(process_id, routing_id);
  if (!host) return {};
  PageFrame::Wrapped wrapped = PageFrame::FromFrameHost(isolate, host);
  return wrapped.wrapper;
}

}  // namespace

void InstallFrameObjectResolver() { SetFrameScriptObjectResolver(&ResolveFrameObject); }

BRIVANEL_LINKED_MODULE(RegisterPageFrameModule, kPageFrameModule, InitPageFrameModule)

}  // namespace brivanel
