/*
 * Tests how Windows .lnk files are read and written, at two levels. The format tests stay in
 * memory: ParseShellLink turns bytes into a ShellLinkFile or an empty optional, SerializeShellLink
 * turns it back, and exact byte tables judge both. The ShellLinkTest cases work in a temporary
 * folder: they fill a ShortcutLinkProperties, hand it to CreateOrUpdateShortcutLink and read the
 * link back through ResolveShortcutProperties. They also parse the written file itself, because a
 * removed text resolves to an empty one. Both levels share kDocumentedLink, and the offsets used
 * to corrupt it depend on its exact layout.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/scoped_temp_dir.h"
#include "platform/win/shell_link.h"

namespace platform::win {
namespace {

using P = ShortcutLinkProperties;

// The shell-link format documentation's example: a link to C:\test\a.txt
// with an item-id list, a LinkInfo, a relative path, a working folder and
// a tracker block, typed in from its printed bytes.
const std::vector<uint8_t> kDocumentedLink = {
    0x4C, 0x00, 0x00, 0x00, 0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46, 0x9B, 0x00, 0x08, 0x00,
    0x20, 0x00, 0x00, 0x00, 0xD0, 0xE9, 0xEE, 0xF2, 0x15, 0x15, 0xC9, 0x01,
    0xD0, 0xE9, 0xEE, 0xF2, 0x15, 0x15, 0xC9, 0x01, 0xD0, 0xE9, 0xEE, 0xF2,
    0x15, 0x15, 0xC9, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0xBD, 0x00, 0x14, 0x00, 0x1F, 0x50, 0xE0, 0x4F,
    0xD0, 0x20, 0xEA, 0x3A, 0x69, 0x10, 0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30,
    0x30, 0x9D, 0x19, 0x00, 0x2F, 0x43, 0x3A, 0x5C, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x46, 0x00, 0x31, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2C,
    0x39, 0x69, 0xA3, 0x10, 0x00, 0x74, 0x65, 0x73, 0x74, 0x00, 0x00, 0x32,
    0x00, 0x07, 0x00, 0x04, 0x00, 0xEF, 0xBE, 0x2C, 0x39, 0x65, 0xA3, 0x2C,
    0x39, 0x69, 0xA3, 0x26, 0x00, 0x00, 0x00, 0x03, 0x1E, 0x00, 0x00, 0x00,
    0x00, 0xF5, 0x1E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x74, 0x00, 0x65, 0x00, 0x73, 0x00, 0x74, 0x00, 0x00, 0x00, 0x14,
    0x00, 0x48, 0x00, 0x32, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x39, 0x69,
    0xA3, 0x20, 0x00, 0x61, 0x2E, 0x74, 0x78, 0x74, 0x00, 0x34, 0x00, 0x07,
    0x00, 0x04, 0x00, 0xEF, 0xBE, 0x2C, 0x39, 0x69, 0xA3, 0x2C, 0x39, 0x69,
    0xA3, 0x26, 0x00, 0x00, 0x00, 0x2D, 0x6E, 0x00, 0x00, 0x00, 0x00, 0x96,
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x61,
    0x00, 0x2E, 0x00, 0x74, 0x00, 0x78, 0x00, 0x74, 0x00, 0x00, 0x00, 0x14,
    0x00, 0x00, 0x00, 0x3C, 0x00, 0x00, 0x00, 0x1C, 0x00, 0x00, 0x00, 0x01,
    0x00, 0x00, 0x00, 0x1C, 0x00, 0x00, 0x00, 0x2D, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x3B, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x03,
    0x00, 0x00, 0x00, 0x81, 0x8A, 0x7A, 0x30, 0x10, 0x00, 0x00, 0x00, 0x00,
    0x43, 0x3A, 0x5C, 0x74, 0x65, 0x73, 0x74, 0x5C, 0x61, 0x2E, 0x74, 0x78,
    0x74, 0x00, 0x00, 0x07, 0x00, 0x2E, 0x00, 0x5C, 0x00, 0x61, 0x00, 0x2E,
    0x00, 0x74, 0x00, 0x78, 0x00, 0x74, 0x00, 0x07, 0x00, 0x43, 0x00, 0x3A,
    0x00, 0x5C, 0x00, 0x74, 0x00, 0x65, 0x00, 0x73, 0x00, 0x74, 0x00, 0x60,
    0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0xA0, 0x58, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x63, 0x68, 0x72, 0x69, 0x73, 0x2D, 0x78, 0x70, 0x73,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x78, 0xC7, 0x94, 0x47,
    0xFA, 0xC7, 0x46, 0xB3, 0x56, 0x5C, 0x2D, 0xC6, 0xB6, 0xD1, 0x15, 0xEC,
    0x46, 0xCD, 0x7B, 0x22, 0x7F, 0xDD, 0x11, 0x94, 0x99, 0x00, 0x13, 0x72,
    0x16, 0x87, 0x4A, 0x40, 0x78, 0xC7, 0x94, 0x47, 0xFA, 0xC7, 0x46, 0xB3,
    0x56, 0x5C, 0x2D, 0xC6, 0xB6, 0xD1, 0x15, 0xEC, 0x46, 0xCD, 0x7B, 0x22,
    0x7F, 0xDD, 0x11, 0x94, 0x99, 0x00, 0x13, 0x72, 0x16, 0x87, 0x4A, 0x00,
    0x00, 0x00, 0x00,
};

// A file that cannot be opened gives an empty vector, which ParseShellLink refuses, so callers see
// a missing link as a failed parse. Stream buffer iterators take the raw bytes and skip no
// whitespace.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the next
// call can already read the whole file.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Gives each test its own empty folder, so that a test can compare the complete list of entries
// afterwards and notice a file that should not be there.
class ShellLinkTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test works on paths without a
  // folder behind them.
  void SetUp() override { ASSERT_TRUE(dir_.CreateUniqueTempDir()); }
  // Joins as text, so Path("") is the folder with a trailing slash.
  std::string Path(const std::string& name) const { return dir_.GetPath().value() + "/" + name; }
  // Leaves out names that begin with a dot, which covers "." and "..". A folder that cannot be
  // opened gives an empty list.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    if (DIR* dir = opendir(dir_.GetPath().value().c_str())) {
      while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') names.push_back(entry->d_name);
      closedir(dir);
    }
    // readdir promises no order, while the tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }
  base::ScopedTempDir dir_;
};

TEST(ShellLinkFormatTest, TheDocumentedExampleReadsAndWritesBackUnchanged) {
  std::optional<ShellLinkFile> link = ParseShellLink(kDocumentedLink);
  ASSERT_TRUE(link);
  // The low byte 0x9B has bits 0x01, 0x02, 0x08, 0x10 and 0x80 set: id list, link info, relative
  // path, working folder and UTF-16 strings. The bits for name (0x04), arguments (0x20) and icon
  // (0x40) are clear, which is why those three must be absent below.
  EXPECT_EQ(link->link_flags, 0x0008009Bu);
  EXPECT_EQ(link->file_attributes, 0x20u);
  // Stored low byte first: D0 E9 EE F2 15 15 C9 01 in the table.
  EXPECT_EQ(link->write_time, 0x01C91515F2EEE9D0u);
  EXPECT_EQ(link->show_command, 1u);
  EXPECT_EQ(link->target, u"C:\\test\\a.txt");
  EXPECT_EQ(link->relative_path, u".\\a.txt");
  EXPECT_EQ(link->working_dir, u"C:\\test");
  EXPECT_FALSE(link->name || link->arguments || link->icon_location);
  // The list without its own two-byte size field. The header ends at 0x4C, so the LinkInfo starts
  // at 0x4C + 2 + 0xBD = 0x10B, the offset the corruption cases build on.
  EXPECT_EQ(link->id_list.size(), 0xBDu);
  ASSERT_EQ(link->extra_blocks.size(), 1u);
  EXPECT_EQ(link->extra_blocks[0].size(), 0x60u);  // the tracker block
  EXPECT_TRUE(link->properties.empty());
  // Equality of all bytes means that parsing must also keep the parts it does not interpret, such
  // as the tracker block and the unused header fields.
  EXPECT_EQ(SerializeShellLink(*link), kDocumentedLink);
}

// Every strict prefix of a link lacks at least its terminal block; sizes
// and counts that point past the bytes or below their own fields are
// refused, never followed.
TEST(ShellLinkFormatTest, TruncatedOrCorruptLinksAreRefused) {
  // Starts at the empty input and stops one byte short of the full link, which the test above
  // shows to be valid.
  for (size_t n = 0; n < kDocumentedLink.size(); ++n) {
    std::vector<uint8_t> prefix(kDocumentedLink.begin(), kDocumentedLink.begin() + n);
    EXPECT_FALSE(ParseShellLink(prefix)) << n;
  }
  // Each case overwrites a few bytes at a fixed offset. The LinkInfo spans 0x10B to 0x147 (size
  // 0x3C), so a base path offset of 0x3C points just past it. The id list items start at 0x4E and
  // 0x4E + 0x14 = 0x62. The two strings take 2 + 14 bytes each, which puts the tracker block at
  // 0x147 + 0x20 = 0x167; a size of 0x61 there leaves three bytes where the terminal block needs
  // four.
  struct Corruption {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
  } corruptions[] = {
      {"header size", 0x00, {0x4D}},
      {"class id", 0x04, {0x02}},
      {"id list size past the end", 0x4C, {0xFF, 0xFF}},
      {"id list item past its list", 0x4E, {0xFF, 0x00}},
      {"id list item below its size field", 0x62, {0x01, 0x00}},
      {"link info size past the end", 0x10B, {0xFF, 0xFF, 0xFF, 0x7F}},
      {"link info size below its header", 0x10B, {0x04, 0x00, 0x00, 0x00}},
      {"volume id past the link info", 0x127, {0xFF, 0x00, 0x00, 0x00}},
      {"base path offset past the link info", 0x11B, {0x3C, 0x00, 0x00, 0x00}},
      {"string count past the end", 0x147, {0xFF, 0xFF}},
      {"block size past the end", 0x167, {0x61, 0x00, 0x00, 0x00}},
      {"block size below its signature", 0x167, {0x05, 0x00, 0x00, 0x00}},
  };
  for (const Corruption& c : corruptions) {
    // A fresh copy each time, so a refusal can come only from this case's bytes.
    std::vector<uint8_t> bytes = kDocumentedLink;
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + c.at);
    EXPECT_FALSE(ParseShellLink(bytes)) << c.what;
  }
  // The base path without its NUL inside the LinkInfo.
  std::vector<uint8_t> unended = kDocumentedLink;
  // The path starts at 0x10B + 0x2D = 0x138. The range runs to the end of the LinkInfo, because
  // the empty suffix's NUL at 0x146 would otherwise end the path in place of its own.
  for (size_t i = 0x138; i < 0x147; ++i) unended[i] = 'x';
  EXPECT_FALSE(ParseShellLink(unended));
}

// One property-store block as written: the app user model id "Ab" as a
// VT_LPWSTR value (length with its NUL, padded to four bytes) in the
// application-user-model storage, each list ended by a zero size.
TEST(ShellLinkFormatTest, PropertyStoreBlockBytes) {
  ShellLinkFile link;
  link.SetProperty(PKEY_AppUserModel_ID, MakeStringValue(u"Ab"));
  std::vector<uint8_t> bytes = SerializeShellLink(link);
  // The sizes nest and each counts its own field. Value: 9 bytes of size, id and reserved byte, 8
  // of type and count, 8 of text, 25 = 0x19. Storage: 4 + 4 + 16 + 25 + 4 for the end of the
  // values, 53 = 0x35. Block: 8 + 53 + 4 for the end of the storages, 65 = 0x41.
  const std::vector<uint8_t> expected = {
      0x41, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0xA0,  // block size, signature
      0x35, 0x00, 0x00, 0x00, 0x31, 0x53, 0x50, 0x53,  // storage size, "1SPS"
      0x55, 0x28, 0x4C, 0x9F, 0x79, 0x9F, 0x39, 0x4B,  // format id
      0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3,
      0x19, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00,  // value size, id 5, reserved
      0x1F, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,  // VT_LPWSTR, 3 characters
      'A', 0x00, 'b', 0x00, 0x00, 0x00, 0x00, 0x00,    // "Ab", NUL, padding
      0x00, 0x00, 0x00, 0x00,                          // end of the values
      0x00, 0x00, 0x00, 0x00,                          // end of the storages
      0x00, 0x00, 0x00, 0x00,                          // terminal block
  };
  // With no id list, LinkInfo or strings the block follows the 0x4C-byte header directly. This has
  // to be an assertion, since the next line steps 0x4C bytes into the vector.
  ASSERT_EQ(bytes.size(), 0x4C + expected.size());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 0x4C, bytes.end()), expected);
  std::optional<ShellLinkFile> back = ParseShellLink(bytes);
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->FindProperty(PKEY_AppUserModel_ID));
  // The stored count of 3 includes the NUL, but the text read back must not.
  EXPECT_EQ(ReadStringValue(back->FindProperty(PKEY_AppUserModel_ID)->value), u"Ab");
}

// Reading takes either letter case but no braces, while writing gives upper case with braces, so
// the output of GuidToString is not valid input for GuidFromString.
TEST(ShellLinkFormatTest, GuidTexts) {
  GUID guid;
  ASSERT_TRUE(GuidFromString("9f4c2855-9F79-4b39-A8D0-E1D42DE1D5F3", &guid));
  EXPECT_EQ(guid, kAppUserModelFormat);
  EXPECT_EQ(GuidToString(guid), "{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}");
  // In order: empty, braced, one digit short, a last character that is not hexadecimal, a dash one
  // place too late, and a plus in place of a dash.
  for (const char* bad : {"", "{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}",
                          "9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F", "9F4C2855-9F79-4B39-A8D0-E1D42DE1D5FG",
                          "9F4C28559-F79-4B39-A8D0-E1D42DE1D5F3", "9F4C2855+9F79-4B39-A8D0-E1D42DE1D5F3"})
    EXPECT_FALSE(GuidFromString(bad, &guid)) << bad;
}

TEST_F(ShellLinkTest, WrittenLinksReadBackAndUpdateKeepsWhatIsNotGiven) {
  const std::string target = Path("target file.txt");
  // The temporary stream closes here, so the target already has its five bytes when the link
  // records the file size.
  std::ofstream(target) << "12345";
  // The bytes differ from one another, so a swapped order or a mixed-up field would show in the
  // comparison.
  const CLSID clsid = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
  P in;
  in.set_target(target);
  in.set_working_directory(Path(""));
  in.set_arguments(u"--a \"b c\" \u00e9");
  in.set_description(u"A description");
  // No icon file exists in the folder; the path and the negative index are only stored.
  in.set_icon(Path("icon.ico"), -3);
  in.set_app_id(u"Co.App.\u4e2d");
  in.set_toast_activator_clsid(clsid);
  const std::string link = Path("a.lnk");
  ASSERT_TRUE(CreateOrUpdateShortcutLink(link, in, ShortcutOperation::kCreateAlways));
  struct stat info;
  ASSERT_EQ(stat(link.c_str(), &info), 0);
  // The link must get the rights of an ordinarily created file, for example 0644 under a mask of
  // 022. The mask can be read only by setting it, so the lambda sets zero and puts the old value
  // back at once.
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~[] { mode_t m = umask(0); umask(m); return m; }());

  P out;
  ASSERT_TRUE(ResolveShortcutProperties(link, P::kAll, &out));
  // Resolving marks what it filled in, and dual mode is not among it even when kAll is asked for.
  EXPECT_EQ(out.options, P::kAll & ~P::kDualMode);
  EXPECT_EQ(out.target, target);
  EXPECT_EQ(out.working_directory, in.working_directory);
  EXPECT_EQ(out.arguments, in.arguments);
  EXPECT_EQ(out.description, in.description);
  EXPECT_EQ(out.icon, in.icon);
  EXPECT_EQ(out.icon_index, -3);
  EXPECT_EQ(out.app_id, in.app_id);
  EXPECT_EQ(out.toast_activator_clsid, clsid);
  std::optional<ShellLinkFile> file = ParseShellLink(ReadFile(link));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->file_size, 5u);
  EXPECT_EQ(file->file_attributes, 0x20u);

  // Update: only the given fields change; an empty text and the zero class
  // id remove theirs. Nothing else was left beside the link.
  P change;
  // Setting an empty text differs from not setting it: the former removes the field, the latter
  // leaves it as it was.
  change.set_arguments(u"");
  change.set_toast_activator_clsid(CLSID{});
  change.set_description(u"Changed");
  ASSERT_TRUE(CreateOrUpdateShortcutLink(link, change, ShortcutOperation::kUpdateExisting));
  ASSERT_TRUE(ResolveShortcutProperties(link, P::kAll, &out));
  EXPECT_EQ(out.target, target);
  EXPECT_EQ(out.arguments, u"");
  EXPECT_EQ(out.description, u"Changed");
  EXPECT_EQ(out.app_id, in.app_id);
  EXPECT_TRUE(IsNullGuid(out.toast_activator_clsid));
  file = ParseShellLink(ReadFile(link));
  ASSERT_TRUE(file);
  // The resolved text above is empty either way; only the parsed file shows that the field is gone
  // rather than stored with length zero.
  EXPECT_FALSE(file->arguments);
  EXPECT_FALSE(file->FindProperty(PKEY_AppUserModel_ToastActivatorCLSID));

  // Replace: a new link in place of the old; nothing of the old is kept.
  P fresh;
  // This target does not exist, which does not stop the link from being written.
  fresh.set_target(Path("other"));
  ASSERT_TRUE(CreateOrUpdateShortcutLink(link, fresh, ShortcutOperation::kReplaceExisting));
  ASSERT_TRUE(ResolveShortcutProperties(link, P::kAll, &out));
  EXPECT_EQ(out.target, Path("other"));
  EXPECT_EQ(out.description, u"");
  EXPECT_EQ(out.app_id, u"");
  // The exact list shows that three writes to the same path left only the link and the target.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"a.lnk", "target file.txt"}));
}

// Updating a link of another writer keeps what it holds and this writer
// does not know: its id list and blocks while the target stays, the other
// properties of its store always.
TEST_F(ShellLinkTest, UpdateOfAForeignLinkKeepsItsOtherParts) {
  std::optional<ShellLinkFile> documented = ParseShellLink(kDocumentedLink);
  ASSERT_TRUE(documented);
  // Shares the format id with the app id but has another number, so it lands in the same storage
  // that the update below has to rewrite.
  const PROPERTYKEY other = {kAppUserModelFormat, 11};
  documented->SetProperty(other, MakeStringValue(u"kept"));
  const std::string link = Path("doc.lnk");
  WriteFile(link, SerializeShellLink(*documented));

  P change;
  change.set_app_id(u"Co.App");
  ASSERT_TRUE(CreateOrUpdateShortcutLink(link, change, ShortcutOperation::kUpdateExisting));
  std::optional<ShellLinkFile> updated = ParseShellLink(ReadFile(link));
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->id_list, documented->id_list);
  EXPECT_EQ(updated->link_info, documented->link_info);
  EXPECT_EQ(updated->extra_blocks, documented->extra_blocks);
  // The relative path also describes the target, so it stays only as long as the target does.
  EXPECT_EQ(updated->relative_path, u".\\a.txt");
  ASSERT_TRUE(updated->FindProperty(other));
  EXPECT_EQ(ReadStringValue(updated->FindProperty(PKEY_AppUserModel_ID)->value), u"Co.App");

  P retarget;
  retarget.set_target(Path("new"));
  ASSERT_TRUE(CreateOrUpdateShortcutLink(link, retarget, ShortcutOperation::kUpdateExisting));
  updated = ParseShellLink(ReadFile(link));
  ASSERT_TRUE(updated);
  // The id list, tracker and relative path all lead to the old target and would contradict the new
  // one. The working folder and the properties do not depend on it and stay.
  EXPECT_TRUE(updated->id_list.empty());
  EXPECT_TRUE(updated->extra_blocks.empty()) << "the tracker described the old target";
  EXPECT_FALSE(updated->relative_path);
  EXPECT_EQ(updated->working_dir, u"C:\\test");
  EXPECT_TRUE(updated->FindProperty(other));
}

TEST_F(ShellLinkTest, OperationsThatNeedALinkFailWithoutOneAndWriteNothing) {
  P properties;
  properties.set_target(Path("t"));
  const std::string missing = Path("missing.lnk");
  const std::string not_a_link = Path("text.lnk");
  std::ofstream(not_a_link) << "not a link";
  // The two operations must fail alike for a path with no file and for a file that does not parse
  // as a link.
  for (const std::string& path : {missing, not_a_link}) {
    for (ShortcutOperation op : {ShortcutOperation::kReplaceExisting, ShortcutOperation::kUpdateExisting})
      EXPECT_FALSE(CreateOrUpdateShortcutLink(path, properties, op)) << path;
  }
  EXPECT_NE(access(missing.c_str(), F_OK), 0);
  // The ten characters of "not a link" are still there, so the failed calls did not touch the
  // file.
  EXPECT_EQ(ReadFile(not_a_link).size(), 10u);
  // A string past what its count field holds is refused, not cut short.
  P long_text = properties;
  // The count field has 16 bits and excludes any NUL: 0xFFFF characters are the most it can state,
  // and 0x10000 is one too many.
  long_text.set_arguments(std::u16string(0x10000, u'a'));
  EXPECT_FALSE(CreateOrUpdateShortcutLink(missing, long_text, ShortcutOperation::kCreateAlways));
  long_text.set_arguments(std::u16string(0xFFFF, u'a'));
  EXPECT_TRUE(CreateOrUpdateShortcutLink(Path("long.lnk"), long_text, ShortcutOperation::kCreateAlways));
  P read_back;
  ASSERT_TRUE(ResolveShortcutProperties(Path("long.lnk"), P::kArguments, &read_back));
  EXPECT_EQ(read_back.arguments.size(), 0xFFFFu);
  // Removed so that the closing list holds only what the failing calls were given or could have
  // left behind.
  unlink(Path("long.lnk").c_str());
  // A new link needs its target; a folder in the way is not replaced.
  P no_target;
  no_target.set_description(u"x");
  EXPECT_FALSE(CreateOrUpdateShortcutLink(missing, no_target, ShortcutOperation::kCreateAlways));
  // Even kCreateAlways, which needs no earlier link, must fail when the path is a folder.
  ASSERT_EQ(mkdir(Path("folder.lnk").c_str(), 0700), 0);
  EXPECT_FALSE(CreateOrUpdateShortcutLink(Path("folder.lnk"), properties, ShortcutOperation::kCreateAlways));
  P out;
  EXPECT_FALSE(ResolveShortcutProperties(Path("folder.lnk"), P::kAll, &out));
  EXPECT_FALSE(ResolveShortcutProperties(missing, P::kAll, &out));
  // No temporary was left.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"folder.lnk", "text.lnk"}));
}

}  // namespace
}  // namespace platform::win
