// The heap-snapshot writer: one JSON document on success, false without a
// file and when a write fails midway.
#include "common/heap_snapshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/base/file_util.h"
#include "platform/base/json.h"
#include "platform/base/scoped_temp_dir.h"
#include "tests/unit/node/node_test_environment.h"

namespace brivanel {
namespace {

class HeapSnapshotTest : public test::NodeTest {};

TEST_F(HeapSnapshotTest, WritesOneJsonDocument) {
  platform::base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const platform::base::FilePath path = dir.GetPath().Append("heap.heapsnapshot");
  Run("globalThis.marker = { findMeInTheSnapshot: 1 };");
  int fd = open(path.value().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(WriteHeapSnapshot(isolate(), fd));
  close(fd);
  std::string contents;
  ASSERT_TRUE(platform::base::ReadFileToString(path, &contents));
  // Bigger than one chunk, so written in several.
  EXPECT_GT(contents.size(), kHeapSnapshotChunkSize);
  auto parsed = platform::base::JSONReader::Read(contents);
  ASSERT_TRUE(parsed && parsed->is_dict());
  EXPECT_TRUE(parsed->GetDict().Find("snapshot"));
  EXPECT_NE(contents.find("findMeInTheSnapshot"), std::string::npos);
}

TEST_F(HeapSnapshotTest, RefusesWithoutAFileAndStopsOnAFailedWrite) {
  EXPECT_FALSE(WriteHeapSnapshot(isolate(), -1));
  // A full disk: the first chunk cannot be written.
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  EXPECT_FALSE(WriteHeapSnapshot(isolate(), full));
  close(full);
  int read_only = open("/dev/null", O_RDONLY);
  EXPECT_FALSE(WriteHeapSnapshot(isolate(), read_only));
  close(read_only);
}

}  // namespace
}  // namespace brivanel
