/*
 * Carries clipboard reads and writes from child processes to the browser over an IPC pipe. In a
 * child, BrowserClipboard replaces the process's clipboard and turns each operation into a waiting
 * call on its pipe. In the browser, each pipe gets a ClipboardHostImpl on one dedicated thread,
 * which performs the operation on the real clipboard and replies. The two conversion functions
 * translate contents at both ends and hold the size limit. A child's clipboard can be installed
 * before it has a pipe; until then it reads as empty and drops writes.
 */
#include "common/api/clipboard_ipc.h"

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <v8.h>

#include "platform/base/logging.h"
#include "platform/base/task_runner.h"
#include "platform/base/thread.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"
#include "platform/content/renderer/render_frame.h"
#include "platform/content/renderer/web_local_frame.h"

namespace brivanel {
namespace {

namespace ui = platform::ui;
namespace ipc = platform::ipc;
namespace base = platform::base;

// Whatever is not the selection maps to copy and paste, so each value has a buffer.
ui::ClipboardBuffer BufferOf(wire::ClipboardKind kind) {
  return kind == wire::ClipboardKind::kSelection ? ui::ClipboardBuffer::kSelection
                                                 : ui::ClipboardBuffer::kCopyPaste;
}

wire::ClipboardKind KindOf(ui::ClipboardBuffer buffer) {
  return buffer == ui::ClipboardBuffer::kSelection ? wire::ClipboardKind::kSelection
                                                   : wire::ClipboardKind::kCopyPaste;
}

// ---- the browser ----

std::atomic<int> g_hosts{0};

// The thread the hosts live on, made on first use and kept for the
// process's life (a child's call may come at any time until then).
const std::shared_ptr<base::SingleThreadTaskRunner>& HostThreadRunner() {
  // Initialising a function's static is thread-safe, so callers racing on first use still share
  // one thread.
  static base::Thread* thread = [] {
    auto* made = new base::Thread("Clipboard");
    made->Start();
    return made;
  }();
  return thread->task_runner();
}

// One child's host: owns itself, deleted once its pipe has closed.
class ClipboardHostImpl : public wire::ClipboardHost {
 public:
  ClipboardHostImpl(ipc::PendingReceiver<wire::ClipboardHost> receiver,
                    std::shared_ptr<base::SequencedTaskRunner> reply_runner,
                    base::OnceClosure on_bad_message)
      : reply_runner_(std::move(reply_runner)), on_bad_message_(std::move(on_bad_message)) {
    // Counted before binding is tried, so the destructor's decrement balances on the failure path
    // too.
    ++g_hosts;
    if (!receiver_.Bind(std::move(receiver))) {
      // Posted, because the object must not be deleted while its constructor is still running.
      DeleteSoon();
      return;
    }
    receiver_.endpoint()->set_disconnect_handler(base::BindOnce(
        [](ClipboardHostImpl* self, int32_t reason, std::string) {
          // The closure belongs to the sequence that asked for the binding, so it is sent back
          // there instead of being run on the clipboard thread. An ordinary close does not run it,
          // and it may be null.
          if (reason == ipc::kDisconnectBadMessage && self->on_bad_message_)
            self->reply_runner_->PostTask(FROM_HERE, std::move(self->on_bad_message_));
          // The handler is called from the endpoint that receiver_ owns; deleting at once would
          // destroy it in the middle of its own call.
          self->DeleteSoon();
        },
        this));
  }
  ~ClipboardHostImpl() override { --g_hosts; }

  void ReadContents(wire::ClipboardKind buffer, bool all_formats, std::vector<std::string> formats,
                    ReadContentsCallback callback) override {
    // The views point into `formats`, which lives until this method returns. A null list asks for
    // all formats, whereas an empty list names none, so the flag has to travel separately from the
    // names.
    const std::vector<std::string_view> list(formats.begin(), formats.end());
    std::move(callback).Run(ClipboardContentsToWire(
        ui::Clipboard::Get()->ReadContents(BufferOf(buffer), all_formats ? nullptr : &list)));
  }
  using wire::ClipboardHost::ReadContents;

  void Commit(wire::ClipboardKind buffer, std::unique_ptr<wire::ClipboardContents> contents,
              CommitCallback callback) override {
    if (contents)
      ui::Clipboard::Get()->Commit(BufferOf(buffer), ClipboardContentsFromWire(std::move(*contents)));
    // Runs even when the contents were null, since the child is blocked until a reply arrives.
    std::move(callback).Run();
  }
  using wire::ClipboardHost::Commit;

  void Clear(wire::ClipboardKind buffer, ClearCallback callback) override {
    ui::Clipboard::Get()->Clear(BufferOf(buffer));
    std::move(callback).Run();
  }
  using wire::ClipboardHost::Clear;

 private:
  // Must be called on the clipboard thread, as the deletion is posted to the current thread's
  // runner.
  void DeleteSoon() {
    base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, base::BindOnce([](ClipboardHostImpl* self) { delete self; }, this));
  }

  std::shared_ptr<base::SequencedTaskRunner> reply_runner_;
  base::OnceClosure on_bad_message_;
  ipc::Receiver<wire::ClipboardHost> receiver_{this};
};

// ---- a child ----

// The browser's clipboard as this process's: every read and write is one
// call that waits for the browser. The pipe belongs to the thread that set
// it (the process's main thread); other threads read nothing and write
// nothing.
class BrowserClipboard : public ui::Clipboard {
 public:
  void SetPipe(ipc::PipeHandle pipe) {
    std::lock_guard<std::mutex> guard(pipe_lock_);
    // The first pipe wins. A later one is closed as the parameter goes out of scope, and remote_
    // is never rebound, which Host relies on.
    if (remote_.is_bound()) return;
    remote_.Bind(ipc::PendingRemote<wire::ClipboardHost>(std::move(pipe)));
    // The calling thread becomes the only one that can use the clipboard.
    owner_ = std::this_thread::get_id();
  }
  bool has_pipe() {
    std::lock_guard<std::mutex> guard(pipe_lock_);
    return remote_.is_bound();
  }

  ui::ClipboardData ReadContents(ui::ClipboardBuffer buffer,
                                 const std::vector<std::string_view>* formats) override {
    wire::ClipboardHost* host = Host();
    if (!host) return ui::ClipboardData();
    std::vector<std::string> names;
    // A name no clipboard carries is on none: the browser is not asked.
    if (formats) {
      // Names beyond kMaxClipboardFormats are left out silently, so their formats read as absent.
      for (std::string_view name : *formats)
        if (ui::IsValidClipboardFormatName(name) && names.size() < ui::kMaxClipboardFormats)
          names.emplace_back(name);
    }
    std::unique_ptr<wire::ClipboardContents> contents;
    // A failed call looks to the caller just like an empty clipboard.
    if (!host->ReadContents(KindOf(buffer), formats == nullptr, std::move(names), &contents) ||
        !contents)
      return ui::ClipboardData();
    return ClipboardContentsFromWire(std::move(*contents));
  }

  void Commit(ui::ClipboardBuffer buffer, ui::ClipboardData data) override {
    // Committing nothing leaves the clipboard's present contents alone; emptying it is the job of
    // Clear.
    if (data.empty()) return;
    // Contents the channel cannot carry are not cut short: nothing
    // is written.
    if (ui::ClipboardDataSize(data) > ui::kMaxClipboardTransferBytes) {
      LOG(ERROR) << "clipboard contents too large for the browser's clipboard; nothing written";
      return;
    }
    if (wire::ClipboardHost* host = Host())
      host->Commit(KindOf(buffer), ClipboardContentsToWire(std::move(data)));
  }

  void Clear(ui::ClipboardBuffer buffer) override {
    if (wire::ClipboardHost* host = Host()) host->Clear(KindOf(buffer));
  }

  ipc::Endpoint* endpoint() {
    std::lock_guard<std::mutex> guard(pipe_lock_);
    return remote_.is_bound() && owner_ == std::this_thread::get_id() ? remote_.endpoint()
                                                                       : nullptr;
  }

 private:
  // The lock covers the check but not the call that follows, so a thread waiting for the browser
  // does not block has_pipe elsewhere. The pointer stays good after unlocking because a bound
  // remote is not replaced and other threads get null.
  wire::ClipboardHost* Host() {
    std::lock_guard<std::mutex> guard(pipe_lock_);
    if (!remote_.is_bound() || owner_ != std::this_thread::get_id()) return nullptr;
    return remote_.get();
  }

  std::mutex pipe_lock_;
  ipc::Remote<wire::ClipboardHost> remote_;
  std::thread::id owner_;
};

// A plain pointer to the instance that ui::Clipboard owns, kept because the pipe functions need
// the derived type. It is null until the first installation.
BrowserClipboard* g_browser_clipboard = nullptr;

BrowserClipboard* InstalledBrowserClipboard() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto clipboard = std::unique_ptr<BrowserClipboard>(new BrowserClipboard());
    // Taken before ownership moves away on the next line.
    g_browser_clipboard = clipboard.get();
    ui::Clipboard::SetInstance(std::move(clipboard));
  });
  return g_browser_clipboard;
}

}  // namespace

std::unique_ptr<wire::ClipboardContents> ClipboardContentsToWire(ui::ClipboardData data) {
  auto out = std::make_unique<wire::ClipboardContents>();
  size_t budget = ui::kMaxClipboardTransferBytes;
  // Representations in order of use while they fit; the rest stay behind
  // (read as absent) rather than break the channel's frame.
  auto fits = [&budget](size_t size) {
    // Compared before subtracting, so the unsigned budget cannot wrap. With a budget of 100, a
    // text taking 70 leaves 30, an ANSI text of 40 is skipped, and an RTF of 20 still fits and
    // leaves 10.
    if (size > budget) return false;
    budget -= size;
    return true;
  };
  // UTF-16 text counts two bytes for each unit. A representation goes whole or not at all: 30
  // units with 10 bytes of UTF-8 cost 70.
  if (data.has_text && fits(data.text.size() * 2 + data.text_utf8.size())) {
    out->has_text = true;
    out->text_is_utf8 = data.text_is_utf8;
    out->text = std::move(data.text);
    out->text_utf8 = std::move(data.text_utf8);
  }
  if (data.has_ansi_text && fits(data.ansi_text.size())) {
    out->has_ansi_text = true;
    out->ansi_text = std::move(data.ansi_text);
  }
  if (data.has_html && fits(data.html_markup.size() * 2 + data.html_source_url.size())) {
    out->has_html = true;
    out->html_markup = std::move(data.html_markup);
    out->html_source_url = std::move(data.html_source_url);
    // The fragment offsets refer to the markup, so they are sent only together with it.
    out->html_fragment_start = data.html_fragment_start;
    out->html_fragment_end = data.html_fragment_end;
  }
  if (data.has_rtf && fits(data.rtf.size())) {
    out->has_rtf = true;
    out->rtf = std::move(data.rtf);
  }
  if (data.has_bookmark && fits(data.bookmark_title.size() * 2 + data.bookmark_url.size())) {
    out->has_bookmark = true;
    out->bookmark_title = std::move(data.bookmark_title);
    out->bookmark_url = std::move(data.bookmark_url);
  }
  for (auto& [name, bytes] : data.custom) {
    // The count limit ends the loop, while an entry that is too big is merely passed over, so a
    // smaller one after it can still go.
    if (out->custom.size() >= ui::kMaxClipboardFormats) break;
    // Other programs' targets may have names no child is let send.
    if (!ui::IsValidClipboardFormatName(name)) continue;
    if (fits(name.size() + bytes.size())) out->custom.push_back({name, std::move(bytes)});
  }
  return out;
}

ui::ClipboardData ClipboardContentsFromWire(wire::ClipboardContents contents) {
  ui::ClipboardData data;
  data.has_text = contents.has_text;
  // The encoding mark means something only where there is text, so it is cleared without it.
  data.text_is_utf8 = contents.has_text && contents.text_is_utf8;
  data.text = std::move(contents.text);
  data.text_utf8 = std::move(contents.text_utf8);
  data.has_ansi_text = contents.has_ansi_text;
  data.ansi_text = std::move(contents.ansi_text);
  data.has_html = contents.has_html;
  data.html_markup = std::move(contents.html_markup);
  data.html_source_url = std::move(contents.html_source_url);
  data.html_fragment_start = contents.html_fragment_start;
  data.html_fragment_end = contents.html_fragment_end;
  data.has_rtf = contents.has_rtf;
  data.rtf = std::move(contents.rtf);
  data.has_bookmark = contents.has_bookmark;
  data.bookmark_title = std::move(contents.bookmark_title);
  data.bookmark_url = std::move(contents.bookmark_url);
  // When two entries have the same name, the later one replaces the earlier.
  for (wire::ClipboardFormatData& entry : contents.custom)
    data.custom[std::move(entry.name)] = std::move(entry.bytes);
  return data;
}

void BindClipboardHost(ipc::PendingReceiver<wire::ClipboardHost> receiver,
                       base::OnceClosure on_bad_message) {
  if (!receiver.is_valid()) return;
  // Taken before the hop to the clipboard thread; asked for over there, the current default would
  // be the clipboard thread's own runner.
  std::shared_ptr<base::SequencedTaskRunner> reply_runner =
      base::SequencedTaskRunner::GetCurrentDefault();
  HostThreadRunner()->PostTask(
      FROM_HERE,
      base::BindOnce(
          [](ipc::PendingReceiver<wire::ClipboardHost> receiver,
             std::shared_ptr<base::SequencedTaskRunner> reply_runner,
             base::OnceClosure on_bad_message) {
            // No one keeps the pointer: the host deletes itself after a failed bind or a
            // disconnect.
            new ClipboardHostImpl(std::move(receiver), std::move(reply_runner),
                                  std::move(on_bad_message));
          },
          std::move(receiver), std::move(reply_runner), std::move(on_bad_message)));
}

void BindClipboardHostForFrame(platform::content::RenderFrameHost* frame) {
  // The binder and the bad-message closure keep the id rather than a pointer, because the process
  // may be gone by the time either runs.
  const int process_id = frame->GetProcess()->GetID();
  frame->AddInterfaceBinder(
      std::string(wire::ClipboardHost::kName),
      base::BindRepeating(
          [](int process_id, ipc::PipeHandle pipe) {
            BindClipboardHost(ipc::PendingReceiver<wire::ClipboardHost>(std::move(pipe)),
                              base::BindOnce(
                                  [](int process_id) {
                                    // Gives null once the process has ended, and then there is
                                    // nothing left to shut down.
                                    if (auto* process = platform::content::RenderProcessHost::FromID(
                                            process_id))
                                      process->ShutdownForBadMessage(
                                          platform::content::BadMessageReason::
                                              kRuntimeMessageRefused);
                                  },
                                  process_id));
          },
          process_id));
}

ipc::PipeHandle CreateClipboardHostPipeForChild() {
  auto [remote, receiver] = ipc::CreateInterfacePipe<wire::ClipboardHost>();
  if (!remote || !receiver) return ipc::PipeHandle();
  // A utility process that sends a bad message loses its clipboard; the
  // closed pipe is all it gets.
  BindClipboardHost(std::move(receiver), base::OnceClosure());
  // The host is created by a posted task, so the child's end may be handed out before the host
  // exists.
  return remote.PassPipe();
}

// A host whose deletion has been posted but not yet run is still counted.
int ClipboardHostCountForTesting() { return g_hosts.load(); }

void UseBrowserClipboard() {
  // Installed even if no pipe can be had below, so from here on this process no longer uses its
  // former clipboard instance.
  BrowserClipboard* clipboard = InstalledBrowserClipboard();
  if (clipboard->has_pipe()) return;
  // A renderer's pipe comes from the frame whose script asks first.
  v8::Isolate* isolate = v8::Isolate::TryGetCurrent();
  // Without an entered context there is no frame to ask. Nothing is recorded, so a later call from
  // a script tries again.
  if (!isolate || !isolate->InContext()) return;
  platform::content::WebLocalFrame* web_frame =
      platform::content::WebLocalFrame::FromContext(isolate->GetCurrentContext());
  platform::content::RenderFrame* frame = web_frame ? web_frame->render_frame() : nullptr;
  if (!frame) return;
  auto [remote, receiver] = ipc::CreateInterfacePipe<wire::ClipboardHost>();
  if (!remote || !receiver) return;
  // The frame passes the receiving end to the browser, where the binder added by
  // BindClipboardHostForFrame takes it under the same interface name.
  frame->GetInterface(std::string(wire::ClipboardHost::kName), std::move(receiver));
  clipboard->SetPipe(remote.PassPipe());
}

void SetClipboardHostPipe(ipc::PipeHandle pipe) {
  // An invalid handle changes nothing, not even the installed clipboard. As with a renderer's
  // pipe, the calling thread becomes the owner.
  if (pipe.is_valid()) InstalledBrowserClipboard()->SetPipe(std::move(pipe));
}

#if BRIVANEL_TEST_HOOKS
ipc::Endpoint* ClipboardHostEndpointForTesting() {
  // Also null when the caller is not on the thread that set the pipe.
  return g_browser_clipboard ? g_browser_clipboard->endpoint() : nullptr;
}
#endif

}  // namespace brivanel
