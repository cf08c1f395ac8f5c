// Fixture archives for the archive tests: folders packed with the archive
// tool's own code, and hand-made byte images for the malformed cases.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/archive/vesk_format.h"
#include "platform/base/file_path.h"
#include "platform/base/file_util.h"
#include "platform/base/scoped_temp_dir.h"
#include "tools/vesk/vesk_pack.h"

namespace brivanel::test {

// The integrity the archive tool writes for `data`: the whole hash and one
// hash per block.
inline VeskIntegrity IntegrityOf(std::string_view data, int32_t block_size) {
  VeskIntegrity integrity;
  integrity.algorithm = VeskAlgorithm::kSha256;
  integrity.hash = vesk::Sha256Hex(data);
  integrity.block_size = block_size;
  for (size_t start = 0; start < data.size(); start += static_cast<size_t>(block_size)) {
    integrity.blocks.push_back(vesk::Sha256Hex(data.substr(start, block_size)));
  }
  return integrity;
}

class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp_.CreateUniqueTempDir()); }

  platform::base::FilePath Path(std::string_view relative) const {
    return temp_.GetPath().Append(relative);
  }

  // Writes `files` (path -> contents) under `folder`, creating folders.
  void WriteTree(std::string_view folder, const std::map<std::string, std::string>& files) {
    for (const auto& [relative, contents] : files) {
      platform::base::FilePath file = Path(folder).Append(relative);
      ASSERT_TRUE(platform::base::CreateDirectory(file.DirName()));
      ASSERT_TRUE(platform::base::WriteFile(file, contents));
    }
  }

  // Packs the folder with the archive tool's code.
  platform::base::FilePath Pack(std::string_view folder, std::string_view archive,
                                int32_t block_size = 4096,
                                std::vector<std::string> unpack = {}) {
    vesk_tool::PackOptions options;
    options.source = Path(folder);
    options.output = Path(archive);
    options.block_size = block_size;
    options.unpack = std::move(unpack);
    std::string message = vesk_tool::Pack(options);
    EXPECT_EQ(message, "");
    return options.output;
  }

  // An archive file with this exact header text and data area.
  platform::base::FilePath WriteRaw(std::string_view name, std::string_view header,
                                    std::string_view data = {}) {
    platform::base::FilePath file = Path(name);
    EXPECT_TRUE(platform::base::WriteFile(file, vesk::FrameHeader(header) + std::string(data)));
    return file;
  }

  platform::base::ScopedTempDir temp_;
};

}  // namespace brivanel::test
