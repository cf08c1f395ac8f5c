// The start-up snapshot's header: what a renderer accepts before it lets V8
// read the blob, and the reason it gives for what it refuses.
#include <gtest/gtest.h>

#include <string>

#include "platform/content/renderer/document_engine_names.h"
#include "platform/content/renderer/document_engine_snapshot.h"

namespace platform::content {
namespace {

// Builds start-up snapshots as strings, a header from WritePageSnapshotHeader followed by the
// blob, and passes them to CheckPageSnapshot together with the identity it should expect.
// Identity() gives that expected side fixed values, so a test can change one field in the header's
// copy and know which difference caused the refusal. The last test leaves these made-up values and
// compares the running build's own identity with its external reference table and flags.
PageSnapshotIdentity Identity() {
  PageSnapshotIdentity identity;
  identity.v8_version = "10.2.154.26-node.37";
  identity.v8_flags = "--baseline-batch-compilation";
  identity.bundle_hash = 0x0123456789abcdefULL;
  identity.table_hash = 0xfedcba9876543210ULL;
  identity.table_size = 37;
  return identity;
}

// The header records the size of the blob given here. Cutting or extending the returned string
// later therefore makes the recorded size disagree with the bytes that follow.
std::string File(const PageSnapshotIdentity& identity, const std::string& blob) {
  return WritePageSnapshotHeader(identity, blob.size()) + blob;
}

TEST(PageSnapshotHeaderTest, AcceptsItsOwnAndRefusesEachDifferenceByName) {
  const std::string blob(1000, 'b');
  const PageSnapshotIdentity expected = Identity();
  // Each call alters a fresh identity and writes a new header for the same blob, so the size still
  // matches and the altered field is the only difference. With `^= 1`, for example, a bundle hash
  // ending in ef becomes one ending in ee.
  auto with = [&](auto change) {
    PageSnapshotIdentity made = Identity();
    change(made);
    return File(made, blob);
  };
  const std::string good = File(expected, blob);
  const std::string header = WritePageSnapshotHeader(expected, blob.size());
  struct Case {
    const char* name;
    std::string file;
    std::string_view reason;  // empty: accepted
  };
  // A surplus byte gets the same reason as a missing one, since the size must match exactly. The
  // longer table keeps its hash and only goes from 37 to 38 entries, so the size has to be
  // compared as well as the hash.
  const Case cases[] = {
      {"its own", good, {}},
      {"empty", "", kSnapshotNotOurs},
      {"zeros", std::string(good.size(), '\0'), kSnapshotNotOurs},
      {"another magic", "x" + good.substr(1), kSnapshotNotOurs},
      {"a header cut short", good.substr(0, header.size() / 2), kSnapshotTruncated},
      {"a blob cut short", good.substr(0, good.size() - 1), kSnapshotTruncated},
      {"a blob too long", good + "x", kSnapshotTruncated},
      {"another V8", with([](auto& i) { i.v8_version = "10.2.154.27-node.37"; }), kSnapshotOtherVersion},
      {"other flags", with([](auto& i) { i.v8_flags += " --no-opt"; }), kSnapshotOtherFlags},
      {"no flags", with([](auto& i) { i.v8_flags.clear(); }), kSnapshotOtherFlags},
      {"another bundle", with([](auto& i) { i.bundle_hash ^= 1; }), kSnapshotOtherBundle},
      {"another table", with([](auto& i) { i.table_hash ^= 1; }), kSnapshotOtherTable},
      {"a longer table", with([](auto& i) { i.table_size += 1; }), kSnapshotOtherTable},
      {"an unreadable size", std::string(kPageSnapshotMagic) + "\nv8 x\nflags \nbundle 0\ntable 0 0\nblob -1\n\n",
       kSnapshotNotOurs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageSnapshotCheck check = CheckPageSnapshot(c.file, expected);
    if (c.reason.empty()) {
      EXPECT_TRUE(check.accepted()) << check.refusal;
      EXPECT_EQ(check.blob, blob);
    } else {
      EXPECT_FALSE(check.accepted());
      // Only the start is compared because a refusal may go on with details, such as the two
      // versions looked for in the next test.
      EXPECT_TRUE(check.refusal.starts_with(c.reason)) << check.refusal;
    }
  }
}

TEST(PageSnapshotHeaderTest, KeepsTheBlobAlignedAndNamesBothSidesOfAMismatch) {
  // Twenty consecutive flag lengths cover every remainder modulo 16, so a header that is aligned
  // only by luck would fail here. The blob starts right after the header, so the header's size is
  // also the blob's offset.
  for (size_t flags = 0; flags < 20; ++flags) {
    PageSnapshotIdentity identity = Identity();
    identity.v8_flags = std::string(flags, 'f');
    EXPECT_EQ(WritePageSnapshotHeader(identity, 12345).size() % 16, 0u) << flags;
  }
  PageSnapshotIdentity made = Identity();
  made.v8_version = "9.9.9";
  const std::string refusal = CheckPageSnapshot(File(made, "b"), Identity()).refusal;
  EXPECT_NE(refusal.find("9.9.9"), std::string::npos) << refusal;
  EXPECT_NE(refusal.find(Identity().v8_version), std::string::npos) << refusal;
}

TEST(PageSnapshotHeaderTest, ThisBuildsTableIsNullTerminatedAndCounted) {
  const PageSnapshotIdentity identity = CurrentPageSnapshotIdentity();
  const intptr_t* table = PageExternalReferences();
  // The closing zero is not counted, and table_size must leave it out too.
  uint32_t count = 0;
  while (table[count] != 0) ++count;
  EXPECT_EQ(count, identity.table_size);
  EXPECT_GT(count, 0u);
  EXPECT_EQ(identity.v8_flags, kRendererV8Flags);
}

}  // namespace
}  // namespace platform::content
