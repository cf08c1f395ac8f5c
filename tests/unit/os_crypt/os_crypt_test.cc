// The key file (made once, 0600, refused when anyone else could read it
// or it is not one key) and the sealed format.
#include "platform/os_crypt/os_crypt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/base/scoped_temp_dir.h"

namespace platform::os_crypt {
namespace {

class OsCryptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    key_path_ = dir_.GetPath().Append(kKeyFileName).value();
    ResetForTesting();
  }
  void TearDown() override { ResetForTesting(); }
  base::ScopedTempDir dir_;
  std::string key_path_;
};

TEST_F(OsCryptTest, TheKeyFileIsMadeOnceWithMode0600AndReadBack) {
  std::string error;
  std::optional<std::string> key = LoadOrCreateKeyFile(dir_.GetPath(), &error);
  ASSERT_TRUE(key) << error;
  EXPECT_EQ(key->size(), kKeySize);
  struct stat st {};
  ASSERT_EQ(stat(key_path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(LoadOrCreateKeyFile(dir_.GetPath(), &error), key);
  // Nothing but the key is left in the folder.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.GetPath().value())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(OsCryptTest, AKeyFileOthersCouldReadOrOfAnotherSizeIsRefused) {
  std::string error;
  ASSERT_TRUE(LoadOrCreateKeyFile(dir_.GetPath(), &error));
  ASSERT_EQ(chmod(key_path_.c_str(), 0644), 0);
  EXPECT_FALSE(LoadOrCreateKeyFile(dir_.GetPath(), &error));
  EXPECT_NE(error.find("0600"), std::string::npos) << error;
  ASSERT_EQ(chmod(key_path_.c_str(), 0600), 0);
  ASSERT_EQ(truncate(key_path_.c_str(), 31), 0);
  EXPECT_FALSE(LoadOrCreateKeyFile(dir_.GetPath(), &error));
  EXPECT_NE(error.find("32 bytes"), std::string::npos) << error;
  // Another user's file (only root can make one to try).
  if (geteuid() == 0) {
    ASSERT_EQ(truncate(key_path_.c_str(), 32), 0);
    ASSERT_EQ(chown(key_path_.c_str(), 4242, 4242), 0);
    EXPECT_FALSE(LoadOrCreateKeyFile(dir_.GetPath(), &error));
    EXPECT_NE(error.find("another user"), std::string::npos) << error;
  }
  // A link is not followed.
  ASSERT_EQ(unlink(key_path_.c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", key_path_.c_str()), 0);
  EXPECT_FALSE(LoadOrCreateKeyFile(dir_.GetPath(), &error));
  // Through the process-wide key: not available, and nothing seals.
  SetKeyFolder(dir_.GetPath());
  EXPECT_FALSE(IsAvailable(&error));
  EXPECT_FALSE(Seal("v", "ad"));
}

TEST_F(OsCryptTest, SealedValuesOpenOnlyWithTheirKeyAndAdditionalData) {
  SetKeyFolder(dir_.GetPath());
  ASSERT_TRUE(IsAvailable());
  std::optional<std::string> sealed = Seal("value", "name|domain|path");
  ASSERT_TRUE(sealed);
  ASSERT_EQ(sealed->size(), kSealedOverhead + 5);
  EXPECT_EQ(static_cast<unsigned char>((*sealed)[0]), kSealedVersion);
  EXPECT_EQ(Open(*sealed, "name|domain|path"), "value");
  EXPECT_NE(Seal("value", "name|domain|path"), sealed);  // A fresh nonce each time.
  EXPECT_FALSE(Open(*sealed, "other|domain|path"));
  for (size_t i = 0; i < sealed->size(); ++i) {
    std::string bad = *sealed;
    bad[i] ^= 1;
    EXPECT_FALSE(Open(bad, "name|domain|path")) << i;
  }
  EXPECT_FALSE(Open(sealed->substr(0, kSealedOverhead - 1), "name|domain|path"));
  EXPECT_FALSE(OpenWithKey(std::string(kKeySize, 'k'), *sealed, "name|domain|path"));
  EXPECT_EQ(Open(*Seal("", "x"), "x"), "");
}

TEST_F(OsCryptTest, StringsCarryTheirPrefixWhichIsAuthenticatedToo) {
  // A question before the folder is known latches nothing.
  EXPECT_FALSE(IsAvailable());
  EXPECT_FALSE(EncryptString("x"));
  SetKeyFolder(dir_.GetPath());
  ASSERT_TRUE(IsAvailable());
  std::optional<std::string> text = EncryptString("é😀");
  ASSERT_TRUE(text);
  ASSERT_EQ(text->size(), kStringOverhead + std::string("é😀").size());
  EXPECT_EQ(text->substr(0, 3), kStringPrefix);
  EXPECT_EQ(DecryptString(*text), "é😀");
  // The other prefix, or none, never decrypts; nor does a sealed value.
  std::string other = std::string(kOtherStringPrefix) + text->substr(3);
  EXPECT_FALSE(DecryptString(other));
  EXPECT_FALSE(DecryptString(text->substr(0, kStringOverhead - 1)));
  EXPECT_FALSE(DecryptString(*Seal("é😀", kStringPrefix)));
  // The hooks: unavailable whatever the key, and one failed encryption.
  SetAvailableForTesting(false);
  EXPECT_FALSE(IsAvailable());
  EXPECT_FALSE(DecryptString(*text));
  SetAvailableForTesting(std::nullopt);
  FailNextEncryptionForTesting();
  EXPECT_FALSE(EncryptString("a"));
  EXPECT_TRUE(EncryptString("a"));
}

TEST_F(OsCryptTest, AMissingFolderIsMadeForTheUserAlone) {
  const base::FilePath folder = dir_.GetPath().Append("a").Append("b");
  std::string error;
  ASSERT_TRUE(LoadOrCreateKeyFile(folder, &error)) << error;
  struct stat st {};
  ASSERT_EQ(stat(folder.value().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

}  // namespace
}  // namespace platform::os_crypt
