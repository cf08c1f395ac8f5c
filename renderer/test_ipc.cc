#include "renderer/test_ipc.h"

#if BRIVANEL_TEST_HOOKS

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <v8.h>

#include "common/bindings/clone_serializer.h"
#include "common/node/builtin_scripts.h"
#include "ipc/runtime_interfaces.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/binding/converter.h"
#include "platform/content/frame_interfaces.h"
#include "platform/content/renderer/devtools_agent.h"
#include "renderer/extensions/script_context_hooks.h"
#include "platform/content/renderer/render_frame.h"
#include "platform/content/renderer/web_local_frame.h"
#include "platform/base/task_runner.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/resource_request.h"
#include "platform/net/url_loader_interfaces.h"
#include "renderer/api/frame_bindings.h"
#include "renderer/api/renderer_ipc.h"
#include "renderer/names.h"
#include "renderer/renderer_message_receiver.h"

namespace brivanel {
namespace {

using platform::binding::StringToSymbol;

// rawSend(name, bytes, asRequest?, descriptors?, datagrams?): a message
// written as it is on the frame's page-traffic pipe, as a request when
// asked (its reply is ignored), with that many descriptors beside it: each
// of /dev/null, or with `datagrams` one end of a local datagram socket
// pair (a socket, but not of the kind pipes run on).
void RawSend(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  // The data is the IPC object's wrapper: its class is checked on every
  // call, so a collected or foreign object sends nothing.
  RendererIpc* ipc = nullptr;
  // The result is not looked at: a failed conversion leaves ipc null, which the endpoint test
  // below turns into a false return.
  platform::binding::ConvertFromV8(isolate, info.Data(), &ipc);
  platform::ipc::Endpoint* endpoint = ipc ? ipc->endpoint() : nullptr;
  if (!endpoint || info.Length() < 2 || !info[0]->IsUint32() || !info[1]->IsUint8Array()) {
    info.GetReturnValue().Set(false);
    return;
  }
  platform::ipc::Message message;
  // The first argument becomes the message's number unchecked, so numbers that no method uses can
  // be sent too.
  message.name = info[0].As<v8::Uint32>()->Value();
  v8::Local<v8::Uint8Array> bytes = info[1].As<v8::Uint8Array>();
  message.payload.resize(bytes->ByteLength());
  // The bytes are copied, so script may change or reuse its array as soon as this returns.
  bytes->CopyContents(message.payload.data(), message.payload.size());
  const bool as_request = info.Length() > 2 && info[2]->BooleanValue(isolate);
  uint32_t descriptors = 0;
  if (info.Length() > 3 && info[3]->IsUint32()) descriptors = info[3].As<v8::Uint32>()->Value();
  const bool datagrams = info.Length() > 4 && info[4]->BooleanValue(isolate);
  // The count is capped at kMaxFrameFds, and a larger request is cut down without an error. A
  // missing or non-integer count means none.
  for (uint32_t i = 0; i < descriptors && i < platform::ipc::kMaxFrameFds; ++i) {
    int ends[2] = {-1, -1};
    if (datagrams && socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends) == 0) {
      // Only one end travels with the message; the other is closed at once, so the receiver gets a
      // socket without a peer. If the pair can't be made, the else branch sends /dev/null instead.
      close(ends[1]);
      message.fds.emplace_back(ends[0]);
    } else {
      message.fds.emplace_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
    }
  }
  if (as_request) {
    // The empty callback discards the reply. The true returned here says only that the request was
    // handed to the endpoint, while the one-way branch returns what Send itself reports.
    endpoint->SendRequest(std::move(message),
                          platform::base::BindOnce([](std::optional<platform::ipc::Message>) {}));
    info.GetReturnValue().Set(true);
  } else {
    info.GetReturnValue().Set(endpoint->Send(std::move(message)));
  }
}

// encode(internal, channel, value, ports?) -> the payload the IPC object's
// one-way message with these arguments has on the wire, for rawSend to
// change; with a port count, the payload of a posted message with that
// many fresh ports (one descriptor each, which rawSend supplies).
void Encode(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // Gets the bytes by really sending: the generated proxy writes the message to a local pipe, and
  // a handler at the other end keeps the payload. The layout therefore always matches what the
  // proxy produces, and no second encoder has to be kept in step.
  v8::Isolate* isolate = info.GetIsolate();
  std::string channel;
  // A missing argument, a channel that isn't a string or a value that can't be cloned ends the
  // call with undefined.
  if (info.Length() < 3 || !platform::binding::ConvertFromV8(isolate, info[1], &channel)) return;
  platform::ipc::CloneableMessage arguments;
  if (!SerializeValue(isolate, info[2], &arguments)) return;
  const bool posted = info.Length() > 3 && info[3]->IsUint32();
  if (posted) {
    // A port count of 0 still selects the posted form, just with no ports; only leaving the count
    // out selects the plain message.
    const uint32_t ports = info[3].As<v8::Uint32>()->Value();
    for (uint32_t i = 0; i < ports && i < platform::ipc::kMaxFrameFds; ++i) {
      auto ends = platform::ipc::CreatePipeHandles();
      if (!ends) return;
      // One end of each new pipe goes into the message, the other is not kept. These ports exist
      // to give the payload its right shape, not to carry messages.
      arguments.ports.emplace_back(std::move(ends->first));
    }
  }
  auto [ours, theirs] = platform::ipc::CreateMessagePipe();
  if (!ours || !theirs) return;
  std::vector<uint8_t> payload;
  // The handler writes through a pointer to the local payload. That holds because the message is
  // both sent and received before this function returns. Descriptors that came with it are
  // dropped; only the payload is kept.
  theirs->set_handler(platform::base::BindRepeating(
      [](std::vector<uint8_t>* out, platform::ipc::Message message, platform::ipc::Responder) {
        *out = std::move(message.payload);
        return true;
      },
      &payload));
  if (posted) {
    // The first argument plays no part in this form, as a posted message has no internal flag.
    wire::ApiIpc::Proxy(ours.get()).SendPostMessage(channel, std::move(arguments));
  } else {
    wire::ApiIpc::Proxy(ours.get()).SendMessage(info[0]->BooleanValue(isolate), channel,
                                               std::move(arguments));
  }
  // Reads the message now instead of waiting for the message loop; without this the payload would
  // still be empty when it is copied below.
  theirs->ReceiveAvailableNow();
  v8::Local<v8::ArrayBuffer> buffer = v8::ArrayBuffer::New(isolate, payload.size());
  // The test avoids a memcpy from an empty vector, whose data pointer may be null. The result is
  // then an array of length 0.
  if (!payload.empty()) memcpy(buffer->Data(), payload.data(), payload.size());
  info.GetReturnValue().Set(v8::Uint8Array::New(buffer, 0, payload.size()));
}

// cookiesOf(url): document.cookie's request, for whatever URL is given.
void CookiesOf(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // The function's data is the routing id set by InstallTestIpc. Bad arguments or a frame that has
  // gone give undefined, whereas an existing frame gives a string, even if it is empty.
  v8::Isolate* isolate = info.GetIsolate();
  std::string url;
  if (info.Length() < 1 || !info.Data()->IsInt32() ||
      !platform::binding::ConvertFromV8(isolate, info[0], &url))
    return;
  platform::content::RenderFrame* frame =
      platform::content::RenderFrame::FromRoutingID(info.Data().As<v8::Int32>()->Value());
  if (!frame) return;
  info.GetReturnValue().Set(
      platform::binding::StringToV8(isolate, frame->GetCookies(platform::base::Url(url))));
}

// storageOf(key): the frame's local storage under whatever storage key is
// given, as the names of its items (null when refused).
void StorageOf(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  // Set first, so that each early return below answers null. An area that opens but holds nothing
  // gives an empty array instead, which keeps the two cases apart.
  info.GetReturnValue().SetNull();
  std::string key;
  if (info.Length() < 1 || !info.Data()->IsInt32() ||
      !platform::binding::ConvertFromV8(isolate, info[0], &key))
    return;
  platform::content::RenderFrame* frame =
      platform::content::RenderFrame::FromRoutingID(info.Data().As<v8::Int32>()->Value());
  std::vector<std::u16string> keys, values;
  if (!frame || !frame->OpenStorageArea(0, key, &keys, &values)) return;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> names = v8::Array::New(isolate);
  // Items keep their order, and the values that were read along with them are not returned: items
  // a=1 and b=2 give ["a", "b"].
  for (uint32_t i = 0; i < keys.size(); ++i)
    names->Set(context, i, platform::binding::StringToV8(isolate, platform::base::UTF16ToUTF8(keys[i])))
        .Check();
  info.GetReturnValue().Set(names);
}

// broadcastAs(key, name, join): a broadcast channel of whatever origin key
// is given, joined or posted to.
void BroadcastAs(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  std::string key, name;
  if (info.Length() < 3 || !info.Data()->IsInt32() ||
      !platform::binding::ConvertFromV8(isolate, info[0], &key) ||
      !platform::binding::ConvertFromV8(isolate, info[1], &name))
    return;
  platform::content::RenderFrame* frame =
      platform::content::RenderFrame::FromRoutingID(info.Data().As<v8::Int32>()->Value());
  if (!frame) return;
  // Only the value true joins; a truthy value such as 1 or "yes" posts instead. The posted message
  // has an empty body, and neither way returns a result.
  if (info[2]->IsTrue())
    frame->JoinBroadcastChannel(key, platform::base::UTF8ToUTF16(name));
  else
    frame->PostBroadcastMessage(key, platform::base::UTF8ToUTF16(name), {});
}

void ExtensionAs(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  std::string name, text;
  if (info.Length() < 3 || !info.Data()->IsInt32() || !info[0]->IsInt32() ||
      !platform::binding::ConvertFromV8(isolate, info[1], &name) ||
      !platform::binding::ConvertFromV8(isolate, info[2], &text))
    return;
  platform::content::RenderFrame* frame =
      platform::content::RenderFrame::FromRoutingID(info.Data().As<v8::Int32>()->Value());
  if (!frame) return;
  const int32_t world_id = info[0].As<v8::Int32>()->Value();
  if (info.Length() < 4 || !info[3]->IsFunction()) {
    frame->SendExtensionMessage(world_id, std::move(text));
    return;
  }
  auto callback = std::make_shared<v8::Global<v8::Function>>(isolate, info[3].As<v8::Function>());
  auto context = std::make_shared<v8::Global<v8::Context>>(isolate, isolate->GetCurrentContext());
  frame->SendExtensionRequest(
      world_id, std::move(name), std::move(text),
      platform::base::BindOnce(
          [](v8::Isolate* isolate, std::shared_ptr<v8::Global<v8::Function>> callback,
             std::shared_ptr<v8::Global<v8::Context>> context, uint32_t outcome, std::string results,
             std::string error) {
            v8::HandleScope scope(isolate);
            v8::Local<v8::Context> local = context->Get(isolate);
            v8::Context::Scope context_scope(local);
            v8::Local<v8::Value> argv[] = {v8::Integer::NewFromUnsigned(isolate, outcome),
                                           platform::binding::StringToV8(isolate, results),
                                           platform::binding::StringToV8(isolate, error)};
            (void)callback->Get(isolate)->Call(local, v8::Undefined(isolate), 3, argv);
            isolate->PerformMicrotaskCheckpoint();
          },
          isolate, callback, context));
}

void ExtensionWorld(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  std::string extension_id, code;
  if (info.Length() < 3 || !info.Data()->IsInt32() || !info[0]->IsInt32() ||
      !platform::binding::ConvertFromV8(isolate, info[1], &extension_id) ||
      !platform::binding::ConvertFromV8(isolate, info[2], &code))
    return;
  platform::content::RenderFrame* frame =
      platform::content::RenderFrame::FromRoutingID(info.Data().As<v8::Int32>()->Value());
  const int32_t world_id = info[0].As<v8::Int32>()->Value();
  if (!frame || world_id < kFirstExtensionWorldId) return;
  // A child frame's window given: that frame's world instead.
  v8::Local<v8::Context> child_context;
  if (info.Length() > 3 && info[3]->IsObject() &&
      info[3].As<v8::Object>()->GetCreationContext().ToLocal(&child_context)) {
    platform::content::WebLocalFrame* child = platform::content::WebLocalFrame::FromContext(child_context);
    if (!child || child->Parent() != frame->GetWebFrame() || !child->render_frame()) return;
    frame = child->render_frame();
  }
  v8::Local<v8::Context> world = frame->GetWebFrame()->GetScriptContextFromWorldId(world_id);
  if (world.IsEmpty()) return;
  DidCreateExtensionScriptContext(frame, world, extension_id, ExtensionContextType::kContentScript);
  v8::Context::Scope scope(world);
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Script> script;
  v8::Local<v8::Value> result;
  if (!v8::Script::Compile(world, platform::binding::StringToV8(isolate, code)).ToLocal(&script) ||
      !script->Run(world).ToLocal(&result)) {
    v8::String::Utf8Value error(isolate, try_catch.Exception());
    info.GetReturnValue().Set(platform::binding::StringToV8(isolate, *error ? *error : "error"));
    return;
  }
  v8::String::Utf8Value text(isolate, result);
  info.GetReturnValue().Set(platform::binding::StringToV8(isolate, *text ? *text : ""));
}

// blobUrlAs(origin, url, what): a blob: URL of the session read, made or
// revoked under whatever origin is given.
void BlobUrlAs(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  // Null is also what registering and revoking leave as the answer, so their effect shows only in
  // a later read.
  info.GetReturnValue().SetNull();
  std::string origin, url, what;
  if (info.Length() < 3 || !info.Data()->IsInt32() ||
      !platform::binding::ConvertFromV8(isolate, info[0], &origin) ||
      !platform::binding::ConvertFromV8(isolate, info[1], &url) ||
      !platform::binding::ConvertFromV8(isolate, info[2], &what))
    return;
  platform::content::RenderFrame* frame =
      platform::content::RenderFrame::FromRoutingID(info.Data().As<v8::Int32>()->Value());
  if (!frame) return;
  if (what == "register") {
    // The type and body are fixed: if the registration was accepted, a read of the same URL should
    // give "forged".
    frame->RegisterBlobUrl(origin, url, "text/plain", "forged");
  } else if (what == "revoke") {
    frame->RevokeBlobUrl(origin, url);
  } else {
    // Any word other than "register" or "revoke" means a read. The content type is fetched because
    // the call needs a place for it, but only the body is returned.
    std::string type, bytes;
    if (frame->ReadBlobUrl(origin, url, &type, &bytes))
      info.GetReturnValue().Set(platform::binding::StringToV8(isolate, bytes));
  }
}

// indexedDBOf(key, name): the number of records of a database under
// whatever storage key is given (null when refused).
void IndexedDBOf(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  // Stays the answer for a refused database, while one that opens with no records gives 0.
  info.GetReturnValue().SetNull();
  std::string key, name;
  if (info.Length() < 2 || !info.Data()->IsInt32() ||
      !platform::binding::ConvertFromV8(isolate, info[0], &key) ||
      !platform::binding::ConvertFromV8(isolate, info[1], &name))
    return;
  platform::content::RenderFrame* frame =
      platform::content::RenderFrame::FromRoutingID(info.Data().As<v8::Int32>()->Value());
  platform::content::DocumentHost::StoredIndexedDB db;
  if (!frame || !frame->OpenIndexedDB(key, platform::base::UTF8ToUTF16(name), &db)) return;
  // Counts the keys of the copy that was opened: three records give 3.
  info.GetReturnValue().Set(static_cast<double>(db.keys.size()));
}

// indexedDBCloseOf(connection): reports whatever connection closed.
void IndexedDBCloseOf(const v8::FunctionCallbackInfo<v8::Value>& info) {
  if (info.Length() < 1 || !info[0]->IsNumber() || !info.Data()->IsInt32()) return;
  platform::content::RenderFrame* frame =
      platform::content::RenderFrame::FromRoutingID(info.Data().As<v8::Int32>()->Value());
  if (frame)
    frame->IndexedDBConnectionChanged(true, static_cast<int64_t>(info[0].As<v8::Number>()->Value()));
}

// indexedDBVersionChangeOf(key, name, connection): tells whatever
// connection that the version changes, holding no turn.
void IndexedDBVersionChangeOf(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  std::string key, name;
  if (info.Length() < 3 || !info[2]->IsNumber() || !info.Data()->IsInt32() ||
      !platform::binding::ConvertFromV8(isolate, info[0], &key) ||
      !platform::binding::ConvertFromV8(isolate, info[1], &name))
    return;
  platform::content::RenderFrame* frame =
      platform::content::RenderFrame::FromRoutingID(info.Data().As<v8::Int32>()->Value());
  if (frame)
    frame->SendIndexedDBVersionChange(key, platform::base::UTF8ToUTF16(name),
                                      static_cast<int64_t>(info[2].As<v8::Number>()->Value()), 1, 2);
}

// readChosenFileOf(path): a chosen file's bytes, for whatever path is given.
void ReadChosenFileOf(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  // Null means the read was refused or the frame is gone. An empty file differs from that, since
  // its optional holds zero bytes and the answer is an empty string.
  info.GetReturnValue().SetNull();
  std::string path;
  if (info.Length() < 1 || !info.Data()->IsInt32() ||
      !platform::binding::ConvertFromV8(isolate, info[0], &path))
    return;
  platform::content::RenderFrame* frame =
      platform::content::RenderFrame::FromRoutingID(info.Data().As<v8::Int32>()->Value());
  if (!frame) return;
  std::optional<std::vector<uint8_t>> bytes = frame->ReadChosenFile(path);
  if (!bytes) return;
  // The bytes are returned as a string, not as a byte array, so this suits files of text.
  info.GetReturnValue().Set(platform::binding::StringToV8(
      isolate, std::string(bytes->begin(), bytes->end())));
}

// downloadOf(url, name): asks for a download of whatever URL is given.
void DownloadOf(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  std::string url, name;
  if (info.Length() < 2 || !info.Data()->IsInt32() || !platform::binding::ConvertFromV8(isolate, info[0], &url) ||
      !platform::binding::ConvertFromV8(isolate, info[1], &name))
    return;
  platform::content::RenderFrame* frame =
      platform::content::RenderFrame::FromRoutingID(info.Data().As<v8::Int32>()->Value());
  // Nothing is returned, whether the frame exists or not; a test has to watch for the download
  // itself.
  if (frame) frame->DownloadUrl(platform::base::Url(url), name);
}

// badgeOf(number?): the frame sets the badge to any number, 0 included.
void BadgeOf(const v8::FunctionCallbackInfo<v8::Value>& info) {
  if (!info.Data()->IsInt32()) return;
  platform::content::RenderFrame* frame =
      platform::content::RenderFrame::FromRoutingID(info.Data().As<v8::Int32>()->Value());
  if (!frame) return;
  // No argument, or one that is not a number, sends no value at all, which is distinct from
  // sending 0.
  if (info.Length() < 1 || !info[0]->IsNumber()) return frame->SendBadgeNumber(std::nullopt);
  // The conversion cuts off the fraction towards zero: 3.9 is sent as 3 and -2.7 as -2.
  frame->SendBadgeNumber(static_cast<int64_t>(info[0].As<v8::Number>()->Value()));
}

// Takes an integer and a message string, passes both on for this frame and returns what the call
// reports. Arguments of other types are not converted; they end the call with undefined.
void DevToolsSessionOf(const v8::FunctionCallbackInfo<v8::Value>& info) {
  if (!info.Data()->IsInt32() || info.Length() < 2 || !info[0]->IsInt32() || !info[1]->IsString())
    return;
  platform::content::RenderFrame* frame =
      platform::content::RenderFrame::FromRoutingID(info.Data().As<v8::Int32>()->Value());
  if (!frame) return;
  std::string message;
  if (!platform::binding::ConvertFromV8(info.GetIsolate(), info[1], &message)) return;
  info.GetReturnValue().Set(platform::content::SendDevToolsMessageForTesting(
      frame, info[0].As<v8::Int32>()->Value(), std::move(message)));
}

// Takes four integers: an offset to the frame's routing id, the notification's number, and the
// lengths of its title and icon. Passing lengths lets a test ask for very large content without
// building it in script.
void NotificationOf(const v8::FunctionCallbackInfo<v8::Value>& info) {
  if (info.Length() < 4 || !info.Data()->IsInt32()) return;
  for (int i = 0; i < 4; ++i)
    if (!info[i]->IsInt32()) return;
  const int32_t routing_id = info.Data().As<v8::Int32>()->Value();
  platform::content::RenderFrame* frame = platform::content::RenderFrame::FromRoutingID(routing_id);
  if (!frame) return;
  const int32_t offset = info[0].As<v8::Int32>()->Value();
  platform::content::DocumentHost::NotificationRequest request;
  // Filler of the wanted length: 3 gives the title "xxx", and a negative length counts as 0. The
  // icon is filled with zeros in the same way.
  request.title.assign(static_cast<size_t>(std::max(0, info[2].As<v8::Int32>()->Value())), u'x');
  request.icon.assign(static_cast<size_t>(std::max(0, info[3].As<v8::Int32>()->Value())), 0);
  // Offset 0 takes the frame's normal path. With routing id 4 and offset 1, the call below names
  // frame 5 instead, though the request still leaves through frame 4.
  if (offset == 0) {
    frame->SendNotification(info[1].As<v8::Int32>()->Value(), std::move(request));
    return;
  }
  // Another frame's routing id: sent on this frame's channel as it is.
  platform::content::RenderFrame::SendForFrame(frame, routing_id + offset,
                                               info[1].As<v8::Int32>()->Value(),
                                               std::move(request));
}

// Closes by the bare number given, with no test here that this frame ever showed such a
// notification.
void CloseNotificationOf(const v8::FunctionCallbackInfo<v8::Value>& info) {
  if (info.Length() < 1 || !info[0]->IsInt32() || !info.Data()->IsInt32()) return;
  platform::content::RenderFrame* frame =
      platform::content::RenderFrame::FromRoutingID(info.Data().As<v8::Int32>()->Value());
  if (frame) frame->SendCloseNotification(info[0].As<v8::Int32>()->Value());
}

void PermissionOf(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // Set first, so a missing argument or a vanished frame reads the same as a permission that is
  // not granted.
  info.GetReturnValue().Set(false);
  if (info.Length() < 1 || !info[0]->IsInt32() || !info.Data()->IsInt32()) return;
  platform::content::RenderFrame* frame =
      platform::content::RenderFrame::FromRoutingID(info.Data().As<v8::Int32>()->Value());
  if (frame) info.GetReturnValue().Set(frame->CheckPermission(info[0].As<v8::Int32>()->Value()));
}

// Takes a permission number and a function that is called with true or false once the answer
// comes. If the arguments don't fit or the frame is gone, the function is never called.
void RequestPermissionOf(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (info.Length() < 2 || !info[0]->IsInt32() || !info[1]->IsFunction() || !info.Data()->IsInt32())
    return;
  platform::content::RenderFrame* frame =
      platform::content::RenderFrame::FromRoutingID(info.Data().As<v8::Int32>()->Value());
  if (!frame) return;
  // Handles in the current scope die when this call returns, so the function and its context are
  // kept in Globals. They sit behind shared pointers because a Global can't be copied, while the
  // lambda capturing them may need to be.
  auto callback = std::make_shared<v8::Global<v8::Function>>(isolate, info[1].As<v8::Function>());
  auto context = std::make_shared<v8::Global<v8::Context>>(isolate, isolate->GetCurrentContext());
  frame->RequestPermission(info[0].As<v8::Int32>()->Value(), [isolate, callback, context](bool granted) {
    // The answer arrives with no handle scope open and no context entered by script, so both are
    // set up here before the call.
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> local = context->Get(isolate);
    v8::Context::Scope context_scope(local);
    v8::Local<v8::Value> arg = v8::Boolean::New(isolate, granted);
    (void)callback->Get(isolate)->Call(local, v8::Undefined(isolate), 1, &arg);
    // An entry from the loop: what the call queued runs now.
    isolate->PerformMicrotaskCheckpoint();
  });
}

// The client of a forged load: it drops what comes, and goes once the
// loader closes its pipe.
class DroppingClient : public platform::net::URLLoaderClient {
 public:
  DroppingClient() : receiver_(this) {}
  // True means the object now owns itself and goes on disconnect; false leaves it with the caller,
  // who must delete it. All failures come before the disconnect handler is set, so the two ways of
  // deleting can't both happen.
  bool Start(platform::net::URLLoaderFactory* factory, platform::net::ResourceRequest request) {
    auto [client, client_receiver] = platform::ipc::CreateInterfacePipe<platform::net::URLLoaderClient>();
    auto [loader, loader_receiver] = platform::ipc::CreateInterfacePipe<platform::net::URLLoader>();
    if (!client.is_valid() || !loader.is_valid() || !receiver_.Bind(std::move(client_receiver)))
      return false;
    // Held for the life of this client, so that its end of the loader's pipe stays open while the
    // load runs.
    loader_.Bind(std::move(loader));
    // Not inside the receiver's own call.
    receiver_.set_disconnect_handler(platform::base::BindOnce(
        [](DroppingClient* self) {
          // Posts the deletion to the current sequence. The unretained pointer stays good until
          // then, because the object is deleted nowhere else once Start has succeeded.
          platform::base::SequencedTaskRunner::GetCurrentDefault()->DeleteSoon(
              FROM_HERE, std::unique_ptr<DroppingClient>(self));
        },
        platform::base::Unretained(this)));
    factory->CreateLoaderAndStart(std::move(loader_receiver), 0, 0, std::move(request),
                                  std::move(client));
    return true;
  }
  // The body's pipe handle arrives by value and is dropped unread when this returns.
  void OnReceiveResponse(platform::net::URLResponseHead, platform::ipc::DataPipeConsumerHandle) override {}
  // Does nothing, so the redirect is not followed through loader_.
  void OnReceiveRedirect(platform::net::RedirectInfo, platform::net::URLResponseHead) override {}
  // Completion does not end the client; only the disconnect does, so messages that come before it
  // still find a live receiver.
  void OnComplete(platform::net::URLLoaderCompletionStatus) override {}

 private:
  // Its disconnect handler decides when this object goes.
  platform::ipc::Receiver<platform::net::URLLoaderClient> receiver_;
  platform::ipc::Remote<platform::net::URLLoader> loader_;
};

// forgedLoad(url, site): a load that names its own site for cookies.
void ForgedLoad(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  std::string url, site;
  if (info.Length() < 2 || !info.Data()->IsInt32() ||
      !platform::binding::ConvertFromV8(isolate, info[0], &url) ||
      !platform::binding::ConvertFromV8(isolate, info[1], &site))
    return;
  platform::content::RenderFrame* frame =
      platform::content::RenderFrame::FromRoutingID(info.Data().As<v8::Int32>()->Value());
  // A vanished frame and a frame without a factory are handled alike: no load starts, and script
  // gets no error.
  platform::net::URLLoaderFactory* factory = frame ? frame->GetSubresourceLoaderFactory() : nullptr;
  if (!factory) return;
  platform::net::ResourceRequest request;
  request.url = platform::base::Url(url);
  request.resource_type = platform::net::ResourceType::kSubResource;
  // The site is taken from the caller, not derived from the frame. The null flag on the next line
  // has to be cleared with it, so that the request says it does name a site.
  request.site_for_cookies = platform::base::Url(site);
  request.site_for_cookies_is_null = false;
  auto* client = new DroppingClient();
  // A client that did start is not tracked here, since it deletes itself.
  if (!client->Start(factory, std::move(request))) delete client;
}

// Undefined when the read throws. No exception is cleared here; it is left to the caller's
// try_catch, and the caller carries on with undefined.
v8::Local<v8::Value> Property(v8::Local<v8::Context> context, v8::Local<v8::Object> object,
                              std::string_view key) {
  v8::Local<v8::Value> value;
  if (!object->Get(context, StringToSymbol(context->GetIsolate(), key)).ToLocal(&value))
    return v8::Undefined(context->GetIsolate());
  return value;
}

void InstallTestIpc(v8::Local<v8::Context> context, int32_t routing_id) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(context);
  v8::TryCatch try_catch(isolate);
  try_catch.SetVerbose(true);

  // The module's initializer into fresh exports, as Node.js would call it.
  v8::Local<v8::Object> exports = v8::Object::New(isolate);
  InitRendererIpcModule(exports, v8::Undefined(isolate), context, nullptr);
  if (try_catch.HasCaught()) return;
  v8::Local<v8::Value> ipc = Property(context, exports, kRendererIpcExport);

  v8::Local<v8::Value> script_ipc;
  if (!RequireBuiltinModule(context, kScriptIpcBuiltin).ToLocal(&script_ipc) ||
      !script_ipc->IsObject())
    return;
  v8::Local<v8::Object> global = context->Global();
  if (!global->SetPrivate(context, ScriptIpcKey(isolate), script_ipc).FromMaybe(false)) return;

  v8::Local<v8::Function> raw_send;
  if (!v8::Function::New(context, &RawSend, ipc).ToLocal(&raw_send)) return;

  v8::Local<v8::Object> test = v8::Object::New(isolate);
  test->Set(context, StringToSymbol(isolate, kTestIpcObjectKey), ipc).Check();
  test->Set(context, StringToSymbol(isolate, kScriptIpcOn),
            Property(context, script_ipc.As<v8::Object>(), kScriptIpcOn))
      .Check();
  test->Set(context, StringToSymbol(isolate, kScriptIpcOff),
            Property(context, script_ipc.As<v8::Object>(), kScriptIpcOff))
      .Check();
  test->Set(context, StringToSymbol(isolate, kTestIpcRawSend), raw_send).Check();
  v8::Local<v8::Function> encode;
  if (!v8::Function::New(context, &Encode).ToLocal(&encode)) return;
  test->Set(context, StringToSymbol(isolate, kTestIpcEncode), encode).Check();
  v8::Local<v8::Object> frame_exports = v8::Object::New(isolate);
  InitFrameBindingsModule(frame_exports, v8::Undefined(isolate), context, nullptr);
  test->Set(context, StringToSymbol(isolate, kTestIpcWebFrame),
            Property(context, frame_exports, kWebFrameExport))
      .Check();
  v8::Local<v8::Object> path_exports = v8::Object::New(isolate);
  InitFilePathUtilsModule(path_exports, v8::Undefined(isolate), context, nullptr);
  test->Set(context, StringToSymbol(isolate, kFilePathFunction),
            Property(context, path_exports, kFilePathFunction))
      .Check();
  v8::Local<v8::Function> cookies_of;
  if (!v8::Function::New(context, &CookiesOf, v8::Int32::New(isolate, routing_id))
           .ToLocal(&cookies_of))
    return;
  test->Set(context, StringToSymbol(isolate, kTestIpcCookiesOf), cookies_of).Check();
  v8::Local<v8::Function> storage_of;
  if (!v8::Function::New(context, &StorageOf, v8::Int32::New(isolate, routing_id))
           .ToLocal(&storage_of))
    return;
  test->Set(context, StringToSymbol(isolate, kTestIpcStorageOf), storage_of).Check();
  v8::Local<v8::Function> broadcast_as;
  if (!v8::Function::New(context, &BroadcastAs, v8::Int32::New(isolate, routing_id))
           .ToLocal(&broadcast_as))
    return;
  test->Set(context, StringToSymbol(isolate, kTestIpcBroadcastAs), broadcast_as).Check();
  v8::Local<v8::Function> blob_url_as;
  if (!v8::Function::New(context, &BlobUrlAs, v8::Int32::New(isolate, routing_id)).ToLocal(&blob_url_as))
    return;
  test->Set(context, StringToSymbol(isolate, kTestIpcBlobUrlAs), blob_url_as).Check();
  v8::Local<v8::Function> extension_as;
  if (!v8::Function::New(context, &ExtensionAs, v8::Int32::New(isolate, routing_id)).ToLocal(&extension_as))
    return;
  test->Set(context, StringToSymbol(isolate, kTestIpcExtensionAs), extension_as).Check();
  v8::Local<v8::Function> extension_world;
  if (!v8::Function::New(context, &ExtensionWorld, v8::Int32::New(isolate, routing_id))
           .ToLocal(&extension_world))
    return;
  test->Set(context, StringToSymbol(isolate, kTestIpcExtensionWorld), extension_world).Check();
  v8::Local<v8::Function> indexed_db_of;
  if (!v8::Function::New(context, &IndexedDBOf, v8::Int32::New(isolate, routing_id))
           .ToLocal(&indexed_db_of))
    return;
  test->Set(context, StringToSymbol(isolate, kTestIpcIndexedDBOf), indexed_db_of).Check();
  for (auto [name, function] : {std::pair{kTestIpcIndexedDBCloseOf, &IndexedDBCloseOf},
                                std::pair{kTestIpcIndexedDBVersionChangeOf, &IndexedDBVersionChangeOf}}) {
    v8::Local<v8::Function> made;
    if (!v8::Function::New(context, function, v8::Int32::New(isolate, routing_id)).ToLocal(&made))
      return;
    test->Set(context, StringToSymbol(isolate, name), made).Check();
  }
  v8::Local<v8::Function> read_chosen_file_of;
  if (!v8::Function::New(context, &ReadChosenFileOf, v8::Int32::New(isolate, routing_id))
           .ToLocal(&read_chosen_file_of))
    return;
  test->Set(context, StringToSymbol(isolate, kTestIpcReadChosenFileOf), read_chosen_file_of)
      .Check();
  v8::Local<v8::Function> download_of;
  if (!v8::Function::New(context, &DownloadOf, v8::Int32::New(isolate, routing_id)).ToLocal(&download_of))
    return;
  test->Set(context, StringToSymbol(isolate, kTestIpcDownloadOf), download_of).Check();
  for (auto [name, callback] : {std::pair{kTestIpcPermissionOf, &PermissionOf},
                                 std::pair{kTestIpcRequestPermissionOf, &RequestPermissionOf},
                                 std::pair{kTestIpcBadgeOf, &BadgeOf},
                                 std::pair{kTestIpcDevToolsSessionOf, &DevToolsSessionOf},
                                 std::pair{kTestIpcNotificationOf, &NotificationOf},
                                 std::pair{kTestIpcCloseNotificationOf, &CloseNotificationOf}}) {
    v8::Local<v8::Function> function;
    if (!v8::Function::New(context, callback, v8::Int32::New(isolate, routing_id)).ToLocal(&function))
      return;
    test->Set(context, StringToSymbol(isolate, name), function).Check();
  }
  v8::Local<v8::Function> forged_load;
  if (!v8::Function::New(context, &ForgedLoad, v8::Int32::New(isolate, routing_id))
           .ToLocal(&forged_load))
    return;
  test->Set(context, StringToSymbol(isolate, kTestIpcForgedLoad), forged_load).Check();
  global->Set(context, StringToSymbol(isolate, kTestIpcGlobal), test).Check();
}

// Watches one frame and equips each main-world context it creates, so a new context on the same
// frame gets its own test object bound to the same frame's routing id. Owns itself.
class TestIpcInstaller : public platform::content::RenderFrameObserver {
 public:
  explicit TestIpcInstaller(platform::content::RenderFrame* frame)
      : platform::content::RenderFrameObserver(frame) {}

  void DidCreateScriptContext(v8::Local<v8::Context> context, int32_t world_id) override {
    // Other worlds, such as the preload's own with context isolation, are left without the object.
    if (world_id == platform::content::kMainWorldId)
      InstallTestIpc(context, render_frame()->GetRoutingID());
  }
  // Matches the bare `new` in MaybeAddTestIpc; the frame's end is the one place where the
  // installer is freed.
  void OnDestruct() override { delete this; }
};

}  // namespace

// Does nothing unless the frame's renderer flags include the test bit. It must run before the
// frame's first context is created, because the installer acts only on contexts announced after it
// was added.
void MaybeAddTestIpc(platform::content::RenderFrame* frame) {
  if (frame->renderer_flags() & platform::content::kRendererFlagTestIpc)
    new TestIpcInstaller(frame);
}

// The main world's context when it is a second place with a script IPC object, else empty. Without
// context isolation the runtime context is the main world, so the two compare equal and the result
// is empty; a caller that delivers to both then doesn't deliver twice to one context.
v8::Local<v8::Context> TestIpcContext(platform::content::RenderFrame* frame,
                                      v8::Local<v8::Context> runtime) {
  if (!(frame->renderer_flags() & platform::content::kRendererFlagTestIpc) ||
      !frame->GetWebFrame())
    return {};
  v8::Local<v8::Context> main = frame->GetWebFrame()->MainWorldScriptContext();
  if (main.IsEmpty() || main == runtime) return {};
  return main;
}

}  // namespace brivanel

#else

namespace brivanel {
// Same signatures as above, so callers build unchanged without the test hooks.
void MaybeAddTestIpc(platform::content::RenderFrame*) {}
// Empty, as for a frame without the test flag, so callers need only the one emptiness check.
v8::Local<v8::Context> TestIpcContext(platform::content::RenderFrame*, v8::Local<v8::Context>) {
  return {};
}
}  // namespace brivanel

#endif
