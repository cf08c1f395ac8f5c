// The capture-device readers over hand-written copies of what Linux lists.
#include "platform/content/media_capture_devices.h"

#include <gtest/gtest.h>

#include "platform/base/file_util.h"
#include "platform/base/scoped_temp_dir.h"

namespace platform::content {
namespace {

TEST(MediaCaptureDevicesTest, ReadsMicrophonesAndCameras) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath pcm = dir.GetPath().Append("pcm");
  // The card and device numbers lead a line and lose their zeros: 00-00 becomes hw:0,0 and 01-00
  // becomes hw:1,0. The HDMI line has no capture part and the last line has no fields, so neither
  // gives a device.
  ASSERT_TRUE(base::WriteFile(pcm,
                              "00-00: ALC Analog : ALC Analog : playback 1 : capture 1\n"
                              "00-03: HDMI 0 : HDMI 0 : playback 1\n"
                              "01-00: USB Audio : USB Audio : capture 1\n"
                              "garbage line\n"));
  EXPECT_EQ(MediaCaptureDevices::ReadAudioCaptureDevices(pcm),
            (MediaStreamDevices{{MediaStreamType::kDeviceAudioCapture, "hw:0,0", "ALC Analog"},
                                {MediaStreamType::kDeviceAudioCapture, "hw:1,0", "USB Audio"}}));

  const base::FilePath video = dir.GetPath().Append("video4linux");
  // video1 is made before video0, yet the list is expected in number order. The folder called
  // nothing gets no name file and must not appear.
  for (const char* entry : {"video1", "video0", "nothing"})
    ASSERT_TRUE(base::CreateDirectory(video.Append(entry)));
  ASSERT_TRUE(base::WriteFile(video.Append("video0").Append("name"), "Front Camera\n"));
  ASSERT_TRUE(base::WriteFile(video.Append("video1").Append("name"), "Back Camera\n"));
  // The line break that ends a name file is not part of the device's name.
  EXPECT_EQ(MediaCaptureDevices::ReadVideoCaptureDevices(video),
            (MediaStreamDevices{{MediaStreamType::kDeviceVideoCapture, "/dev/video0", "Front Camera"},
                                {MediaStreamType::kDeviceVideoCapture, "/dev/video1", "Back Camera"}}));
  // A missing folder gives an empty list, not a failure.
  EXPECT_TRUE(MediaCaptureDevices::ReadVideoCaptureDevices(dir.GetPath().Append("absent")).empty());
}

}  // namespace
}  // namespace platform::content
