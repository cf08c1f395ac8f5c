// The browser's clipboard host for children: a child's sync calls answered
// from the clipboard thread; contents on the wire without names a child may
// not carry, and within the transfer bound; a bad message closes the pipe
// and is reported on the binding sequence, nothing written.
#include "common/api/clipboard_ipc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/run_loop.h"
#include "platform/base/task_runner.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/ui/clipboard/clipboard.h"

namespace brivanel {
namespace {

namespace ui = platform::ui;
using wire::ClipboardContents;
using wire::ClipboardHost;
using wire::ClipboardKind;

// Checks how clipboard contents are trimmed for the wire, then drives a real host through an
// interface pipe and looks at the clipboard itself for the effect. An accepted Commit can be read
// back both directly and through the pipe. A refused one makes the sync call return false at once,
// while the report to the binder arrives later through the test's own task loop, which is why the
// tests wait with RunUntil. The clipboard is shared by the process, so it is reset before and
// after each test.
class ClipboardHostTest : public ::testing::Test {
 protected:
  void SetUp() override { ui::Clipboard::SetForTesting(nullptr); }
  void TearDown() override { ui::Clipboard::SetForTesting(nullptr); }

  // Polls until the condition holds, and gives up with false after ten seconds so that a lost
  // callback fails the test instead of hanging it. Each turn runs the tasks queued on this thread,
  // then sleeps five milliseconds to let the other threads get on.
  template <typename Pred>
  bool RunUntil(Pred done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      platform::base::RunLoop().RunUntilIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // Gives the test thread a task queue; without it the report of a bad message would have nowhere
  // to run.
  platform::base::SingleThreadTaskExecutor executor_;
};

TEST_F(ClipboardHostTest, ContentsOnTheWireKeepOnlyWhatAChildMayCarry) {
  ui::ClipboardData data;
  data.has_text = true;
  data.text = u"text";
  data.custom["good/name"] = "kept";
  data.custom[std::string("bad\x01name")] = "dropped";
  data.custom[""] = "dropped";
  // Makes 301 valid names with good/name, to run into the cap on formats. Counting from 1000 keeps
  // the digits equally wide, so text order is also number order.
  for (int i = 0; i < 300; ++i) data.custom["x/" + std::to_string(1000 + i)] = "n";
  std::unique_ptr<ClipboardContents> wire = ClipboardContentsToWire(data);
  EXPECT_TRUE(wire->has_text);
  // Both invalid names sort before good/name. A full count together with good/name in front shows
  // that they were skipped and did not use up places under the cap.
  EXPECT_EQ(wire->custom.size(), ui::kMaxClipboardFormats);
  for (const auto& entry : wire->custom) EXPECT_TRUE(ui::IsValidClipboardFormatName(entry.name));
  EXPECT_EQ(wire->custom.front().name, "good/name");

  // A representation past the transfer bound stays behind whole; the
  // others go.
  ui::ClipboardData big;
  big.has_rtf = true;
  // One byte over the bound is enough: the RTF is dropped instead of cut short, and its flag is
  // cleared with it, so the receiver never sees a flag without bytes.
  big.rtf.assign(ui::kMaxClipboardTransferBytes + 1, 'r');
  big.has_html = true;
  big.html_markup = u"<b>h</b>";
  wire = ClipboardContentsToWire(std::move(big));
  EXPECT_FALSE(wire->has_rtf);
  EXPECT_TRUE(wire->rtf.empty());
  EXPECT_TRUE(wire->has_html);

  ui::ClipboardData back = ClipboardContentsFromWire(std::move(*ClipboardContentsToWire(data)));
  EXPECT_EQ(back.text, u"text");
  EXPECT_EQ(back.custom.at("good/name"), "kept");
}

TEST_F(ClipboardHostTest, AChildsCallsAreAnsweredAndABadOneClosesThePipe) {
  auto [remote_end, receiver] = platform::ipc::CreateInterfacePipe<ClipboardHost>();
  bool bad = false;
  BindClipboardHost(std::move(receiver), platform::base::BindOnce([](bool* bad) { *bad = true; }, &bad));
  platform::ipc::Remote<ClipboardHost> remote(std::move(remote_end));

  auto contents = std::make_unique<ClipboardContents>();
  contents->has_text = true;
  contents->text = u"from a child";
  contents->custom.push_back({"com.example.child", "raw"});
  // The call blocks this thread while its task loop is not running, so the answer has to come from
  // another thread. The selection written here is also what the last check of the test relies on.
  ASSERT_TRUE(remote->Commit(ClipboardKind::kSelection, std::move(contents)));
  EXPECT_EQ(ui::TextOf(ui::Clipboard::Get()->Snapshot(ui::ClipboardBuffer::kSelection)), u"from a child");

  std::unique_ptr<ClipboardContents> read;
  ASSERT_TRUE(remote->ReadContents(ClipboardKind::kSelection, false, {"com.example.child"}, &read));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->text, u"from a child");
  ASSERT_EQ(read->custom.size(), 1u);
  EXPECT_EQ(read->custom[0].bytes, "raw");
  // One live host is the starting point for the later wait until the count is zero.
  EXPECT_EQ(ClipboardHostCountForTesting(), 1);

  // More than a sound child sends: refused alike.
  {
    // A second pipe with its own flag, so that closing it leaves the first one usable for the next
    // case.
    auto [other_end, other_receiver] = platform::ipc::CreateInterfacePipe<ClipboardHost>();
    bool other_bad = false;
    BindClipboardHost(std::move(other_receiver),
                      platform::base::BindOnce([](bool* bad) { *bad = true; }, &other_bad));
    platform::ipc::Remote<ClipboardHost> other(std::move(other_end));
    auto large = std::make_unique<ClipboardContents>();
    large->has_rtf = true;
    // Neither half is over the bound by itself; with the three-byte name they pass it together, so
    // the host has to judge the sum. Unlike the conversion above, which leaves out one
    // representation, the host refuses the whole message.
    large->rtf.assign(ui::kMaxClipboardTransferBytes / 2, 'r');
    large->custom.push_back({"x/y", std::string(ui::kMaxClipboardTransferBytes / 2, 'y')});
    EXPECT_FALSE(other->Commit(ClipboardKind::kCopyPaste, std::move(large)));
    ASSERT_TRUE(RunUntil([&] { return other_bad; }));
    EXPECT_FALSE(ui::Clipboard::Get()->Snapshot(ui::ClipboardBuffer::kCopyPaste).has_rtf);
  }

  // A name no sound child sends: refused, the pipe closed, nothing
  // written, the binder told.
  contents = std::make_unique<ClipboardContents>();
  contents->has_text = true;
  contents->text = u"forged";
  // The text beside the empty name is valid, yet it must not be written either: one bad entry
  // spoils the whole commit.
  contents->custom.push_back({"", "x"});
  EXPECT_FALSE(remote->Commit(ClipboardKind::kCopyPaste, std::move(contents)));
  // Waits for both, as the report and the end of the host need not come in a fixed order. Zero
  // also covers the second pipe's host.
  ASSERT_TRUE(RunUntil([&] { return bad && ClipboardHostCountForTesting() == 0; }));
  EXPECT_FALSE(ui::Clipboard::Get()->Snapshot(ui::ClipboardBuffer::kCopyPaste).has_text);
  // The pipe is closed by now, so Clear fails and the selection from the first Commit is still
  // there.
  EXPECT_FALSE(remote->Clear(ClipboardKind::kSelection));
  EXPECT_TRUE(ui::Clipboard::Get()->Snapshot(ui::ClipboardBuffer::kSelection).has_text);
}

}  // namespace
}  // namespace brivanel
