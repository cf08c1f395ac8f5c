/*
 * Checks the header format without any file: the byte framing around the JSON text, then the tree
 * of entries parsed from it. Small builders produce raw words and header nodes, and Tree wraps a
 * node with a chosen header size, file length and integrity setting. Lookups then show how paths,
 * links and member values are judged. With the default header size of 100, a stored offset of 12
 * comes back as 112, and the tests use such offsets to tell which entry was found.
 */
#include "common/archive/vesk_format.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "common/archive/names.h"
#include "platform/base/json.h"
#include "platform/base/logging.h"

namespace brivanel::vesk {
namespace {

using platform::base::Value;

// Writes each word in little-endian order, then the tail as it is. Bytes({4, 24}) gives 04 00 00
// 00 18 00 00 00.
std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> words, std::string_view tail = {}) {
  std::vector<uint8_t> out;
  for (uint32_t w : words) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// Header JSON written with the format's own key words.
class Header {
 public:
  // The offset is passed as text because the format stores it as a string; the size is a number.
  static Value::Dict File(int size, std::string offset) {
    Value::Dict node;
    node.Set(kSizeKey, size);
    node.Set(kOffsetKey, std::move(offset));
    return node;
  }
  static Value::Dict Link(std::string_view target) {
    Value::Dict node;
    node.Set(kLinkKey, target);
    return node;
  }
  static Value::Dict Dir(Value::Dict children) {
    Value::Dict node;
    node.Set(kChildrenKey, std::move(children));
    return node;
  }
};

// `file_length` counts the whole file, header included, so an entry must satisfy header_size +
// offset + size <= file_length. The default of 1 MiB keeps bounds out of the way in tests about
// other things.
HeaderTree Tree(Value::Dict root, uint64_t header_size = 100, uint64_t file_length = 1 << 20,
                bool require_integrity = false) {
  return HeaderTree(std::move(root), header_size, file_length, require_integrity);
}

TEST(VeskFramingTest, SizePickleNeedsPayloadLengthFour) {
  EXPECT_EQ(ParseSizePickle(Bytes({4, 24})), 24u);
  EXPECT_FALSE(ParseSizePickle(Bytes({5, 24})));
  // A single word is too short to hold both the payload length and the value.
  EXPECT_FALSE(ParseSizePickle(Bytes({4})));
}

TEST(VeskFramingTest, HeaderPickleFraming) {
  // The pickle's own header is whatever the payload length leaves over. For {8, 3} "abc_" the
  // total is 12, so the header takes 12 - 8 = 4 bytes, then come the text length 3 and the text.
  // With an extra word the total is 16 and the header 8, which is also accepted. A payload length
  // of 12 would leave no header at all.
  struct Case {
    const char* what;
    std::vector<uint8_t> pickle;
    std::optional<std::string_view> text;
  } cases[] = {
      {"as written", Bytes({8, 3}, "abc_"), "abc"},
      {"longer pickle header", Bytes({8, 0, 3}, "abc_"), "abc"},
      {"empty text", Bytes({4, 0}), ""},
      {"payload as long as the pickle", Bytes({12, 3}, "abc_"), std::nullopt},
      {"payload longer than the pickle", Bytes({400, 3}, "abc_"), std::nullopt},
      {"pickle header not a multiple of 4", Bytes({6, 3}, "abc_"), std::nullopt},
      {"payload too short for the length", Bytes({0, 3}, "abc_"), std::nullopt},
      {"negative text length", Bytes({8, 0xffffffff}, "abc_"), std::nullopt},
      {"text past the payload", Bytes({8, 5}, "abc_"), std::nullopt},
      {"too short", Bytes({}, "ab"), std::nullopt},
  };
  for (const Case& c : cases) {
    // Compares optionals, so a refused pickle and one holding an empty text stay distinct results.
    EXPECT_EQ(ParseHeaderPickle(c.pickle), c.text) << c.what;
  }
}

TEST(VeskFramingTest, FrameHeaderIsReadBack) {
  // The lengths 0, 2, 7 and 5 need 0, 2, 1 and 3 bytes of padding to reach a multiple of 4, so
  // each possible amount occurs once. The text must come back without its padding.
  for (std::string_view text : {"", "{}", "{\"a\":1}", "12345"}) {
    const std::string framed = FrameHeader(text);
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(framed.data()), framed.size());
    std::optional<uint32_t> length = ParseSizePickle(bytes);
    ASSERT_TRUE(length);
    EXPECT_EQ(*length % 4, 0u);
    EXPECT_EQ(framed.size(), kSizePickleLength + *length);
    EXPECT_EQ(ParseHeaderPickle(bytes.subspan(kSizePickleLength)), text);
  }
}

TEST(VeskFramingTest, Sha256IsLowerCaseHex) {
  // This is the well-known SHA-256 digest of empty input, so the test depends on no other hashing
  // code.
  EXPECT_EQ(Sha256Hex(std::string_view()),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(VeskHeaderTest, JsonMustBeAnObject) {
  EXPECT_FALSE(HeaderTree::ParseJson(""));
  EXPECT_FALSE(HeaderTree::ParseJson("[]"));
  EXPECT_FALSE(HeaderTree::ParseJson("{"));
  // Deep nesting that is never closed has to come back as a failed parse, not exhaust the stack.
  EXPECT_FALSE(HeaderTree::ParseJson(std::string(300, '[')));
  EXPECT_TRUE(HeaderTree::ParseJson("{}"));
}

// root: a/{b, c -> "a/b"}, b, x -> "a", loop -> "loop", deep -> "deep/x"
Value::Dict SampleRoot() {
  // The two files named b differ in offset, 0 and 12, so a result of 100 or 112 shows whether a/b
  // or the top-level b was reached.
  Value::Dict a;
  a.Set("b", Header::File(3, "0"));
  a.Set("c", Header::Link("a/b"));
  Value::Dict root;
  root.Set("a", Header::Dir(std::move(a)));
  root.Set("b", Header::File(5, "12"));
  root.Set("x", Header::Link("a"));
  root.Set("loop", Header::Link("loop"));
  root.Set("deep", Header::Link("deep/x"));
  return Header::Dir(std::move(root));
}

TEST(VeskHeaderTest, PathsFindEntries) {
  HeaderTree tree = Tree(SampleRoot());
  struct Case {
    const char* path;
    std::optional<uint64_t> offset;  // nullopt: not found
  } cases[] = {
      {"a/b", 100}, {"a\\b", 100}, {"\\a\\b", 100}, {"/a/b", 100},
      // An empty component restarts at the root.
      {"a//b", 112}, {"b", 112},
      // Through links: a final link, and a link on the way.
      {"a/c", 100}, {"x/b", 100}, {"x/c", 100},
      {"a/missing", std::nullopt}, {"b/child", std::nullopt},
      // Cycles end as not found instead of recursing.
      {"loop", std::nullopt}, {"loop/a", std::nullopt}, {"deep", std::nullopt},
      {"deep/x/y", std::nullopt},
  };
  // In "x/c" both parts are links: x leads to a, whose c leads to a/b, giving offset 100.
  // "b/child" fails because a file has no children.
  for (const Case& c : cases) {
    VeskFileInfo info;
    const bool found = tree.GetFileInfo(c.path, &info);
    EXPECT_EQ(found, c.offset.has_value()) << c.path;
    if (found && c.offset) {
      EXPECT_EQ(info.offset, *c.offset) << c.path;
    }
  }
  // "a/" yields the root, which is no file.
  std::optional<HeaderTree::Entry> entry = tree.Find("a/");
  // The trailing separator leaves an empty last component, which goes back to the root by the same
  // rule as in "a//b".
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->node, &tree.root());
}

TEST(VeskHeaderTest, ResolvedPathFollowsLinks) {
  HeaderTree tree = Tree(SampleRoot());
  VeskFileInfo info;
  std::vector<std::string> resolved;
  ASSERT_TRUE(tree.GetFileInfo("x/c", &info, &resolved));
  // The resolved path holds the components of the entry finally reached, not those asked for. An
  // unpacked file is stored under that path, so a caller needs it to find the file on disk.
  EXPECT_EQ(resolved, (std::vector<std::string>{"a", "b"}));
}

TEST(VeskHeaderTest, NamesThatEscapeAreAbsent) {
  Value::Dict root;
  for (const char* name : {"..", ".", "", "a\\b", "ok"}) root.Set(name, Header::File(1, "0"));
  // The explicit length keeps the NUL inside the name; without it the string would end after "n".
  root.Set(std::string("n\0ul", 4), Header::File(1, "0"));
  HeaderTree tree = Tree(Header::Dir(std::move(root)));
  VeskFileInfo info;
  EXPECT_FALSE(tree.GetFileInfo("..", &info));
  EXPECT_FALSE(tree.GetFileInfo(".", &info));
  // ".." is not treated as a step to the parent. It is looked up as a name, and that name is
  // absent.
  EXPECT_FALSE(tree.GetFileInfo("ok/..", &info));
  EXPECT_TRUE(tree.GetFileInfo("ok", &info));
  std::vector<std::string> names;
  ASSERT_TRUE(tree.ReadDirectory("", &names));
  // The listing leaves out the same names the lookup refuses, so a caller never lists an entry it
  // cannot open.
  EXPECT_EQ(names, std::vector<std::string>{"ok"});
}

TEST(VeskHeaderTest, FileMembers) {
  // Offsets must be plain decimal digits in a string. 18446744073709551600 fits 64 bits, but
  // adding the header's 100 would wrap to 84, which looks like a position inside the file, so the
  // sum must be checked for overflow.
  struct Case {
    const char* what;
    std::string json;  // the file node
    bool readable;
    uint64_t offset = 0;
    uint32_t size = 0;
  } cases[] = {
      {"offset zero", R"({"size":4,"offset":"0"})", true, 100, 4},
      {"offset twelve", R"({"size":4,"offset":"12"})", true, 112, 4},
      {"empty file", R"({"size":0,"offset":"7"})", true, 107, 0},
      {"plus sign", R"({"size":4,"offset":"+1"})", false},
      {"leading blank", R"({"size":4,"offset":" 1"})", false},
      {"trailing letter", R"({"size":4,"offset":"1a"})", false},
      {"empty offset", R"({"size":4,"offset":""})", false},
      {"offset as a number", R"({"size":4,"offset":1})", false},
      {"above 2^64 - 1", R"({"size":4,"offset":"18446744073709551616"})", false},
      {"offset plus header size overflows", R"({"size":4,"offset":"18446744073709551600"})", false},
      {"fractional size", R"({"size":3.5,"offset":"0"})", false},
      {"size as a string", R"({"size":"3","offset":"0"})", false},
      {"negative size", R"({"size":-1,"offset":"0"})", false},
      {"size beyond 32 bits", R"({"size":4294967296,"offset":"0"})", false},
      {"missing offset", R"({"size":4})", false},
      {"ends exactly at the file's end", R"({"size":24,"offset":"900"})", true, 1000, 24},
      {"reaches past the file's end", R"({"size":25,"offset":"900"})", false},
      {"starts past the file's end", R"({"size":0,"offset":"1000"})", false},
      {"unpacked", R"({"size":4,"unpacked":true,"offset":"junk","executable":true})", true, 0, 4},
  };
  for (const Case& c : cases) {
    std::optional<Value::Dict> node = HeaderTree::ParseJson(c.json);
    ASSERT_TRUE(node) << c.what;
    Value::Dict children;
    children.Set("f", std::move(*node));
    // Header 100 and file length 1024 set the edge: offset 900 with size 24 ends at 1024 and is
    // accepted, and size 25 is not. Offset 1000 starts at 1100 and is refused even with size 0.
    HeaderTree tree = Tree(Header::Dir(std::move(children)), 100, 1024);
    VeskFileInfo info;
    ASSERT_EQ(tree.GetFileInfo("f", &info), c.readable) << c.what;
    if (!c.readable) continue;
    EXPECT_EQ(info.offset, c.offset) << c.what;
    EXPECT_EQ(info.size, c.size) << c.what;
    // The unpacked row sets the executable member, and the flag still stays false for it. Its junk
    // offset is ignored as well.
    EXPECT_FALSE(info.executable) << c.what;
    EXPECT_FALSE(info.integrity) << c.what;
  }
}

TEST(VeskHeaderTest, StatKinds) {
  // This node has both a link and children. Stat has to choose, and the link wins.
  Value::Dict both = Header::Link("a");
  both.Set(kChildrenKey, Value::Dict());
  Value::Dict odd_link;
  odd_link.Set(kLinkKey, 7);
  odd_link.Set(kSizeKey, 2);
  odd_link.Set(kOffsetKey, "0");
  // The children are cloned within one statement, because Find points into the temporary that
  // SampleRoot returns and that is gone afterwards.
  Value::Dict root = SampleRoot().Find(kChildrenKey)->GetDict().Clone();
  root.Set("both", std::move(both));
  root.Set("odd", std::move(odd_link));
  HeaderTree tree = Tree(Header::Dir(std::move(root)));

  struct Case {
    const char* path;
    VeskEntryKind kind;
  } cases[] = {{"", VeskEntryKind::kDirectory}, {"a", VeskEntryKind::kDirectory},
               {"x", VeskEntryKind::kLink},     {"a/b", VeskEntryKind::kFile},
               {"both", VeskEntryKind::kLink},  {"odd", VeskEntryKind::kLink}};
  for (const Case& c : cases) {
    // Starting from kFile means the directory and link rows can pass only if Stat really writes
    // the kind.
    VeskEntryKind kind = VeskEntryKind::kFile;
    VeskFileInfo info;
    ASSERT_TRUE(tree.Stat(c.path, &kind, &info)) << c.path;
    EXPECT_EQ(kind, c.kind) << c.path;
  }
  // A link member that is no string makes no link for the file lookup.
  VeskFileInfo info;
  // Stat and GetFileInfo judge this node differently: the first goes by the presence of the link
  // member, the second needs a string and otherwise reads size and offset.
  ASSERT_TRUE(tree.GetFileInfo("odd", &info));
  EXPECT_EQ(info.size, 2u);
  VeskEntryKind kind;
  EXPECT_FALSE(tree.Stat("nothing", &kind, &info));
}

TEST(VeskHeaderTest, ListingsAndLinkTargets) {
  HeaderTree tree = Tree(SampleRoot());
  std::vector<std::string> names;
  ASSERT_TRUE(tree.ReadDirectory("", &names));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "deep", "loop", "x"}));
  // Cleared so that the next comparison holds whether ReadDirectory replaces the vector's contents
  // or appends to them.
  names.clear();
  ASSERT_TRUE(tree.ReadDirectory("x", &names));  // a link to a directory
  EXPECT_EQ(names, (std::vector<std::string>{"b", "c"}));
  EXPECT_FALSE(tree.ReadDirectory("b", &names));
  // A link that leads to itself ends as a failed listing, as it does for file lookups.
  EXPECT_FALSE(tree.ReadDirectory("loop", &names));

  std::string target;
  ASSERT_TRUE(tree.Realpath("a/c", &target));
  EXPECT_EQ(target, "a/b");
  ASSERT_TRUE(tree.Realpath("x/c", &target));  // one level only
  EXPECT_EQ(target, "a/b");
  // For an entry that is no link, the result is its own path.
  ASSERT_TRUE(tree.Realpath("a/b", &target));
  EXPECT_EQ(target, "a/b");
  EXPECT_FALSE(tree.Realpath("nothing", &target));
}

TEST(VeskHeaderTest, EmptyArchive) {
  // The root needs a children member even when it has no entries; it then lists as an empty
  // directory.
  HeaderTree tree = Tree(Header::Dir(Value::Dict()));
  std::vector<std::string> names;
  ASSERT_TRUE(tree.ReadDirectory("", &names));
  EXPECT_TRUE(names.empty());
  VeskEntryKind kind;
  VeskFileInfo info;
  ASSERT_TRUE(tree.Stat("", &kind, &info));
  EXPECT_EQ(kind, VeskEntryKind::kDirectory);
}

// Builds a packed file "f" and an unpacked file "u" without integrity. The integrity value is
// inserted as raw JSON text, so a caller can pass a value of the wrong type, and an empty string
// leaves the member out altogether.
Value::Dict IntegrityRoot(std::string integrity_json) {
  std::optional<Value::Dict> file = HeaderTree::ParseJson(
      R"({"size":4,"offset":"0")" + (integrity_json.empty() ? "" : ",\"" + std::string(kIntegrityKey) +
                                                                   "\":" + integrity_json) +
      "}");
  CHECK(file);
  Value::Dict children;
  children.Set("f", std::move(*file));
  Value::Dict unpacked;
  unpacked.Set(kSizeKey, 4);
  unpacked.Set(kUnpackedKey, true);
  children.Set("u", std::move(unpacked));
  return Header::Dir(std::move(children));
}

// Block size and blocks are inserted unquoted, so the caller decides their JSON type. The hash is
// always "h": a lookup copies it and does not judge whether it is a real digest.
std::string IntegrityJson(std::string_view algorithm, std::string_view block_size,
                          std::string_view blocks) {
  return "{\"" + std::string(kAlgorithmKey) + "\":\"" + std::string(algorithm) + "\",\"" +
         std::string(kHashKey) + "\":\"h\",\"" + std::string(kBlockSizeKey) +
         "\":" + std::string(block_size) + ",\"" + std::string(kBlocksKey) + "\":" +
         std::string(blocks) + "}";
}

TEST(VeskHeaderTest, IntegrityOnlyWhenRequired) {
  const std::string good = IntegrityJson(kSha256Name, "1024", R"(["b0"])");
  VeskFileInfo info;
  ASSERT_TRUE(Tree(IntegrityRoot(good)).GetFileInfo("f", &info));
  EXPECT_FALSE(info.integrity);
  // Not required: an entry needs no integrity at all.
  ASSERT_TRUE(Tree(IntegrityRoot("")).GetFileInfo("f", &info));

  // The tree is a temporary and is gone after this statement, so the integrity read below must be
  // owned by `info` and not point into the tree.
  ASSERT_TRUE(Tree(IntegrityRoot(good), 100, 1 << 20, true).GetFileInfo("f", &info));
  ASSERT_TRUE(info.integrity);
  EXPECT_EQ(info.integrity->algorithm, VeskAlgorithm::kSha256);
  EXPECT_EQ(info.integrity->hash, "h");
  EXPECT_EQ(info.integrity->block_size, 1024);
  EXPECT_EQ(info.integrity->blocks, std::vector<std::string>{"b0"});
  // Unpacked entries are never checked.
  ASSERT_TRUE(Tree(IntegrityRoot(good), 100, 1 << 20, true).GetFileInfo("u", &info));
  // `info` still held f's integrity before this lookup, so the call has to reset the field and not
  // just leave it alone.
  EXPECT_FALSE(info.integrity);
  EXPECT_EQ(info.offset, 0u);
}

TEST(VeskHeaderDeathTest, RequiredIntegrityMustBeUsable) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string fatal = std::string(kIntegrityFailure);
  for (const std::string& json :
       {std::string(), IntegrityJson("sha256", "1024", "[]"), IntegrityJson(kSha256Name, "0", "[]"),
        IntegrityJson(kSha256Name, "1024", "{}"), std::string("[]")}) {
    // Building the tree lies outside the death statement and must succeed. Unusable integrity is
    // noticed when the entry is looked up, so an archive with one bad entry can still be opened.
    HeaderTree tree = Tree(IntegrityRoot(json), 100, 1 << 20, true);
    VeskFileInfo info;
    EXPECT_DEATH(tree.GetFileInfo("f", &info), fatal + std::string(kNoEntryIntegrity)) << json;
  }
  HeaderTree tree = Tree(IntegrityRoot(IntegrityJson(kSha256Name, "1024", R"(["a", 1])")), 100,
                         1 << 20, true);
  VeskFileInfo info;
  // A list with a wrong element is reported apart from missing or malformed integrity, with its
  // own message. Here the second block is the number 1.
  EXPECT_DEATH(tree.GetFileInfo("f", &info), fatal + std::string(kBlockNotText));
}

}  // namespace
}  // namespace brivanel::vesk
