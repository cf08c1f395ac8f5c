#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/environment.h"
#include "platform/base/file_util.h"
#include "platform/base/state_file_names.h"
#include "platform/base/path_service.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/base/strings.h"
#include "platform/win/desktop_entries.h"
#include "platform/win/registry.h"
#include "platform/win/win_command_line.h"

namespace platform::win {
namespace {

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    file_ = dir_.GetPath().Append("user").Append(kRegistryFileName);
    ResetRegistryForTesting();
    SetRegistryFileForTesting(file_);
  }
  void TearDown() override {
    ResetRegistryForTesting();
    SetRegistryFileForTesting(base::FilePath());
  }

  std::u16string Text(HKEY root, std::u16string_view key, std::u16string_view name) {
    RegKey k;
    if (k.Open(root, key, KEY_QUERY_VALUE) != ERROR_SUCCESS) return u"<no key>";
    std::u16string text;
    if (k.ReadValue(name, &text) != ERROR_SUCCESS) return u"<no value>";
    return text;
  }

  base::ScopedTempDir dir_;
  base::FilePath file_;
};

// Paths with an empty component never reach a key; names past Windows'
// limits and broken UTF-16 are refused; the key itself is "" or null.
TEST_F(RegistryTest, KeyPathsAreChecked) {
  struct Case {
    std::u16string path;
    LSTATUS status;
  } cases[] = {
      {u"a\\b", ERROR_SUCCESS},
      {u"\\a", ERROR_BAD_PATHNAME},
      {u"a\\", ERROR_BAD_PATHNAME},
      {u"a\\\\b", ERROR_BAD_PATHNAME},
      {u"\\", ERROR_BAD_PATHNAME},
      {std::u16string(255, u'k'), ERROR_SUCCESS},
      {std::u16string(256, u'k'), ERROR_INVALID_PARAMETER},
      {u"bad\xD800", ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, c.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              c.status)
        << base::UTF16ToUTF8(c.path);
    if (key) RegCloseKey(key);
  }
  // Refused paths made nothing: only the good ones are there.
  RegKey root;
  ASSERT_EQ(root.Open(HKEY_CURRENT_USER, u"", KEY_READ), ERROR_SUCCESS);
  EXPECT_EQ(root.GetSubKeyCount(), 2u);
  HKEY same = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, nullptr, 0, KEY_READ, &same), ERROR_SUCCESS);
  RegCloseKey(same);
}

// Values keep their types and bytes; reads honour the type restriction,
// the buffer size and the handle's rights; names ignore ASCII case.
TEST_F(RegistryTest, ValuesAreTypedAndRightsChecked) {
  RegKey key(HKEY_CURRENT_USER, u"Software\\Test", KEY_ALL_ACCESS);
  ASSERT_TRUE(key.Valid());
  ASSERT_EQ(key.WriteValue(u"Text", u"hello"), ERROR_SUCCESS);
  ASSERT_EQ(key.WriteValue(u"Number", DWORD{0xDEADBEEF}), ERROR_SUCCESS);
  const uint8_t bytes[3] = {2, 0, 9};
  ASSERT_EQ(key.WriteValue(u"Bytes", bytes, 3, REG_BINARY), ERROR_SUCCESS);
  // A string stored without its null still reads back terminated.
  const char16_t bare[2] = {u'h', u'i'};
  ASSERT_EQ(key.WriteValue(u"Bare", bare, 4, REG_SZ), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key.Handle(), u"Short", 0, REG_DWORD, bytes, 3), ERROR_INVALID_PARAMETER);

  std::u16string text;
  EXPECT_EQ(key.ReadValue(u"TEXT", &text), ERROR_SUCCESS);
  EXPECT_EQ(text, u"hello");
  DWORD number = 0;
  EXPECT_EQ(key.ReadValueDW(u"number", &number), ERROR_SUCCESS);
  EXPECT_EQ(number, 0xDEADBEEF);
  EXPECT_EQ(key.ReadValue(u"Number", &text), ERROR_UNSUPPORTED_TYPE);
  EXPECT_EQ(key.ReadValue(u"Missing", &text), ERROR_FILE_NOT_FOUND);
  uint8_t small[2];
  DWORD size = sizeof(small);
  DWORD type = 0;
  EXPECT_EQ(key.ReadValue(u"Bytes", small, &size, &type), ERROR_MORE_DATA);
  EXPECT_EQ(size, 3u);
  uint8_t buffer[24];
  size = sizeof(buffer);
  EXPECT_EQ(key.ReadValue(u"Bytes", buffer, &size, &type), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + size), std::vector<uint8_t>({2, 0, 9}));
  size = sizeof(buffer);
  EXPECT_EQ(RegGetValueW(key.Handle(), nullptr, u"Bare", RRF_RT_REG_SZ, &type, buffer, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);

  // Query-only handles read but never write.
  RegKey reader;
  ASSERT_EQ(reader.Open(HKEY_CURRENT_USER, u"software\\test", KEY_QUERY_VALUE), ERROR_SUCCESS);
  EXPECT_TRUE(reader.HasValue(u"Text"));
  EXPECT_EQ(reader.WriteValue(u"Text", u"changed"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(reader.DeleteValue(u"Text"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Text(HKEY_CURRENT_USER, u"Software\\Test", u"Text"), u"hello");

  // A handle on a deleted key says so; a closed handle is no handle.
  RegKey software(HKEY_CURRENT_USER, u"Software", KEY_ALL_ACCESS);
  EXPECT_EQ(software.DeleteKey(u"Test"), ERROR_SUCCESS);
  EXPECT_EQ(reader.ReadValue(u"Text", &text), ERROR_KEY_DELETED);
  HKEY closed = reader.Handle();
  reader.Close();
  EXPECT_EQ(RegCloseKey(closed), ERROR_INVALID_HANDLE);
}

// HKEY_CURRENT_USER is a file written whole: another process's change is
// seen, a malformed file is kept aside, not overwritten.
TEST_F(RegistryTest, CurrentUserIsPersistedAndReadAgain) {
  {
    RegKey key(HKEY_CURRENT_USER, u"Software\\Persisted", KEY_ALL_ACCESS);
    ASSERT_EQ(key.WriteValue(u"", u"default"), ERROR_SUCCESS);
    const uint8_t odd[1] = {7};
    ASSERT_EQ(key.WriteValue(u"Odd text", odd, 1, REG_SZ), ERROR_SUCCESS);
  }
  std::string json;
  ASSERT_TRUE(base::ReadFileToString(file_, &json));
  EXPECT_NE(json.find("Software\\\\Persisted"), std::string::npos);
  EXPECT_FALSE(base::PathExists(base::FilePath(file_.value() + ".tmp")));

  // Forgetting memory and reading the file gives the same values.
  ResetRegistryForTesting();
  EXPECT_EQ(Text(HKEY_CURRENT_USER, u"Software\\Persisted", u""), u"default");
  RegKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, u"Software\\Persisted", KEY_READ), ERROR_SUCCESS);
  uint8_t byte[4];
  DWORD size = sizeof(byte);
  DWORD type = 0;
  ASSERT_EQ(key.ReadValue(u"Odd text", byte, &size, &type), ERROR_SUCCESS);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(byte[0], 7);

  // Another writer replaces the file: the next read sees its state.
  const std::string other =
      R"({"format":1,"keys":[{"path":"","values":[]},{"path":"Software\\Other","values":[{"name":"v","type":1,"text":"x"}]}]})";
  ASSERT_TRUE(base::WriteFileAtomically(file_, other));
  EXPECT_EQ(Text(HKEY_CURRENT_USER, u"Software\\Other", u"v"), u"x");
  EXPECT_EQ(Text(HKEY_CURRENT_USER, u"Software\\Persisted", u""), u"<no key>");

  // A malformed file is not lost to the next write.
  ASSERT_TRUE(base::WriteFileAtomically(file_, "{not json"));
  RegKey fresh(HKEY_CURRENT_USER, u"Software\\Fresh", KEY_ALL_ACCESS);
  ASSERT_EQ(fresh.WriteValue(u"v", u"y"), ERROR_SUCCESS);
  std::string kept;
  ASSERT_TRUE(base::ReadFileToString(base::FilePath(file_.value() + std::string(base::kMalformedStateFileSuffix)), &kept));
  EXPECT_EQ(kept, "{not json");
  ResetRegistryForTesting();
  EXPECT_EQ(Text(HKEY_CURRENT_USER, u"Software\\Fresh", u"v"), u"y");

  // The machine's hive is state only.
  RegKey machine(HKEY_LOCAL_MACHINE, u"Software\\Machine", KEY_ALL_ACCESS);
  ASSERT_EQ(machine.WriteValue(u"v", u"m"), ERROR_SUCCESS);
  ASSERT_TRUE(base::ReadFileToString(file_, &json));
  EXPECT_EQ(json.find("Machine"), std::string::npos);
}

// Deleting: a tree goes whole, a key with subkeys only as a tree, a null
// subkey empties the key; values and subkeys enumerate in creation order.
TEST_F(RegistryTest, DeletionAndEnumeration) {
  RegKey root(HKEY_CURRENT_USER, u"Root", KEY_ALL_ACCESS);
  for (std::u16string name : {u"zeta", u"alpha", u"Mid"}) root.WriteValue(name, name);
  RegKey(HKEY_CURRENT_USER, u"Root\\b\\deep", KEY_ALL_ACCESS);
  RegKey(HKEY_CURRENT_USER, u"Root\\a", KEY_ALL_ACCESS);

  std::vector<std::u16string> names;
  for (RegistryValueIterator it(HKEY_CURRENT_USER, u"Root"); it.Valid(); ++it)
    names.push_back(it.Name() + u"=" + it.Value());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"zeta=zeta", u"alpha=alpha", u"Mid=Mid"}));
  std::vector<std::u16string> keys;
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    DWORD size = 256;
    if (RegEnumKeyExW(root.Handle(), i, name, &size, nullptr, nullptr, nullptr, nullptr)) break;
    keys.emplace_back(name, size);
  }
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"b", u"a"}));

  EXPECT_EQ(root.DeleteEmptyKey(u"b"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(root.DeleteEmptyKey(u"a"), ERROR_SUCCESS);
  EXPECT_EQ(root.DeleteKey(u"b"), ERROR_SUCCESS);
  EXPECT_EQ(root.DeleteKey(u"b"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(root.GetSubKeyCount(), 0u);
  RegKey(HKEY_CURRENT_USER, u"Root\\c", KEY_ALL_ACCESS);
  EXPECT_EQ(RegDeleteTreeW(root.Handle(), nullptr), ERROR_SUCCESS);
  EXPECT_EQ(root.GetSubKeyCount(), 0u);
  EXPECT_EQ(root.GetValueCount(), 0u);
  EXPECT_EQ(root.DeleteValue(u"zeta"), ERROR_FILE_NOT_FOUND);
}

// HKEY_CLASSES_ROOT: the user's classes hide the machine's, and the
// association query answers from them, within the caller's buffer.
TEST_F(RegistryTest, ClassesRootMergesAndAnswersAssociations) {
  RegKey(HKEY_LOCAL_MACHINE, u"Software\\Classes\\both\\shell\\open\\command", KEY_ALL_ACCESS)
      .WriteValue(u"", u"\"C:\\Machine\\m.exe\" \"%1\"");
  RegKey(HKEY_CURRENT_USER, u"Software\\Classes\\both\\shell\\open\\command", KEY_ALL_ACCESS)
      .WriteValue(u"", u"\"/opt/user app/u.EXE\" \"%1\"");
  RegKey(HKEY_LOCAL_MACHINE, u"Software\\Classes\\machineonly\\shell\\open\\command", KEY_ALL_ACCESS)
      .WriteValue(u"", u"/usr/bin/handler --flag \"%1\"");
  RegKey(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Applications\\handler", KEY_ALL_ACCESS)
      .WriteValue(u"FriendlyAppName", u"The Handler");

  auto query = [](std::u16string scheme, ASSOCSTR kind, DWORD room = 1024) {
    std::u16string out(room, u'\0');
    DWORD size = room;
    HRESULT hr = AssocQueryStringW(ASSOCF_IS_PROTOCOL, kind, scheme.c_str(), nullptr, out.data(),
                                   &size);
    return hr == S_OK ? std::u16string(out.c_str()) : u"<" + base::UTF8ToUTF16(std::to_string(hr)) + u">";
  };
  EXPECT_EQ(query(u"both", ASSOCSTR_EXECUTABLE), u"/opt/user app/u.EXE");
  EXPECT_EQ(query(u"BOTH", ASSOCSTR_FRIENDLYAPPNAME), u"u");
  EXPECT_EQ(query(u"machineonly", ASSOCSTR_EXECUTABLE), u"/usr/bin/handler");
  EXPECT_EQ(query(u"machineonly", ASSOCSTR_FRIENDLYAPPNAME), u"The Handler");
  // Too small a buffer is a failure, with the size needed.
  std::u16string out(4, u'\0');
  DWORD size = 4;
  EXPECT_EQ(AssocQueryStringW(ASSOCF_IS_PROTOCOL, ASSOCSTR_EXECUTABLE, u"both", nullptr, out.data(),
                              &size),
            E_POINTER);
  EXPECT_EQ(size, 20u);
  // A scheme that is not one key answers nothing.
  EXPECT_EQ(query(u"both\\shell", ASSOCSTR_COMMAND),
            u"<" + base::UTF8ToUTF16(std::to_string(HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION))) + u">");

  RegKey merged;
  ASSERT_EQ(merged.Open(HKEY_CLASSES_ROOT, u"machineonly", KEY_QUERY_VALUE), ERROR_SUCCESS);
  ASSERT_EQ(merged.Open(HKEY_CLASSES_ROOT, u"nowhere", KEY_QUERY_VALUE), ERROR_FILE_NOT_FOUND);
}

// Windows' command-line rules, both ways: every argument quoted by us comes
// back as it was.
TEST(WinCommandLineTest, QuotingRoundTrips) {
  const std::vector<std::u16string> arguments = {
      u"plain", u"with space", u"", u"quote\"inside", u"trailing\\", u"\\\\server\\share\\",
      u"back\\\\\"quote", u"tab\there", u"%1", u"-- --switch=\"x y\""};
  std::u16string program;
  ASSERT_TRUE(QuoteProgramForCommandLine(u"C:\\Program Files\\app.exe", &program));
  std::u16string line = program;
  for (const std::u16string& a : arguments) line += u" " + QuoteArgumentForCommandLine(a);
  std::vector<std::u16string> expected = {u"C:\\Program Files\\app.exe"};
  expected.insert(expected.end(), arguments.begin(), arguments.end());
  EXPECT_EQ(CommandLineToArgvW(line), expected);
  EXPECT_FALSE(QuoteProgramForCommandLine(u"a\"b", &program));
  // The program takes no escapes; unquoted text splits at blanks.
  EXPECT_EQ(CommandLineToArgvW(u"C:\\a\\b.exe x\\\\\"y z\" \"\"\"q"),
            (std::vector<std::u16string>{u"C:\\a\\b.exe", u"x\\y z", u"\"q"}));
  EXPECT_EQ(CommandLineToArgvW(u"  "), std::vector<std::u16string>{});
}

// Exec values: what we quote comes back as the same arguments, field codes
// stand apart, and no character of an argument ends the line.
TEST(DesktopEntriesTest, ExecQuotingAndStringsRoundTrip) {
  const std::vector<std::string> args = {"/opt/my app/run", "a\"b", "$(touch x)", "`y`",
                                         "back\\slash", "100%", "new\nline", " lead"};
  std::string exec;
  for (const std::string& a : args) exec += QuoteDesktopExecArgument(a) + " ";
  exec += "%u";
  const std::string written = EscapeDesktopString(exec);
  EXPECT_EQ(written.find('\n'), std::string::npos);
  std::optional<std::vector<std::string>> split = SplitDesktopExec(UnescapeDesktopString(written));
  ASSERT_TRUE(split);
  EXPECT_EQ(*split, args);
  EXPECT_FALSE(SplitDesktopExec("\"open"));
  EXPECT_EQ(UnescapeDesktopString(EscapeDesktopString("  two\\n\tx")), "  two\\n\tx");
  EXPECT_EQ(DesktopFileIdFor("../Évil id/x"), "_.___vil_id_x");
}

// The user's mimeapps.list: ours becomes the first default, everything
// else stays; removal takes out ours only.
TEST(DesktopEntriesTest, MimeAppsDefaultsKeepOtherLines) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath list = dir.GetPath().Append("mimeapps.list");
  ASSERT_TRUE(base::WriteFile(list,
                              "# mine\n[Added Associations]\ntext/plain=ed.desktop;\n\n"
                              "[Default Applications]\nx-scheme-handler/a=old.desktop;\n"
                              "text/html=web.desktop;\n"));
  ASSERT_TRUE(SetDefaultApplication(list, "x-scheme-handler/a", "ours.desktop"));
  ASSERT_TRUE(SetDefaultApplication(list, "x-scheme-handler/b", "ours.desktop"));
  std::string text;
  ASSERT_TRUE(base::ReadFileToString(list, &text));
  EXPECT_EQ(text,
            "# mine\n[Added Associations]\ntext/plain=ed.desktop;\n\n"
            "[Default Applications]\nx-scheme-handler/a=ours.desktop;old.desktop;\n"
            "text/html=web.desktop;\nx-scheme-handler/b=ours.desktop;\n");
  ASSERT_TRUE(RemoveDefaultApplication(list, "x-scheme-handler/a", "ours.desktop"));
  ASSERT_TRUE(RemoveDefaultApplication(list, "x-scheme-handler/b", "ours.desktop"));
  ASSERT_TRUE(RemoveDefaultApplication(list, "text/html", "ours.desktop"));
  ASSERT_TRUE(base::ReadFileToString(list, &text));
  EXPECT_EQ(text,
            "# mine\n[Added Associations]\ntext/plain=ed.desktop;\n\n"
            "[Default Applications]\nx-scheme-handler/a=old.desktop;\ntext/html=web.desktop;\n");
  // A list without the group gets one.
  const base::FilePath fresh = dir.GetPath().Append("fresh.list");
  ASSERT_TRUE(SetDefaultApplication(fresh, "x-scheme-handler/c", "ours.desktop"));
  ASSERT_TRUE(base::ReadFileToString(fresh, &text));
  EXPECT_EQ(text, "[Default Applications]\nx-scheme-handler/c=ours.desktop;\n");
}

}  // namespace
}  // namespace platform::win
