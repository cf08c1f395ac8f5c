// What a granted or refused capture request answers (older page and
// desktop captures, system cameras and microphones, display captures),
// and how the display-media handler's reply becomes devices.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <v8.h>

#include "browser/api/page/web_page_module_names.h"
#include "browser/api/session/session_display_media.h"
#include "browser/page/media_access_answer.h"
#include "browser/page/media_display_reply.h"
#include "browser/page/media_names.h"
#include "common/bindings/script_function.h"
#include "platform/content/media_capture_devices.h"
#include "tests/unit/bindings/scripted_page_test.h"

namespace brivanel {
namespace {

namespace content = platform::content;
using content::MediaStreamDevice;
using content::MediaStreamRequest;
using content::MediaStreamRequestResult;
using content::MediaStreamType;

// Runs capture requests through the two functions that answer them and compares what reaches the
// response callback. AnswerMediaAccessRequest is called directly with an allow flag;
// AnswerDisplayMediaRequest is reached through a script function, so its replies are real script
// values. Both report through Into(), which stores an Answered in an optional the test owns: a
// filled optional means the callback ran, an empty one that it has not. Tests that need a live
// frame load a page first and copy its process and routing ids into the request.
struct Answered {
  content::StreamDevicesSet devices;
  // Starts as kOk, so this value alone does not prove that an answer came; check that the
  // surrounding optional is filled first.
  MediaStreamRequestResult result = MediaStreamRequestResult::kOk;
};

// Binds the raw address of the caller's optional, so that optional has to outlive the callback.
// The stream UI argument is dropped when the lambda returns.
content::MediaResponseCallback Into(std::optional<Answered>* out) {
  return platform::base::BindOnce(
      [](std::optional<Answered>* out, const content::StreamDevicesSet& devices,
         MediaStreamRequestResult result, std::unique_ptr<content::MediaStreamUI>) {
        *out = Answered{devices, result};
      },
      out);
}

MediaStreamRequest Request(MediaStreamType audio, MediaStreamType video,
                           std::vector<std::string> video_ids = {}) {
  // The frame ids, the origin and the user gesture keep the defaults of MediaStreamRequest; tests
  // that depend on them set them on the returned value.
  MediaStreamRequest request;
  request.audio_type = audio;
  request.video_type = video;
  request.requested_video_device_ids = std::move(video_ids);
  return request;
}

MediaStreamDevice Device(MediaStreamType type, std::string id, std::string name) {
  // Registered and expected devices both come from here, so they can differ only in type, id and
  // name; the last member is left empty in both.
  return {type, std::move(id), std::move(name), {}};
}

class MediaCaptureTest : public test::ScriptedPageTest {
 protected:
  std::string RunToString(const std::string& source) {
    return platform::binding::V8ToString(isolate(), Run(source));
  }
};

TEST_F(MediaCaptureTest, GrantedAndRefusedRequestsAnswerTheirDevices) {
  auto* system = content::MediaCaptureDevices::GetInstance();
  // The order matters: a request that names no camera is expected to get /dev/video0, the first
  // entry, and only the id "/dev/video1" selects the second.
  system->SetVideoCaptureDevicesForTesting({Device(MediaStreamType::kDeviceVideoCapture, "/dev/video0", "Front"),
                                            Device(MediaStreamType::kDeviceVideoCapture, "/dev/video1", "Back")});
  // With no microphone, the case asking for audio and video must fail with kNoHardware and no
  // devices at all. The two cameras do not turn it into a partial grant.
  system->SetAudioCaptureDevicesForTesting({});
  const auto kNone = MediaStreamType::kNone;
  // The id expected when a desktop capture names no source. It is built through ToString() so that
  // the table does not repeat the text format.
  const auto screen = content::DesktopMediaId{content::DesktopMediaId::Type::kScreen,
                                              content::DesktopMediaId::kNullId}.ToString();
  const struct {
    const char* what;
    MediaStreamRequest request;
    bool allowed;
    MediaStreamRequestResult result;
    // Left out in a row, these two are nullopt. For a granted request that means the stream must
    // not carry such a device; for a failed one they are not read.
    std::optional<MediaStreamDevice> audio;
    std::optional<MediaStreamDevice> video;
  } cases[] = {
      {"refused", Request(kNone, MediaStreamType::kDeviceVideoCapture), false,
       MediaStreamRequestResult::kPermissionDenied},
      {"a camera: the first", Request(kNone, MediaStreamType::kDeviceVideoCapture), true,
       MediaStreamRequestResult::kOk, std::nullopt,
       Device(MediaStreamType::kDeviceVideoCapture, "/dev/video0", "Front")},
      {"the camera the page named", Request(kNone, MediaStreamType::kDeviceVideoCapture, {"/dev/video1"}),
       true, MediaStreamRequestResult::kOk, std::nullopt,
       Device(MediaStreamType::kDeviceVideoCapture, "/dev/video1", "Back")},
      {"no microphone", Request(MediaStreamType::kDeviceAudioCapture, MediaStreamType::kDeviceVideoCapture),
       true, MediaStreamRequestResult::kNoHardware},
      {"the older desktop capture, nothing named: the whole screen and the system's audio",
       Request(MediaStreamType::kGumDesktopAudioCapture, MediaStreamType::kGumDesktopVideoCapture), true,
       MediaStreamRequestResult::kOk,
       Device(MediaStreamType::kGumDesktopAudioCapture, std::string(kLoopbackInputDeviceId),
              std::string(kLoopbackDeviceName)),
       Device(MediaStreamType::kGumDesktopVideoCapture, screen, std::string(kDesktopVideoDeviceName))},
      {"the older desktop capture of a window",
       Request(kNone, MediaStreamType::kGumDesktopVideoCapture, {"window:42:0"}), true,
       MediaStreamRequestResult::kOk, std::nullopt,
       Device(MediaStreamType::kGumDesktopVideoCapture, "window:42:0", std::string(kDesktopVideoDeviceName))},
      {"the older page capture",
       Request(MediaStreamType::kGumTabAudioCapture, MediaStreamType::kGumTabVideoCapture), true,
       MediaStreamRequestResult::kOk, Device(MediaStreamType::kGumTabAudioCapture, "", ""),
       Device(MediaStreamType::kGumTabVideoCapture, "", "")},
      {"nothing asked", Request(kNone, kNone), true, MediaStreamRequestResult::kNotSupported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<Answered> answered;
    AnswerMediaAccessRequest(c.request, Into(&answered), c.allowed);
    // Nothing runs the message loop between the call and this check, so the answer has to arrive
    // before AnswerMediaAccessRequest returns.
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->result, c.result);
    if (c.result != MediaStreamRequestResult::kOk) {
      // A failure must not hand out devices next to its error code.
      EXPECT_TRUE(answered->devices.empty());
      continue;
    }
    // Audio and video travel together in one stream, not in one stream each; the older desktop
    // capture, for instance, expects both devices in entry 0.
    ASSERT_EQ(answered->devices.size(), 1u);
    EXPECT_EQ(answered->devices[0].audio_device, c.audio);
    EXPECT_EQ(answered->devices[0].video_device, c.video);
  }
}

TEST_F(MediaCaptureTest, DisplayCaptureOfAGoneFrameIsNotAnsweredHere) {
  // The requester is gone: nothing is asked and nobody answers.
  std::optional<Answered> answered;
  MediaStreamRequest request = Request(MediaStreamType::kNone, MediaStreamType::kDisplayVideoCapture);
  // Ids that stand for no live frame, which is what makes the requester count as gone.
  request.render_process_id = 9999;
  request.render_frame_id = 9999;
  AnswerMediaAccessRequest(request, Into(&answered), true);
  // Lets posted tasks run first, so an answer that came late would be caught by the check below as
  // well.
  RunUntilIdle();
  EXPECT_FALSE(answered);
}

TEST_F(MediaCaptureTest, DisplayCaptureWithoutAHandlerIsNotSupported) {
  WebPage* page = LoadedPage();
  content::RenderFrameHost* frame = page->web_contents()->GetPrimaryMainFrame();
  MediaStreamRequest request = Request(MediaStreamType::kNone, MediaStreamType::kDisplayVideoCapture);
  // Real ids make the difference from the gone frame above: with a live requester and no handler
  // set, the callback does run, and at once, with kNotSupported.
  request.render_process_id = frame->GetProcess()->GetID();
  request.render_frame_id = frame->GetRoutingID();
  std::optional<Answered> answered;
  AnswerMediaAccessRequest(request, Into(&answered), true);
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->result, MediaStreamRequestResult::kNotSupported);
}

// The request the application's handler is given: its keys in order, the
// requesting frame's object (null once the frame is gone) and the kinds
// asked, whatever capture kind stands for "asked".
TEST_F(MediaCaptureTest, TheHandlerSeesTheRequestingFrameAndWhatItAsks) {
  WebPage* page = LoadedPage();
  content::RenderFrameHost* frame = page->web_contents()->GetPrimaryMainFrame();
  // Kept as a global so that script can compare it by identity with the frame object inside the
  // request.
  SetGlobal("frame", Run("page." + std::string(kWebPageMainFrameProperty)));
  struct Case {
    const char* what;
    bool live_frame;
    bool gesture;
    // Audio comes first here, but the expected text lists video before audio. "audio only"
    // therefore ends in "false|true".
    MediaStreamType audio, video;
    const char* expected;  // frame === live frame, origin, gesture, video, audio
  } cases[] = {
      {"video only", true, true, MediaStreamType::kNone, MediaStreamType::kDisplayVideoCapture,
       "true|file://|true|true|false"},
      {"this tab and its audio", true, false, MediaStreamType::kDisplayAudioCapture,
       MediaStreamType::kDisplayVideoCaptureThisTab, "true|file://|false|true|true"},
      {"audio only", true, false, MediaStreamType::kDisplayAudioCapture, MediaStreamType::kNone,
       "true|file://|false|false|true"},
      {"a gone frame", false, false, MediaStreamType::kNone, MediaStreamType::kDisplayVideoCapture,
       "null|file://|false|true|false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MediaStreamRequest request = Request(c.audio, c.video);
    // The table's gone frame gets ids that match nothing, so its frame value must be null while
    // the other four values are still filled in.
    request.render_process_id = c.live_frame ? frame->GetProcess()->GetID() : 9999;
    request.render_frame_id = c.live_frame ? frame->GetRoutingID() : 9999;
    request.security_origin = "file://";
    request.user_gesture = c.gesture;
    SetGlobal("request", FrameIdToV8(isolate(), request));
    // Pins the order of the keys, because the next check reads the values by position.
    EXPECT_EQ(RunToString("Object.keys(request).join()"),
              std::string(kMediaRequestFrameKey) + "," + std::string(kMediaRequestSecurityOriginKey) +
                  "," + std::string(kMediaRequestUserGestureKey) + "," +
                  std::string(kMediaRequestVideoRequestedKey) + "," +
                  std::string(kMediaRequestAudioRequestedKey));
    EXPECT_EQ(RunToString("(v => [v[0] === null ? 'null' : v[0] === frame, ...v.slice(1)].join('|'))"
                          "(Object.values(request))"),
              c.expected);
  }
}

// Replies as the application gives them, through a function of script
// (`reply(value)`): what the page is answered.
class DisplayMediaReplyTest : public test::ScriptedPageTest {
 protected:
  // The reply is pasted into the script as source text, so a row can use the global `frame`, or a
  // getter that throws while the reply is being read.
  Answered Reply(const MediaStreamRequest& request, const std::string& value) {
    std::optional<Answered> answered;
    // The function holds the addresses of the request and of the local optional. That works
    // because Run() calls it before this method returns and the next Reply() replaces the global.
    // The binding is repeating, as a script function may be called more than once, so each call
    // makes its own Into().
    SetGlobal("reply", NativeCallbackToFunction(
                           isolate(), platform::base::BindRepeating(
                                          [](const MediaStreamRequest* request, std::optional<Answered>* out,
                                             platform::binding::ScriptArguments* args) {
                                            AnswerDisplayMediaRequest(*request, args, Into(out));
                                          },
                                          &request, &answered)));
    std::string error;
    Run("reply(" + value + ")", &error);
    // Overwritten by each call, so after a reply that raised nothing it is empty again.
    thrown = error;
    // CHECK, since the ASSERT macros need a function returning void. It also demands an answer
    // when the script threw.
    CHECK(answered);
    return *answered;
  }
  std::string thrown;
};

TEST_F(DisplayMediaReplyTest, SourcesBecomeDevicesWithWhatThePageLearnsOfThem) {
  WebPage* page = LoadedPage();
  SetGlobal("frame", Run("page." + std::string(kWebPageMainFrameProperty)));
  content::RenderFrameHost* host = page->web_contents()->GetPrimaryMainFrame();
  const int process = host->GetProcess()->GetID();
  const int routing = host->GetRoutingID();
  const auto both = Request(MediaStreamType::kDisplayAudioCapture, MediaStreamType::kDisplayVideoCapture);
  // An empty reply to an audio-only request is a success: one stream that holds neither device.
  const auto audio_only = Request(MediaStreamType::kDisplayAudioCapture, MediaStreamType::kNone);
  const struct {
    const char* what;
    MediaStreamRequest request;
    std::string reply;
    MediaStreamRequestResult result;
    std::optional<std::string> video_id;
    std::optional<std::string> audio_id;
    // surface and cursor of the video device
    int surface = 0;
    // The two windows differ only in the last part of the id: 'window:7:3' expects 2 and
    // 'window:7:0' expects 1. The id 'x', which fits no known form, is still accepted and expects
    // 0.
    int cursor = 0;
  } cases[] = {
      {"a screen", both, "{video: {id: 'screen:1:0', name: 'S'}}", MediaStreamRequestResult::kOk,
       "screen:1:0", std::nullopt, 0, 1},
      {"a window of the runtime's own", both, "{video: {id: 'window:7:3', name: 'W'}}",
       MediaStreamRequestResult::kOk, "window:7:3", std::nullopt, 1, 2},
      {"another window", both, "{video: {id: 'window:7:0', name: 'W'}}", MediaStreamRequestResult::kOk,
       "window:7:0", std::nullopt, 1, 1},
      {"an id of no known kind", both, "{video: {id: 'x', name: 'X'}}", MediaStreamRequestResult::kOk, "x",
       std::nullopt, 0, 0},
      {"a page and its audio, which it no longer hears", both, "{video: frame, audio: frame}",
       MediaStreamRequestResult::kOk, PageSourceDeviceId(process, routing, false),
       PageSourceDeviceId(process, routing, true), 2, 2},
      {"its audio, which it still hears", both, "{video: frame, audio: frame, enableLocalEcho: true}",
       MediaStreamRequestResult::kOk, PageSourceDeviceId(process, routing, false),
       PageSourceDeviceId(process, routing, false), 2, 2},
      {"audio only, nothing given", audio_only, "{}", MediaStreamRequestResult::kOk},
      {"a getter that throws", both, "{get video() { throw new Error('no'); }}",
       MediaStreamRequestResult::kCaptureFailure},
      {"id but no name", both, "{video: {id: 'screen:1:0'}}", MediaStreamRequestResult::kCaptureFailure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Answered answered = Reply(c.request, c.reply);
    EXPECT_EQ(answered.result, c.result);
    if (c.result != MediaStreamRequestResult::kOk) {
      EXPECT_TRUE(answered.devices.empty());
      // A bad reply has two effects, and both are required: the page gets kCaptureFailure, and the
      // script that called the function sees an exception.
      EXPECT_FALSE(thrown.empty());
      continue;
    }
    EXPECT_TRUE(thrown.empty()) << thrown;
    ASSERT_EQ(answered.devices.size(), 1u);
    const content::StreamDevices& stream = answered.devices[0];
    EXPECT_EQ(stream.video_device ? std::optional(stream.video_device->id) : std::nullopt, c.video_id);
    // For a page's audio the last argument of PageSourceDeviceId is true by default and false with
    // enableLocalEcho; the video id uses false in both rows.
    EXPECT_EQ(stream.audio_device ? std::optional(stream.audio_device->id) : std::nullopt, c.audio_id);
    if (stream.video_device) {
      ASSERT_TRUE(stream.video_device->display_media_info);
      // The rows expect 0 for the screen and for the unknown id, 1 for both windows and 2 for a
      // page.
      EXPECT_EQ(stream.video_device->display_media_info->display_surface, c.surface);
      EXPECT_EQ(stream.video_device->display_media_info->cursor, c.cursor);
      EXPECT_EQ(stream.video_device->display_media_info->initial_zoom_level, 100);
      EXPECT_TRUE(stream.video_device->display_media_info->logical_surface);
    }
  }
}

}  // namespace
}  // namespace brivanel
