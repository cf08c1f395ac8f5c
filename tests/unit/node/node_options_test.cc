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

TEST(NodeOptionsTest, DroppedArgumentsAreTheOnesTheTablesLeaveOut) {
  const std::vector<std::string> argv = {
      "/opt/app/brivanel", "--trace-warnings", "--trace_warnings=1", "--enable-source-maps",
      "--inspect", "-", "app", "-r", "--", "--after-the-end",
  };
  // Each name once; "-" and plain arguments are no options; nothing after
  // "--" is read; the program path is never one.
  EXPECT_EQ(DroppedArgumentKeys(argv, /*allow_inspector=*/true),
            (std::vector<std::string>{"--trace-warnings", "-r"}));
  EXPECT_EQ(DroppedArgumentKeys(argv, /*allow_inspector=*/false),
            (std::vector<std::string>{"--trace-warnings", "--inspect", "-r"}));
}

TEST(NodeOptionsTest, DroppedOptionNoteSuggestsTheVariableOnlyWhereItPasses) {
  struct Case {
    std::string_view key;
    bool allow_inspector;
    bool variable_enabled;
    bool packaged;
    bool suggests_variable;
    bool inspector_reason;
  };
  const Case cases[] = {
      {"--trace-warnings", true, true, false, true, false},
      {"--trace-warnings", true, false, false, false, false},
      // The packaged allow-list decides in a packaged application.
      {"--trace-warnings", true, true, true, false, false},
      {"--tls-min-v1.2", true, true, true, true, false},
      // Refused from the variable: not suggested there.
      {"--use-openssl-ca", true, true, false, false, false},
      // The variable is no way around the inspector fuse.
      {"--inspect-brk", false, true, false, false, true},
  };
  for (const Case& c : cases) {
    std::string note = DroppedOptionNote(c.key, c.allow_inspector, c.variable_enabled, c.packaged);
    SCOPED_TRACE(note);
    EXPECT_TRUE(note.starts_with(std::string(kDroppedOptionPrefix) + std::string(c.key)));
    EXPECT_EQ(note.find(kDroppedOptionVariableHint) != std::string::npos, c.suggests_variable);
    EXPECT_EQ(note.ends_with(kDroppedInspectorReason), c.inspector_reason);
  }
}

}  // namespace
}  // namespace brivanel
