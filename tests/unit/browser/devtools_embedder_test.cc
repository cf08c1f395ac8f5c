// Pieces of long protocol messages for the front end, and the built-in
// front end's data source: MIME types by suffix and paths that leave its
// files.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "browser/devtools/builtin_devtools_page.h"
#include "browser/devtools/devtools_embedder.h"
#include "browser/devtools/devtools_names.h"

namespace brivanel {
namespace {

std::string Joined(const std::vector<std::string_view>& pieces) {
  std::string out;
  for (std::string_view p : pieces) out += p;
  return out;
}

TEST(DevToolsEmbedderTest, PiecesNeverSplitACharacter) {
  struct Case {
    std::string message;
    size_t limit;
    std::vector<size_t> sizes;
  };
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  const Case cases[] = {
      {"abcdef", 3, {3, 3}},
      {"abcdefg", 3, {3, 3, 1}},
      // The cut moves back to where the euro sign begins.
      {"ab" + euro + "cd", 3, {2, 3, 2}},
      {"a" + euro + euro, 4, {4, 3}},
      // A character longer than the limit stays whole in a piece of its own.
      {euro + "x", 2, {3, 1}},
      {"", 4, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> pieces = DevToolsEmbedder::SplitProtocolMessage(c.message, c.limit);
    std::vector<size_t> sizes;
    for (std::string_view p : pieces) sizes.push_back(p.size());
    EXPECT_EQ(sizes, c.sizes) << c.message;
    EXPECT_EQ(Joined(pieces), c.message);
  }
}

TEST(DevToolsEmbedderTest, FrontEndFilesAndTheirTypes) {
  BuiltInDevToolsSource source;
  struct Case {
    std::string url;
    std::string_view mime;
  };
  const Case types[] = {
      {"devtools://devtools/frontend/index.html", kHtmlMimeType},
      {"devtools://devtools/frontend/INDEX.HTML", kHtmlMimeType},
      {"devtools://devtools/frontend/console.JS", kJavaScriptMimeType},
      {"devtools://devtools/frontend/a.map", kJsonMimeType},
      {"devtools://devtools/frontend/a.ts", kTypeScriptMimeType},
      {"devtools://devtools/frontend/noext", kHtmlMimeType},
  };
  for (const Case& c : types)
    EXPECT_EQ(source.GetMimeType(platform::base::Url(c.url)), c.mime) << c.url;

  struct Load {
    std::string url;
    bool found;
  };
  const Load loads[] = {
      {"devtools://devtools/frontend/index.html", true},
      {"devtools://devtools/FRONTEND/console.js", true},
      {"devtools://devtools/frontend/../frontend/index.html", true},
      {"devtools://devtools/frontend/missing.js", false},
      {"devtools://devtools/index.html", false},
      {"devtools://devtools/frontend/..%2F..%2Fetc%2Fpasswd", false},
  };
  for (const Load& c : loads) {
    bool called = false;
    std::optional<std::string> got;
    source.StartDataRequest(platform::base::Url(c.url),
                            platform::base::BindOnce(
                                [](bool* called, std::optional<std::string>* out,
                                   std::optional<std::string> bytes) {
                                  *called = true;
                                  *out = std::move(bytes);
                                },
                                &called, &got));
    EXPECT_TRUE(called) << c.url;
    EXPECT_EQ(got.has_value(), c.found) << c.url;
  }
}

TEST(DevToolsEmbedderTest, FrontEndUrlCarriesTheCanDockParameter) {
  EXPECT_TRUE(FrontEndUrl(true).ends_with(std::string(kFrontEndCanDockParameter) +
                                          std::string(kFrontEndCanDockTrue)));
  EXPECT_TRUE(FrontEndUrl(false).ends_with(kFrontEndCanDockParameter));
  EXPECT_TRUE(IsBuiltInFrontEndUrl(platform::base::Url(FrontEndUrl(false))));
  EXPECT_FALSE(IsBuiltInFrontEndUrl(platform::base::Url("devtools://evil/frontend/index.html")));
  EXPECT_FALSE(IsBuiltInFrontEndUrl(platform::base::Url("https://devtools/frontend/index.html")));
}

}  // namespace
}  // namespace brivanel
