// The filters that decide which Node.js options reach Node.js. Node.js
// reads the options variable with its own tokenizer and reads '_' as '-' in
// option names, so every spelling it accepts must meet the same tables.
#include "common/node/node_options.h"

#include <gtest/gtest.h>

#include "common/node/names.h"

namespace brivanel {
namespace {

TEST(NodeOptionsTest, TokenizesAsNodeJsDoes) {
  struct Case {
    const char* value;
    std::vector<std::string> tokens;
    bool ok;
  };
  const Case cases[] = {
      {"", {}, true},
      {"  --a   --b=1 ", {"--a", "--b=1"}, true},
      {"--title=\"two words\"", {"--title=two words"}, true},
      {"\"--inspect\"", {"--inspect"}, true},
      {"--x=\"a\\\"b\\\\c\"", {"--x=a\"b\\c"}, true},
      // A backslash outside quotes is an ordinary character.
      {"--x=a\\b", {"--x=a\\b"}, true},
      {"--x=\"open", {"--x=open"}, false},
      {"--x=\"trailing\\", {"--x=trailing"}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> tokens;
    EXPECT_EQ(TokenizeNodeOptions(c.value, &tokens), c.ok) << c.value;
    EXPECT_EQ(tokens, c.tokens) << c.value;
  }
}

TEST(NodeOptionsTest, JoinedTokensReadBackTheSame) {
  const std::vector<std::string> tokens = {"--a", "--title=two words", "--x=\"q\"\\"};
  std::vector<std::string> read;
  ASSERT_TRUE(TokenizeNodeOptions(JoinNodeOptions(tokens), &read));
  EXPECT_EQ(read, tokens);
}

TEST(NodeOptionsTest, RemovesRefusedOptionsInEverySpellingNodeJsAccepts) {
  struct Case {
    const char* value;
    bool packaged;
    const char* expected;
  };
  const Case cases[] = {
      {"--max-old-space-size=100", false, "--max-old-space-size=100"},
      {"--use-openssl-ca", false, ""},
      {"--use_openssl_ca --no-warnings", false, "--no-warnings"},
      {"\"--use-openssl-ca\"", false, ""},
      {"--openssl-config=/tmp/x.cnf", false, ""},
      // The value given as its own token goes with its option.
      {"--openssl-config /tmp/x.cnf --no-warnings", false, "--no-warnings"},
      {"--openssl_config \"/tmp/a b.cnf\"", false, ""},
      // A packaged application keeps only the packaged allow-list; allowed
      // options stay, and refused ones are removed either way.
      {"--max-http-header-size=9000 --no-warnings", true, "--max-http-header-size=9000"},
      {"--max_http_header_size=9000", true, "--max_http_header_size=9000"},
      {"--use-bundled-ca", true, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FilterNodeOptionsValue(c.value, c.packaged), c.expected) << c.value;
}

TEST(NodeOptionsTest, CommandLineArgumentsReachNodeJsOnlyFromTheTables) {
  const std::vector<std::string> argv = {
      "/opt/app/brivanel", "--inspect=9229", "--inspect_brk", "--enable-source-maps",
      "--js-flags=--expose-gc", "app", "--", "--no-deprecation",
  };
  EXPECT_EQ(FilterNodeArguments(argv, /*allow_inspector=*/true),
            (std::vector<std::string>{"--inspect=9229", "--inspect_brk", "--enable-source-maps",
                                      "--", "--no-deprecation"}));
  EXPECT_EQ(FilterNodeArguments(argv, /*allow_inspector=*/false),
            (std::vector<std::string>{"--enable-source-maps", "--", "--no-deprecation"}));
}

}  // namespace
}  // namespace brivanel
