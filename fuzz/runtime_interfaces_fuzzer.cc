// Feeds arbitrary messages to the generated stubs of the runtime's
// interfaces, and arbitrary replies to their proxies, over real pipes.
// Byte 0 picks the interface and the way (request, one-way, reply), byte 1
// the method, byte 2 how many descriptors go along; the rest is the
// payload. No stub or proxy may crash, leak, or call the implementation
// with a value that breaks what the validator promises.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "ipc/runtime_interfaces.h"
#include "platform/base/run_loop.h"
#include "platform/base/strings.h"

namespace {

using namespace brivanel::wire;
using platform::ipc::CloneableMessage;
using platform::ipc::Endpoint;
using platform::ipc::Message;
using platform::ipc::Responder;
using platform::ipc::ScopedFd;

// A trap rather than an assert, so a broken promise ends the run as a crash the fuzzer reports,
// whatever the build's assert setting.
void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The implementation behind all the stubs: it derives from each interface, so one object can stand
// behind whichever stub the input picks. Its methods check what a stub must already have refused,
// and those that take a callback run it at once, so the reply is written as well.
class Sink : public ApiIpc,
             public RendererApi,
             public FrameUtility,
             public AutofillPopupHost,
             public AutofillAgent,
             public UtilityNodeHost {
 public:
  void SendMessage(bool, std::string channel, CloneableMessage arguments) override {
    Check(platform::base::IsStringUTF8(channel) && arguments.ports.empty());
  }
  void SendRequest(bool, std::string, CloneableMessage arguments,
                   SendRequestCallback callback) override {
    Check(arguments.ports.empty());
    // Echoing the arguments sends input-chosen content through the reply's encoding too.
    std::move(callback).Run(std::move(arguments));
  }
  void SendPostMessage(std::string channel, CloneableMessage) override {
    Check(platform::base::IsStringUTF8(channel));
  }
  void SendMessageSync(bool, std::string, CloneableMessage arguments,
                       SendMessageSyncCallback callback) override {
    std::move(callback).Run(std::move(arguments));
  }
  void SendToHost(std::string channel, CloneableMessage) override {
    Check(platform::base::IsStringUTF8(channel));
  }
  void SendHandleWithReply(ScopedFd file, SendHandleWithReplyCallback callback) override {
    // A message that came without a usable descriptor must be refused before it gets here.
    Check(file.is_valid());
    std::move(callback).Run(true);
  }
  void OnFrameNotice() override {}
  void SetTemporaryZoomLevel(double) override {}
  void GetZoomLevel(GetZoomLevelCallback callback) override { std::move(callback).Run(0); }
  void ShowPopup(platform::ui::RectF bounds, std::vector<std::u16string>,
                 std::vector<std::u16string>) override {
    // A NaN size fails these comparisons and traps just as a negative one does.
    Check(bounds.width() >= 0 && bounds.height() >= 0);
  }
  void HidePopup() override {}
  void SendValue(std::u16string) override {}
  void Start(std::unique_ptr<UtilityStartParams> params) override {
    // The pointer is tested first, so a null params traps here instead of being dereferenced.
    Check(params && params->parent_port.is_valid() && params->url_loader_factory.is_valid() &&
          params->host_resolver.is_valid());
  }
};

// Gives every interface's Accept the same signature, taking a Sink*, so that the stubs fit in one
// table and the conversion to the right base happens inside.
template <typename I>
bool Deliver(Sink* sink, Message message, Responder responder) {
  return I::Stub::Accept(sink, std::move(message), std::move(responder));
}

using StubFunction = bool (*)(Sink*, Message, Responder);
struct Target {
  StubFunction stub;
  const platform::ipc::records::InterfaceSpec& (*spec)();
};
const Target kTargets[] = {
    {&Deliver<ApiIpc>, &ApiIpc::Spec},
    {&Deliver<RendererApi>, &RendererApi::Spec},
    {&Deliver<FrameUtility>, &FrameUtility::Spec},
    {&Deliver<AutofillPopupHost>, &AutofillPopupHost::Spec},
    {&Deliver<AutofillAgent>, &AutofillAgent::Spec},
    {&Deliver<UtilityNodeHost>, &UtilityNodeHost::Spec},
};

// Runs the loop a fixed number of times, so a reply that never comes cannot hang the run.
void Settle() {
  for (int i = 0; i < 4; ++i) platform::base::RunLoop().RunUntilIdle();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Static, so one executor is built on the first input and serves all later ones.
  static platform::base::SingleThreadTaskExecutor executor;
  if (size < 3) return 0;
  const size_t target_count = sizeof(kTargets) / sizeof(kTargets[0]);
  const Target& target = kTargets[data[0] % target_count];
  // The quotient is used so that interface and way vary independently: with six targets, a first
  // byte of 8 gives target 2 (FrameUtility) and way 1, a request.
  const int way = (data[0] / target_count) % 3;
  const auto& methods = target.spec().methods;
  Message message;
  // The id is always one the chosen interface declares, so inputs are not spent on unknown
  // methods.
  message.name = methods[data[1] % methods.size()].id;
  message.payload.assign(data + 3, data + size);
  // Attaches 0 to 3 descriptors regardless of what the method expects, so missing and surplus ones
  // are both tried.
  for (int i = 0; i < data[2] % 4; ++i) message.fds.emplace_back(open("/dev/null", O_RDONLY | O_CLOEXEC));

  auto [near, far] = platform::ipc::CreateMessagePipe();
  if (!near || !far) return 0;
  Sink sink;
  if (way < 2) {
    // Binds only the sink; the pipe supplies the message and responder. The sink is held by bare
    // pointer, so delivery has to happen in Settle, before this function returns.
    far->set_handler(platform::base::BindRepeating(target.stub, &sink));
    if (way == 0) {
      near->Send(std::move(message));
    } else {
      near->SendRequest(std::move(message), platform::base::BindOnce([](std::optional<Message>) {}));
    }
  } else {
    // The far end answers whatever is asked with the input, under the
    // asked method's id.
    const uint32_t ids[] = {ApiIpc::kSendRequestId, RendererApi::kSendHandleWithReplyId,
                            FrameUtility::kGetZoomLevelId};
    // Replaces the id chosen above. The same data[1] % 3 picks the proxy call below, so the order
    // of ids must match the order of the cases.
    message.name = ids[data[1] % 3];
    std::optional<Message> answer(std::move(message));
    far->set_handler(platform::base::BindRepeating(
        [](std::optional<Message>* answer, Message, Responder responder) {
          if (*answer) std::move(responder).Reply(std::move(**answer));
          // Only the first request is answered. A moved-from message would still leave the
          // optional engaged, so it is cleared to keep a later request from getting an emptied
          // reply.
          answer->reset();
          return true;
        },
        &answer));
    ApiIpc::Proxy api(near.get());
    RendererApi::Proxy renderer(near.get());
    FrameUtility::Proxy utility(near.get());
    switch (data[1] % 3) {
      case 0:
        api.SendRequest(false, "c", CloneableMessage(),
                        platform::base::BindOnce([](CloneableMessage result) {
                          // Reached only if the proxy accepts the reply, which must then carry no
                          // ports.
                          Check(result.ports.empty());
                        }));
        break;
      case 1:
        renderer.SendHandleWithReply(ScopedFd(open("/dev/null", O_RDONLY | O_CLOEXEC)),
                                     platform::base::BindOnce([](bool) {}));
        break;
      default:
        utility.GetZoomLevel(platform::base::BindOnce([](double) {}));
        break;
    }
    // Must run while answer, the proxies and both pipe ends are still in scope, since the handler
    // points at the local answer.
    Settle();
    return 0;
  }
  Settle();
  return 0;
}
