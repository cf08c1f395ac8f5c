// A frame's end of the main process's page traffic: plain messages and
// messages with ports go to the onMessage method of the script IPC object
// of the frame's runtime context (the preload's world with context
// isolation, else the main world), as (internal, channel, ports, value); a
// heap-snapshot request writes the renderer's heap into the file it brings
// and answers whether that worked.
//
// The connection is bound only once the frame has its first document
// element: a request earlier waits, and so do the messages sent on it.
// Owns itself; goes with its frame. Renderer main thread.
#pragma once

#include <string>
#include <vector>

#include <v8.h>

#include "ipc/runtime_interfaces.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/renderer/render_frame.h"
#include "platform/ipc/interface_pipe.h"

namespace brivanel {

class RendererClientCommon;

class RendererMessageReceiver : public wire::RendererApi,
                                public platform::content::RenderFrameObserver {
 public:
  RendererMessageReceiver(platform::content::RenderFrame* frame, RendererClientCommon* client);

  // RendererApi.
  void SendMessage(bool internal, std::string channel,
                   platform::ipc::CloneableMessage arguments) override;
  void SendPostMessage(std::string channel, platform::ipc::CloneableMessage message) override;
  void SendHandleWithReply(platform::ipc::ScopedFd file,
                           SendHandleWithReplyCallback callback) override;

  // RenderFrameObserver.
  bool OnInterfaceRequestForFrame(const std::string& name, platform::ipc::PipeHandle* pipe) override;
  void DidCreateDocumentElement() override;
  void OnDestruct() override;

 private:
  ~RendererMessageReceiver() override;

  void BindReceiver(platform::ipc::PendingReceiver<wire::RendererApi> pending);
  void OnDisconnected();
  // The frame's runtime context (the client's choice), or empty when there
  // is none now.
  v8::Local<v8::Context> FrameContext();
  // Both message paths: a post message brings ports and arrives wrapped in
  // a one-element array.
  void Deliver(bool internal, const std::string& channel, platform::ipc::CloneableMessage message,
               bool post);

  bool document_created_ = false;
  platform::ipc::PendingReceiver<wire::RendererApi> pending_receiver_;
  platform::ipc::Receiver<wire::RendererApi> receiver_{this};
  RendererClientCommon* const client_;
  platform::base::WeakPtrFactory<RendererMessageReceiver> weak_factory_{this};
};

// Calls onMessage(internal, channel, ports, arguments) of the script IPC
// object that `context` keeps under its hidden key, as an entry into
// script; logs an error and calls nothing when there is none.
void DeliverIpcMessageToScript(v8::Local<v8::Context> context, bool internal,
                               const std::string& channel, std::vector<v8::Local<v8::Value>> ports,
                               v8::Local<v8::Value> arguments);

// The hidden key of the script IPC object in every context.
v8::Local<v8::Private> ScriptIpcKey(v8::Isolate* isolate);

}  // namespace brivanel
