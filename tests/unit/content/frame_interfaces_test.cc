#include "platform/content/frame_interfaces.h"

#include <gtest/gtest.h>

#include "platform/ipc/payload.h"

namespace platform::content {
namespace {

class Sink : public RendererHost {
 public:
  int calls = 0;
  void DidCommit(int32_t, int64_t, base::Url, std::string) override { ++calls; }
  void BeginNavigation(int32_t, BeginNavigationParams) override { ++calls; }
  void DidCommitSameDocument(int32_t, base::Url, bool) override { ++calls; }
  void CreateChildFrame(int32_t, base::UnguessableToken, std::string,
                        CreateChildFrameCallback) override {
    ++calls;
  }
  void Detached(int32_t) override { ++calls; }
  void TitleChanged(int32_t, std::string) override { ++calls; }
  void DOMContentLoaded(int32_t) override { ++calls; }
  void DidFinishLoad(int32_t, base::Url) override { ++calls; }
  void DidFailLoad(int32_t, base::Url, int32_t) override { ++calls; }
  void FaviconURLs(int32_t, std::vector<FaviconURL>) override { ++calls; }
  void ThemeColor(int32_t, std::optional<uint32_t>) override { ++calls; }
  void TakeFocus(int32_t, bool) override { ++calls; }
  void Console(int32_t, int32_t, std::string, int32_t, std::string) override { ++calls; }
};

ipc::Message Make(uint32_t name, int32_t routing, std::initializer_list<std::string> texts,
                  std::vector<int32_t> tail = {}) {
  ipc::Message m;
  m.name = name;
  ipc::PutValue<int32_t>(&m.payload, routing);
  for (const std::string& t : texts) ipc::PutBytes(&m.payload, t);
  for (int32_t v : tail) ipc::PutValue<int32_t>(&m.payload, v);
  return m;
}

ipc::Message ConsoleLine(int32_t level, std::string_view text, int32_t line,
                         std::string_view source) {
  ipc::Message m;
  m.name = RendererHost::kConsole;
  ipc::PutValue<int32_t>(&m.payload, 1);
  ipc::PutValue<int32_t>(&m.payload, level);
  ipc::PutBytes(&m.payload, text);
  ipc::PutValue<int32_t>(&m.payload, line);
  ipc::PutBytes(&m.payload, source);
  return m;
}

TEST(FrameInterfacesTest, RendererHostDecoderTakesOnlyWhatASenderCouldSend) {
  struct Case {
    const char* what;
    ipc::Message message;
    bool accepted;
  };
  Case cases[] = {
      {"title", Make(RendererHost::kTitleChanged, 1, {"T"}), true},
      {"title not UTF-8", Make(RendererHost::kTitleChanged, 1, {"\xff"}), false},
      {"routing id 0", Make(RendererHost::kTitleChanged, 0, {"T"}), false},
      {"trailing byte", Make(RendererHost::kDOMContentLoaded, 1, {}, {0}), false},
      {"load", Make(RendererHost::kDidFinishLoad, 2, {"about:blank"}), true},
      {"load URL not canonical", Make(RendererHost::kDidFinishLoad, 2, {"HTTP://a/"}), false},
      {"failure", Make(RendererHost::kDidFailLoad, 2, {"about:blank"}, {-3}), true},
      {"failure code not an error", Make(RendererHost::kDidFailLoad, 2, {"about:blank"}, {0}),
       false},
      {"console line", ConsoleLine(3, "Uncaught x", 7, "a.js"), true},
      {"console level past error", ConsoleLine(4, "x", 7, "a.js"), false},
      {"console text not UTF-8", ConsoleLine(1, "\xc3", 7, "a.js"), false},
      {"console line negative", ConsoleLine(1, "x", -1, "a.js"), false},
      {"unknown name", Make(99, 1, {}), false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sink sink;
    EXPECT_EQ(RendererHost::Stub::Accept(&sink, std::move(c.message), {}), c.accepted);
    EXPECT_EQ(sink.calls, c.accepted ? 1 : 0);
  }
}

}  // namespace
}  // namespace platform::content
