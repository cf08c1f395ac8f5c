/*
 * Carries the one answer to a renderer's request, as a script object whose reply method serializes
 * a value and runs the stored callback. The callback doubles as the state: while it is set the
 * channel is unanswered, and sending empties it. If the object is destroyed unanswered, its
 * destructor sends an error instead, through script when a context is entered and otherwise from
 * bytes built by hand.
 */
#include "browser/api/ipc/ipc_reply_channel.h"

#include <utility>

#include <v8.h>

#include "browser/api/ipc/page_ipc_names.h"
#include "common/bindings/clone_serializer.h"
#include "common/bindings/isolate_host.h"
#include "platform/base/logging.h"
#include "platform/base/task_runner.h"
#include "platform/binding/converter.h"

namespace brivanel {
namespace {

// The structured-clone tags of the one shape an error answer has: a plain
// object of one one-byte string property.
constexpr uint8_t kCloneEnvelope[] = {0xFF, 19, 0xFF, 15};
constexpr uint8_t kBeginObjectTag = 'o';
constexpr uint8_t kOneByteStringTag = '"';
constexpr uint8_t kEndObjectTag = '{';

// Writes seven bits per byte, lowest first, with the high bit set on every byte but the last: 300
// becomes 0xAC 0x02. The do loop makes 0 a single zero byte.
void AppendVarint(std::vector<uint8_t>* out, uint32_t value) {
  do {
    uint8_t byte = value & 0x7F;
    value >>= 7;
    out->push_back(value ? (byte | 0x80) : byte);
  } while (value);
}

// Writes tag, length, then characters. One-byte strings hold one character per byte, so multi-byte
// UTF-8 would be misread; the check ends the process instead.
void AppendOneByteString(std::vector<uint8_t>* out, std::string_view text) {
  out->push_back(kOneByteStringTag);
  AppendVarint(out, static_cast<uint32_t>(text.size()));
  for (char c : text) {
    CHECK(static_cast<unsigned char>(c) < 0x80) << "an error answer that is not ASCII";
    out->push_back(static_cast<uint8_t>(c));
  }
}

}  // namespace

platform::binding::WrapperInfo IpcReplyChannel::kWrapperInfo{kIpcReplyChannelTypeName.data()};

IpcReplyChannel::IpcReplyChannel(ReplyCallback reply) : reply_(std::move(reply)) {}

IpcReplyChannel::~IpcReplyChannel() {
  if (reply_.is_null()) return;
  v8::Isolate* isolate = IsolateHost::CurrentIsolateIfAny();
  if (isolate && !isolate->IsDead() && isolate->InContext()) {
    SendError(kReplyNeverSentError);
    // SendError reports no result; a callback still set here means its attempt failed and the
    // answer is still owed.
    if (reply_.is_null()) return;
  }
  // No context to write the answer in (a collection outside script, the
  // isolate's end): the same answer, written without script, after this
  // finalizer has returned.
  ReplyCallback reply = std::move(reply_);
  if (platform::base::SingleThreadTaskRunner::HasCurrentDefault()) {
    // The task owns the callback and holds no pointer to this channel, which is gone by the time
    // it runs.
    platform::base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        platform::base::BindOnce(
            [](ReplyCallback reply) { AnswerWithError(std::move(reply), kReplyNeverSentError); },
            std::move(reply)));
  } else {
    AnswerWithError(std::move(reply), kReplyNeverSentError);
  }
}

IpcReplyChannel::Handle IpcReplyChannel::Create(v8::Isolate* isolate, ReplyCallback reply) {
  auto* channel = new IpcReplyChannel(std::move(reply));
  v8::Local<v8::Object> wrapper;
  if (!channel->GetWrapper(isolate).ToLocal(&wrapper)) {
    // Deleting the channel runs its destructor, which still answers a callback that was set.
    delete channel;
    return {};
  }
  return {wrapper, channel};
}

// False for a second reply, or when the value cannot be serialized or does not fit. In the latter
// cases the callback stays set, so a later reply can still succeed.
bool IpcReplyChannel::SendReply(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  if (reply_.is_null()) return false;
  platform::ipc::CloneableMessage message;
  if (!SerializeValue(isolate, value, &message) || !CheckFitsOneMessage(isolate, message))
    return false;
  // Empty before the callback runs: whatever it reaches, this channel has
  // answered.
  ReplyCallback reply = std::move(reply_);
  reply_.Reset();
  std::move(reply).Run(std::move(message));
  return true;
}

// Needs an entered context to build the answer object; without one it returns with the callback
// untouched.
void IpcReplyChannel::SendError(std::string_view text) {
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  if (!isolate->InContext()) return;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> answer = v8::Object::New(isolate);
  if (!answer
           ->Set(context, platform::binding::StringToV8(isolate, kIpcErrorKey),
                 platform::binding::StringToV8(isolate, text))
           .FromMaybe(false))
    return;
  SendReply(isolate, answer);
}

// Lays out the envelope, the object's opening tag, key string, text string and closing tag, then
// the property count, 1.
std::vector<uint8_t> IpcReplyChannel::ErrorAnswerBytes(std::string_view text) {
  std::vector<uint8_t> bytes(std::begin(kCloneEnvelope), std::end(kCloneEnvelope));
  bytes.push_back(kBeginObjectTag);
  AppendOneByteString(&bytes, kIpcErrorKey);
  AppendOneByteString(&bytes, text);
  bytes.push_back(kEndObjectTag);
  AppendVarint(&bytes, 1);
  return bytes;
}

// Uses no isolate, so it also works where no script can run.
void IpcReplyChannel::AnswerWithError(ReplyCallback reply, std::string_view text) {
  if (reply.is_null()) return;
  platform::ipc::CloneableMessage message;
  message.SetOwnedBytes(ErrorAnswerBytes(text));
  message.sender_agent_cluster_id = platform::ipc::EmbedderAgentClusterToken();
  std::move(reply).Run(std::move(message));
}

const char* IpcReplyChannel::GetTypeName() { return kIpcReplyChannelTypeName.data(); }

IpcReplyChannel::Builder IpcReplyChannel::GetObjectTemplateBuilder(v8::Isolate* isolate) {
  return ClassBuilder(isolate).SetMethod(kIpcReplyMethod, &IpcReplyChannel::SendReply);
}

}  // namespace brivanel
