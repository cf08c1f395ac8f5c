// Feeds arbitrary messages to the browser's side of a child's clipboard
// (the generated stub in front of the host's work on an in-memory
// clipboard), and arbitrary replies to a child's proxy, over real pipes.
// Byte 0 picks the way (one-way, request, reply, or a sound request built
// from the input with one byte changed), byte 1 the method, byte 2 how
// many descriptors go along; the rest is the payload. Nothing may
// crash or leak, nothing the validator lets through may break what it
// promises (format names a child may carry, at most so many formats), and
// what the host hands back must be contents a child accepts.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "common/api/clipboard_ipc.h"
#include "ipc/runtime_interfaces.h"
#include "platform/base/run_loop.h"
#include "platform/ui/clipboard/clipboard.h"

namespace {

using brivanel::wire::ClipboardContents;
using brivanel::wire::ClipboardHost;
using brivanel::wire::ClipboardKind;
using platform::ipc::Message;
using platform::ipc::Responder;
namespace ui = platform::ui;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckContents(const ClipboardContents& contents) {
  Check(contents.custom.size() <= ui::kMaxClipboardFormats);
  for (const auto& entry : contents.custom) Check(ui::IsValidClipboardFormatName(entry.name));
}

ui::ClipboardBuffer BufferOf(ClipboardKind kind) {
  Check(kind == ClipboardKind::kCopyPaste || kind == ClipboardKind::kSelection);
  return kind == ClipboardKind::kSelection ? ui::ClipboardBuffer::kSelection
                                           : ui::ClipboardBuffer::kCopyPaste;
}

// The host's work, as the browser does it, on the in-memory clipboard.
class Host : public ClipboardHost {
 public:
  void ReadContents(ClipboardKind buffer, bool all_formats, std::vector<std::string> formats,
                    ReadContentsCallback callback) override {
    Check(formats.size() <= ui::kMaxClipboardFormats);
    for (const std::string& name : formats) Check(ui::IsValidClipboardFormatName(name));
    const std::vector<std::string_view> list(formats.begin(), formats.end());
    auto contents = brivanel::ClipboardContentsToWire(
        ui::Clipboard::Get()->ReadContents(BufferOf(buffer), all_formats ? nullptr : &list));
    CheckContents(*contents);
    std::move(callback).Run(std::move(contents));
  }
  void Commit(ClipboardKind buffer, std::unique_ptr<ClipboardContents> contents,
              CommitCallback callback) override {
    Check(contents != nullptr);
    CheckContents(*contents);
    ui::Clipboard::Get()->Commit(BufferOf(buffer),
                                 brivanel::ClipboardContentsFromWire(std::move(*contents)));
    // What was written reads back as contents a child takes.
    CheckContents(*brivanel::ClipboardContentsToWire(ui::Clipboard::Get()->Snapshot(BufferOf(buffer))));
    std::move(callback).Run();
  }
  void Clear(ClipboardKind buffer, ClearCallback callback) override {
    ui::Clipboard::Get()->Clear(BufferOf(buffer));
    std::move(callback).Run();
  }
};

void Settle() {
  for (int i = 0; i < 4; ++i) platform::base::RunLoop().RunUntilIdle();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::base::SingleThreadTaskExecutor executor;
  // Never a display's clipboard, whatever the environment says.
  static const bool in_memory = [] {
    ui::Clipboard::SetForTesting(nullptr);
    return true;
  }();
  (void)in_memory;
  if (size < 3) return 0;
  const int way = data[0] % 4;
  const auto& methods = ClipboardHost::Spec().methods;
  Message message;
  message.name = methods[data[1] % methods.size()].id;
  message.payload.assign(data + 3, data + size);
  for (int i = 0; i < data[2] % 4; ++i)
    message.fds.emplace_back(open("/dev/null", O_RDONLY | O_CLOEXEC));

  if (way == 3) {
    // Contents from the input: a text, two raw formats named by its
    // pieces; then the byte at the position byte 2 names is flipped.
    const std::string input(reinterpret_cast<const char*>(data + 3), size - 3);
    const size_t cut = input.size() / 2;
    auto contents = std::make_unique<ClipboardContents>();
    contents->has_text = (data[1] & 1) != 0;
    contents->text = std::u16string(input.begin(), input.begin() + cut);
    contents->has_html = (data[1] & 2) != 0;
    contents->html_markup = u"<b>x</b>";
    contents->html_fragment_end = data[2];
    contents->custom.push_back({input.substr(0, cut), input.substr(cut)});
    contents->custom.push_back({input.substr(cut), input.substr(0, cut)});
    const auto kind = static_cast<ClipboardKind>(data[1] >> 7);
    std::optional<Message> built =
        (data[1] & 4) ? ClipboardHost::Proxy::BuildCommit(kind, std::move(contents))
                      : ClipboardHost::Proxy::BuildReadContents(kind, (data[1] & 8) != 0,
                                                                {input.substr(0, cut), input.substr(cut)});
    if (!built) return 0;
    if (!built->payload.empty() && (data[1] & 16))
      built->payload[(data[2] * 7u + size) % built->payload.size()] ^= data[2] | 1;
    message = std::move(*built);
  }
  auto [near, far] = platform::ipc::CreateMessagePipe();
  if (!near || !far) return 0;
  Host host;
  if (way < 2 || way == 3) {
    far->set_handler(platform::base::BindRepeating(
        [](Host* host, Message message, Responder responder) {
          return ClipboardHost::Stub::Accept(host, std::move(message), std::move(responder));
        },
        &host));
    if (way == 0) {
      near->Send(std::move(message));
    } else {
      near->SendRequest(std::move(message), platform::base::BindOnce([](std::optional<Message>) {}));
    }
    Settle();
    return 0;
  }
  // The far end answers a child's read with the input, under its id.
  message.name = ClipboardHost::kReadContentsId;
  std::optional<Message> answer(std::move(message));
  far->set_handler(platform::base::BindRepeating(
      [](std::optional<Message>* answer, Message, Responder responder) {
        if (*answer) std::move(responder).Reply(std::move(**answer));
        answer->reset();
        return true;
      },
      &answer));
  ClipboardHost::Proxy proxy(near.get());
  proxy.ReadContents(ClipboardKind::kCopyPaste, true, {},
                     platform::base::BindOnce([](std::unique_ptr<ClipboardContents> contents) {
                       Check(contents != nullptr);
                       CheckContents(*contents);
                       brivanel::ClipboardContentsFromWire(std::move(*contents));
                     }));
  Settle();
  return 0;
}
