// The GPU record as a dictionary: how each kind of value is stored, and how
// repeated sections are kept.
#include "browser/api/app/gpu_info_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "browser/names.h"

namespace brivanel {
namespace {

namespace base = platform::base;

// Covers the conversions that lose or change something on the way into the dictionary: 64-bit
// numbers narrowed to 32 bits, time spans turned into seconds, and empty strings dropped.
TEST(GpuInfoEnumeratorTest, StoresEachKindOfValueByItsRule) {
  GpuInfoEnumerator e;
  // Only the low 32 bits are stored: 2^32 + 7 becomes 7. The next value, 2147483648, fits in 32
  // bits but sets the sign bit, so it reads back as -2147483648.
  e.AddInt64("wrapped", (int64_t{1} << 32) + 7);
  e.AddInt64("high", int64_t{0x80000000});
  e.AddInt("plain", -3);
  e.AddString("text", "value");
  e.AddString("empty", "");
  e.AddBool("flag", true);
  // 1500 milliseconds are stored as 1.5 seconds. The two extreme spans have no finite length and
  // become plus and minus infinity.
  e.AddTimeDeltaInSecondsF("span", base::TimeDelta::FromMilliseconds(1500));
  e.AddTimeDeltaInSecondsF("forever", base::TimeDelta::Max());
  e.AddTimeDeltaInSecondsF("never", base::TimeDelta::Min());
  const uint8_t bytes[] = {1, 2, 3};
  e.AddBinary("blob", bytes);
  base::Value::Dict d = e.TakeResult();

  EXPECT_EQ(d.FindInt("wrapped"), 7);
  EXPECT_EQ(d.FindInt("high"), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(d.FindInt("plain"), -3);
  ASSERT_NE(d.FindString("text"), nullptr);
  EXPECT_EQ(*d.FindString("text"), "value");
  EXPECT_EQ(d.Find("empty"), nullptr) << "an empty text is left out";
  EXPECT_EQ(d.FindBool("flag"), true);
  EXPECT_EQ(d.FindDouble("span"), 1.5);
  EXPECT_EQ(d.FindDouble("forever"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(d.FindDouble("never"), -std::numeric_limits<double>::infinity());
  ASSERT_NE(d.Find("blob"), nullptr);
  EXPECT_EQ(d.Find("blob")->GetBlob(), (std::vector<uint8_t>{1, 2, 3}));
}

// A repeated device section is appended to a list, whereas any other repeated section shown here
// replaces the earlier one under the same key.
TEST(GpuInfoEnumeratorTest, DevicesCollectInAListOtherSectionsKeepTheLast) {
  GpuInfoEnumerator e;
  e.AddInt("top", 1);
  for (int id : {10, 20}) {
    e.BeginGPUDevice();
    e.AddInt("deviceId", id);
    e.EndGPUDevice();
  }
  // Both profiles are written under one key, so profile 2 overwrites profile 1 and the section is
  // a dictionary, not a list.
  for (int profile : {1, 2}) {
    e.BeginVideoDecodeAcceleratorSupportedProfile();
    e.AddInt("profile", profile);
    e.EndVideoDecodeAcceleratorSupportedProfile();
  }
  e.BeginAuxAttributes();
  e.AddBool("sandboxed", false);
  e.EndAuxAttributes();
  // Written after the last End call, to show that closing a section returns the enumerator to the
  // dictionary around it.
  e.AddInt("after", 2);
  base::Value::Dict d = e.TakeResult();

  EXPECT_EQ(d.FindInt("top"), 1);
  EXPECT_EQ(d.FindInt("after"), 2) << "fields after a section land in the outer dictionary";
  const base::Value::List* devices = d.FindList(kGpuDeviceSection);
  ASSERT_NE(devices, nullptr);
  ASSERT_EQ(devices->size(), 2u);
  EXPECT_EQ((*devices)[0].GetDict().FindInt("deviceId"), 10);
  EXPECT_EQ((*devices)[1].GetDict().FindInt("deviceId"), 20);
  const base::Value::Dict* decode = d.FindDict(kVideoDecodeSection);
  ASSERT_NE(decode, nullptr);
  EXPECT_EQ(decode->FindInt("profile"), 2);
  ASSERT_NE(d.FindDict(kAuxAttributesSection), nullptr);
  EXPECT_EQ(d.FindDict(kAuxAttributesSection)->FindBool("sandboxed"), false);
}

TEST(GpuInfoEnumeratorTest, TheEngineRecordWalksIntoItsSections) {
  platform::content::GpuInfo info;
  platform::content::CollectBasicGraphicsInfo(&info);
  // Copies the first device, so the record must already hold at least one. With two devices the
  // walk has to begin and end the device section twice, which the list size then shows.
  info.devices.push_back(info.devices[0]);
  base::Value::Dict d = GpuInfoToDictionary(info);
  ASSERT_NE(d.FindList(kGpuDeviceSection), nullptr);
  EXPECT_EQ(d.FindList(kGpuDeviceSection)->size(), 2u);
  EXPECT_NE(d.FindDict(kAuxAttributesSection), nullptr);
  EXPECT_NE(d.FindDict(kOverlayInfoSection), nullptr);
}

}  // namespace
}  // namespace brivanel
