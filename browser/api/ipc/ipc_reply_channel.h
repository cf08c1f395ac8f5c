// The answer path of one request from a page (an invoke or a synchronous
// message), as script sees it: the object a request's event carries, whose
// reply method answers the request once with a structured clone of one
// value. A channel that goes away unanswered answers with an error, so
// that the renderer's promise or blocked call always ends.
//
// Error answers are ordinary replies: {error: text}. Browser UI thread only.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <v8-forward.h>
#include <v8-local-handle.h>
#include <v8-persistent-handle.h>

#include "common/bindings/bound_method.h"
#include "platform/base/callback.h"
#include "platform/binding/wrapper_info.h"
#include "platform/ipc/cloneable_message.h"

namespace brivanel {

class IpcReplyChannel : public PlatformWrappable<IpcReplyChannel> {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  using ReplyCallback = platform::base::OnceCallback<void(platform::ipc::CloneableMessage)>;

  struct Handle {
    v8::Local<v8::Object> wrapper;
    IpcReplyChannel* channel = nullptr;
  };
  // A channel owning `reply`, owned by its wrapper. Both empty when no
  // wrapper can be made (script is terminating); the request is then
  // answered with the never-sent error.
  static Handle Create(v8::Isolate* isolate, ReplyCallback reply);

  // The reply method. False, sending nothing and raising nothing, once the
  // channel has answered; false with the clone error raised for a value
  // structured clone cannot write, the channel staying open.
  bool SendReply(v8::Isolate* isolate, v8::Local<v8::Value> value);
  // Answers {error: text} through SendReply, in the current context; does
  // nothing without one.
  void SendError(std::string_view text);

  bool is_open() const { return !reply_.is_null(); }

  // Answers `reply` with {error: text} without any script: the bytes that
  // the structured-clone writer gives for that object. `text` is ASCII.
  static void AnswerWithError(ReplyCallback reply, std::string_view text);
  static std::vector<uint8_t> ErrorAnswerBytes(std::string_view text);

  const char* GetTypeName() override;

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

 private:
  explicit IpcReplyChannel(ReplyCallback reply);
  // Unanswered: the never-sent error, at once when a context is current,
  // else from a posted task (a dropped callback would close the frame's
  // whole connection).
  ~IpcReplyChannel() override;

  ReplyCallback reply_;
};

}  // namespace brivanel
