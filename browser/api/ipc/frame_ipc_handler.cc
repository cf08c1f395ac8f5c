#include "browser/api/ipc/frame_ipc_handler.h"

#include <string>
#include <utility>
#include <vector>

#include <v8.h>

#include "browser/api/page/web_page.h"
#include "browser/page/page_services.h"
#include "common/archive/vesk_cache.h"
#include "common/bindings/clone_serializer.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/script_scopes.h"
#include "common/node/names.h"
#include "platform/content/names.h"
#include "platform/content/trace_event.h"
#include "platform/binding/converter.h"
#include "platform/content/frame_interfaces.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"

namespace brivanel {
namespace {

using platform::content::RenderFrameHost;
using platform::ipc::CloneableMessage;

int g_handlers = 0;

// A context of the browser's isolate that belongs to no script, in which
// the handler's own answers are written.
v8::Local<v8::Context> AnswerContext(v8::Isolate* isolate) {
  static auto* context = new v8::Global<v8::Context>();
  if (context->IsEmpty()) context->Reset(isolate, v8::Context::New(isolate));
  return context->Get(isolate);
}

// Whether `frame` of `contents` may run the page's preloads: its main
// frame, or a subframe when the page gives Node.js integration to
// subframes. The renderer narrows this further (guest pages); the browser
// only makes sure no other frame is handed the scripts.
bool MayRunPreloads(platform::content::WebContents* contents, RenderFrameHost* frame) {
  if (!frame || frame->GetWebContents() != contents) return false;
  if (!frame->GetParent()) return true;
  const PagePreferences* preferences = PagePreferences::FromWebPage(contents);
  return preferences && preferences->node_in_subframes();
}

// The answer to the preloads message of `frame` (null: gone) of
// `contents`'s page, as clone bytes: one entry per preload in order, with
// the source read here (from an archive too) for a sandboxed renderer,
// which cannot read files itself.
bool PreloadsAnswer(platform::content::WebContents* contents, RenderFrameHost* frame,
                    CloneableMessage* answer) {
  std::vector<platform::base::FilePath> paths;
  if (MayRunPreloads(contents, frame)) paths = WebPage::GetPreloadPaths(contents);
  const bool sandboxed = (contents->renderer_flags() & platform::content::kRendererFlagSandbox) != 0;
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  IsolateLockScope lock(isolate);
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = AnswerContext(isolate);
  v8::Context::Scope context_scope(context);
  v8::TryCatch try_catch(isolate);
  const auto text = [isolate](std::string_view value) {
    return platform::binding::StringToV8(isolate, value);
  };
  v8::Local<v8::Array> list = v8::Array::New(isolate);
  uint32_t index = 0;
  for (const platform::base::FilePath& path : paths) {
    v8::Local<v8::Object> entry = v8::Object::New(isolate);
    const auto put = [&](std::string_view key, std::string_view value) {
      return entry->CreateDataProperty(context, text(key), text(value)).FromMaybe(false);
    };
    if (!put(kPreloadEntryPathKey, path.value())) return false;
    if (sandboxed) {
      std::string source;
      // Only an absolute path is ever read, whatever put it in the list.
      const bool read = path.IsAbsolute() && ReadFileMaybeFromVesk(path, &source);
      if (!(read ? put(kPreloadEntrySourceKey, source)
                 : put(kPreloadEntryErrorKey, kPreloadUnreadableError)))
        return false;
    }
    if (!list->CreateDataProperty(context, index++, entry).FromMaybe(false)) return false;
  }
  return SerializeValue(isolate, list, answer);
}

}  // namespace

void FrameIpcHandler::Create(RenderFrameHost* frame,
                             platform::ipc::PendingReceiver<wire::ApiIpc> receiver) {
  new FrameIpcHandler(frame, std::move(receiver));
}

FrameIpcHandler::FrameIpcHandler(RenderFrameHost* frame,
                                 platform::ipc::PendingReceiver<wire::ApiIpc> receiver)
    : contents_(frame->GetWebContents()),
      process_id_(frame->GetProcess()->GetID()),
      routing_id_(frame->GetRoutingID()) {
  ++g_handlers;
  contents_->AddObserver(this);
  // A pipe that cannot be bound is a connection already closed.
  if (!receiver_.Bind(std::move(receiver))) {
    platform::base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(platform::base::BindOnce(
        &FrameIpcHandler::OnDisconnected, weak_factory_.GetWeakPtr()));
    return;
  }
  receiver_.endpoint()->set_disconnect_handler(platform::base::BindOnce(
      [](platform::base::WeakPtr<FrameIpcHandler> self, int32_t reason, std::string) {
        if (!self) return;
        // A message the interface refused, or bytes that were no frame
        // at all: the renderer that sent them is not to be trusted.
        if (reason == platform::ipc::kDisconnectBadMessage ||
            reason == platform::ipc::kDisconnectCorruptStream) {
          if (auto* process = platform::content::RenderProcessHost::FromID(self->process_id_))
            process->ShutdownForBadMessage(
                reason == platform::ipc::kDisconnectBadMessage
                    ? platform::content::BadMessageReason::kRuntimeMessageRefused
                    : platform::content::BadMessageReason::kChannelBroken);
        }
        self->OnDisconnected();
      },
      weak_factory_.GetWeakPtr()));
}

FrameIpcHandler::~FrameIpcHandler() {
  --g_handlers;
  weak_factory_.InvalidateWeakPtrs();
  receiver_.reset();
  if (contents_) contents_->RemoveObserver(this);
}

int FrameIpcHandler::CountForTesting() { return g_handlers; }

void FrameIpcHandler::OnDisconnected() { delete this; }

void FrameIpcHandler::WebContentsDestroyed() {
  contents_->RemoveObserver(this);
  contents_ = nullptr;
  delete this;
}

WebPage* FrameIpcHandler::Page() const {
  return contents_ ? WebPage::FromContents(contents_) : nullptr;
}

RenderFrameHost* FrameIpcHandler::Frame() const {
  return RenderFrameHost::FromID(process_id_, routing_id_);
}

void FrameIpcHandler::SendMessage(bool internal, std::string channel,
                                  CloneableMessage arguments) {
  BRIVANEL_TRACE_SPAN1(platform::content::kPageIpcSpan.data(), platform::content::kChannelSpanArgument.data(),
                       channel);
  if (WebPage* page = Page()) page->MessageReceived(internal, channel, std::move(arguments), Frame());
}

void FrameIpcHandler::SendRequest(bool internal, std::string channel, CloneableMessage arguments,
                                  SendRequestCallback callback) {
  BRIVANEL_TRACE_SPAN1(platform::content::kPageIpcSpan.data(), platform::content::kChannelSpanArgument.data(),
                       channel);
  WebPage* page = Page();
  if (!page) return DropRequest(std::move(callback));
  page->InvokeReceived(internal, channel, std::move(arguments), std::move(callback), Frame());
}

void FrameIpcHandler::SendPostMessage(std::string channel, CloneableMessage message) {
  BRIVANEL_TRACE_SPAN1(platform::content::kPageIpcSpan.data(), platform::content::kChannelSpanArgument.data(),
                       channel);
  if (WebPage* page = Page()) page->PostMessageReceived(channel, std::move(message), Frame());
}

void FrameIpcHandler::SendMessageSync(bool internal, std::string channel,
                                      CloneableMessage arguments,
                                      SendMessageSyncCallback callback) {
  BRIVANEL_TRACE_SPAN1(platform::content::kPageIpcSpan.data(), platform::content::kChannelSpanArgument.data(),
                       channel);
  // The runtime's own question, answered here (the one place) whether or
  // not the page has a page object yet: with the data of this connection's
  // page only, for the frame that bound the connection.
  if (internal && channel == kPreloadPathsChannel) {
    CloneableMessage answer;
    if (!contents_ || !PreloadsAnswer(contents_, Frame(), &answer))
      return DropRequest(std::move(callback));
    return std::move(callback).Run(std::move(answer));
  }
  WebPage* page = Page();
  if (!page) return DropRequest(std::move(callback));
  page->SyncMessageReceived(internal, channel, std::move(arguments), std::move(callback), Frame());
}

void FrameIpcHandler::DropRequest(SendRequestCallback callback) {
  // Unanswered: the renderer hears the reply dropped, then the connection
  // close, so that neither its promise nor its blocked call waits on. The
  // endpoint may go while it dispatches.
  callback.Reset();
  delete this;
}

void FrameIpcHandler::SendToHost(std::string channel, CloneableMessage arguments) {
  BRIVANEL_TRACE_SPAN1(platform::content::kPageIpcSpan.data(), platform::content::kChannelSpanArgument.data(),
                       channel);
  if (WebPage* page = Page()) page->HostMessageReceived(channel, std::move(arguments), Frame());
}

void BindApiIpcForFrame(RenderFrameHost* frame) {
  if (frame->GetParent()) {
    PagePreferences* preferences = PagePreferences::FromWebPage(frame->GetWebContents());
    if (!preferences || !preferences->subframe_ipc()) return;
  }
  // The binder lives in the frame, so the frame outlives every call of it.
  frame->AddInterfaceBinder(
      std::string(wire::ApiIpc::kName),
      platform::base::BindRepeating(
          [](RenderFrameHost* frame, platform::ipc::PipeHandle pipe) {
            FrameIpcHandler::Create(frame,
                                    platform::ipc::PendingReceiver<wire::ApiIpc>(std::move(pipe)));
          },
          frame));
}

}  // namespace brivanel
