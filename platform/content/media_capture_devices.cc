/*
 * Lists microphones and cameras by parsing what the kernel publishes as text, and keeps each list
 * for the life of the process. The getters fill an empty slot through the static readers and then
 * answer from it; the testing setters fill the same slots, so a list set first means the system is
 * never read for that kind. One lock guards both slots, while the readers touch no shared state
 * and can be called alone.
 */
#include "platform/content/media_capture_devices.h"

#include <algorithm>

#include "platform/base/file_util.h"
#include "platform/base/strings.h"
#include "platform/content/names.h"

namespace platform::content {

MediaCaptureDevices* MediaCaptureDevices::GetInstance() {
  static auto* devices = new MediaCaptureDevices();
  return devices;
}

MediaCaptureDevices::MediaCaptureDevices() = default;

MediaStreamDevices MediaCaptureDevices::GetAudioCaptureDevices() {
  std::lock_guard<std::mutex> hold(lock_);
  // An empty list counts as read: devices that appear after the first call do not show up later.
  if (!audio_) audio_ = ReadAudioCaptureDevices(base::FilePath(kSoundPcmListFile));
  // Returned as a copy, made while the lock is held, so callers keep no reference into guarded
  // data.
  return *audio_;
}

MediaStreamDevices MediaCaptureDevices::GetVideoCaptureDevices() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!video_) video_ = ReadVideoCaptureDevices(base::FilePath(kVideoDeviceClassFolder));
  return *video_;
}

void MediaCaptureDevices::SetAudioCaptureDevicesForTesting(MediaStreamDevices devices) {
  std::lock_guard<std::mutex> hold(lock_);
  audio_ = std::move(devices);
}

void MediaCaptureDevices::SetVideoCaptureDevicesForTesting(MediaStreamDevices devices) {
  std::lock_guard<std::mutex> hold(lock_);
  video_ = std::move(devices);
}

MediaStreamDevices MediaCaptureDevices::ReadAudioCaptureDevices(const base::FilePath& pcm_list) {
  MediaStreamDevices devices;
  std::string text;
  // An unreadable list means no microphones, not an error.
  if (!base::ReadFileToString(pcm_list, &text)) return devices;
  // The pieces are views into `text`, which has to outlive them; what a device keeps is copied
  // into strings.
  for (std::string_view line : base::SplitStringPiece(text, "\n", base::TRIM_WHITESPACE,
                                                      base::SPLIT_WANT_NONEMPTY)) {
    std::vector<std::string_view> fields =
        base::SplitStringPiece(line, ":", base::TRIM_WHITESPACE, base::SPLIT_WANT_ALL);
    if (fields.size() < 3) continue;
    // The search starts at the third field, so an id in the second that begins with "capture" does
    // not count.
    const bool captures = std::any_of(fields.begin() + 2, fields.end(), [](std::string_view f) {
      return base::StartsWith(f, "capture");
    });
    std::vector<std::string_view> numbers =
        base::SplitStringPiece(fields[0], "-", base::TRIM_WHITESPACE, base::SPLIT_WANT_ALL);
    int card = 0;
    int device = 0;
    // The first field must be two numbers joined by "-"; a line that fails is skipped and the rest
    // are still read. "00-02" gives card 0 and device 2, so the id is "hw:0,2" without the leading
    // zeros.
    if (!captures || numbers.size() != 2 || !base::StringToInt(numbers[0], &card) ||
        !base::StringToInt(numbers[1], &device))
      continue;
    devices.push_back({MediaStreamType::kDeviceAudioCapture,
                       "hw:" + base::NumberToString(card) + "," + base::NumberToString(device),
                       std::string(fields[1]), {}});
  }
  return devices;
}

MediaStreamDevices MediaCaptureDevices::ReadVideoCaptureDevices(
    const base::FilePath& class_folder) {
  std::vector<base::FilePath> entries;
  base::FileEnumerator enumerator(class_folder, /*recursive=*/false,
                                  base::FileEnumerator::FILES | base::FileEnumerator::DIRECTORIES);
  for (base::FilePath entry = enumerator.Next(); !entry.empty(); entry = enumerator.Next())
    entries.push_back(entry);
  // Folder enumeration promises no order; sorting keeps the list the same from run to run.
  std::sort(entries.begin(), entries.end());
  MediaStreamDevices devices;
  for (const base::FilePath& entry : entries) {
    std::string name;
    // An entry without a readable "name" is left out.
    if (!base::ReadFileToString(entry.Append("name"), &name)) continue;
    // The entry "video0" becomes "/dev/video0"; trimming drops the line end that the name file
    // carries.
    devices.push_back({MediaStreamType::kDeviceVideoCapture,
                       "/dev/" + entry.BaseName().value(),
                       std::string(base::TrimWhitespaceASCII(name, base::TRIM_ALL)), {}});
  }
  return devices;
}

}  // namespace platform::content
