// The page permission helper's capture answers: the kind and details it
// asks with, and the devices and result each granted or refused request
// gets.
#include "browser/page/page_permission_helper.h"
#include "browser/page/media_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "browser/page/permission_manager.h"
#include "browser/page/permission_names.h"
#include "browser/session_context.h"
#include "common/app_paths.h"
#include "platform/base/command_line.h"
#include "platform/base/path_service.h"
#include "platform/base/run_loop.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/base/test_task_runner.h"
#include "platform/content/web_contents.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace content = platform::content;
using content::MediaStreamRequestResult;
using content::MediaStreamType;
using Kind = content::PermissionType;
using Status = content::PermissionStatus;

// Sends capture requests for a page through PagePermissionHelper and records what comes back.
// Answer turns the one-shot media callback into plain fields, while the fixture sets up a session,
// a page and its helper, and Decide installs a handler that grants or refuses and notes what it
// was asked. Request answers arrive through the task loop, so a test has to run the loop until
// idle before it reads an Answer. Permission checks return their result directly.
struct Answer {
  bool answered = false;
  std::optional<content::MediaStreamDevice> audio, video;
  size_t sets = 0;
  MediaStreamRequestResult result = MediaStreamRequestResult::kOk;
  // Binds a bare pointer to this Answer, so the object must stay in place and outlive the
  // callback.
  content::MediaResponseCallback Callback() {
    return base::BindOnce(
        [](Answer* self, const content::StreamDevicesSet& set, MediaStreamRequestResult result,
           std::unique_ptr<content::MediaStreamUI>) {
          self->answered = true;
          self->sets = set.size();
          // A refusal comes with no device sets, so the first one is read only if it exists. Later
          // sets show up in the count alone.
          if (!set.empty()) {
            self->audio = set[0].audio_device;
            self->video = set[0].video_device;
          }
          self->result = result;
        },
        this);
  }
};

class PagePermissionHelperTest : public ::testing::Test {
 protected:
  PagePermissionHelperTest() {
    // The command line is set up once per process, while the fixture is built anew for each test.
    if (!base::CommandLine::InitializedForCurrentProcess()) {
      const char* argv[] = {"browser_unittests"};
      base::CommandLine::Init(1, argv);
    }
    // CHECK, because gtest's ASSERT macros can't be used in a constructor.
    CHECK(user_data_.CreateUniqueTempDir());
    // Set before the session is created, so that a data path it looks up already leads to the
    // temporary folder.
    base::PathService::Override(DIR_SESSION_DATA, user_data_.GetPath());
    context_ = SessionContext::FromPartition("helper", /*in_memory=*/true);
    page_ = content::WebContents::Create(content::WebContents::CreateParams(context_));
    helper_ = PagePermissionHelper::GetOrCreate(page_.get());
  }
  ~PagePermissionHelperTest() override {
    // The page was created on the session's context, so it goes first. The path override is taken
    // back last, and the temporary folder, being a member, is still there at that point.
    page_.reset();
    SessionContext::DestroyAll();
    base::PathService::RemoveOverrideForTests(DIR_SESSION_DATA);
  }

  // The application answers every request with `granted` and records it.
  void Decide(bool granted) {
    context_->GetPermissionManager()->InstallRequestHandler(base::BindRepeating(
        [](PagePermissionHelperTest* self, bool granted, content::WebContents*, Kind kind,
           PermissionManager::StatusCallback answer, const base::Value& details) {
          self->kinds_.push_back(kind);
          // The details arrive by reference; the clone lets a test read them after the handler has
          // returned.
          self->details_.push_back(details.Clone());
          std::move(answer).Run(granted ? Status::kGranted : Status::kDenied);
        },
        this, granted));
  }

  // Declared first, so it is built before the session and page and destroyed after the other
  // members.
  base::TestThreadEnvironment env_;
  base::ScopedTempDir user_data_;
  SessionContext* context_ = nullptr;
  std::unique_ptr<content::WebContents> page_;
  PagePermissionHelper* helper_ = nullptr;
  std::vector<Kind> kinds_;
  std::vector<base::Value> details_;
};

TEST_F(PagePermissionHelperTest, OlderDesktopCaptureGrantedGivesSystemAudioAndTheWholeScreen) {
  // No handler is installed in this test, and the request is granted all the same.
  content::MediaStreamRequest request;
  request.audio_type = MediaStreamType::kGumDesktopAudioCapture;
  request.video_type = MediaStreamType::kGumDesktopVideoCapture;
  request.security_origin = "https://cap.test";
  Answer answer;
  helper_->RequestMediaAccess(request, answer.Callback());
  // The answer comes in a task of its own.
  EXPECT_FALSE(answer.answered);
  base::RunLoop().RunUntilIdle();
  ASSERT_TRUE(answer.answered);
  EXPECT_EQ(answer.result, MediaStreamRequestResult::kOk);
  // Both devices must be there before the checks below look into them.
  ASSERT_TRUE(answer.audio && answer.video);
  EXPECT_EQ(answer.audio->id, kLoopbackInputDeviceId);
  EXPECT_EQ(answer.audio->name, kLoopbackDeviceName);
  EXPECT_EQ(answer.video->id, "screen:-1:0");
  EXPECT_EQ(answer.video->name, kDesktopVideoDeviceName);
}

TEST_F(PagePermissionHelperTest, AVideoOnlyRequestAsksTheCaptureKindWithTheVideoTypeAndRefusedIsResultOne) {
  Decide(false);
  content::MediaStreamRequest request;
  request.video_type = MediaStreamType::kDeviceVideoCapture;
  request.security_origin = "https://cap.test";
  Answer answer;
  helper_->RequestMediaAccess(request, answer.Callback());
  base::RunLoop().RunUntilIdle();
  // A request for video alone is still asked under kAudioCapture. A handler has to read the media
  // types in the details to know what is wanted; here they hold one entry, video.
  ASSERT_EQ(kinds_, std::vector<Kind>{Kind::kAudioCapture});
  const base::Value::Dict& details = details_[0].GetDict();
  const base::Value::List* types = details.FindList(kPermissionMediaTypesKey);
  ASSERT_TRUE(types);
  ASSERT_EQ(types->size(), 1u);
  EXPECT_EQ((*types)[0].GetString(), kMediaTypeVideoName);
  EXPECT_EQ(*details.FindString(kPermissionSecurityOriginKey), "https://cap.test");
  ASSERT_TRUE(answer.answered);
  EXPECT_EQ(answer.result, MediaStreamRequestResult::kPermissionDenied);
  EXPECT_EQ(answer.sets, 0u);
}

TEST_F(PagePermissionHelperTest, UnsupportedAndFramelessDisplayRequests) {
  Decide(true);
  Answer unsupported;
  // The request names neither an audio nor a video type. It is turned down as unsupported even
  // though the handler would grant it.
  helper_->RequestMediaAccess(content::MediaStreamRequest(), unsupported.Callback());
  base::RunLoop().RunUntilIdle();
  ASSERT_TRUE(unsupported.answered);
  EXPECT_EQ(unsupported.result, MediaStreamRequestResult::kNotSupported);
  // A display capture whose frame is gone gets no answer from here.
  content::MediaStreamRequest display;
  display.video_type = MediaStreamType::kDisplayVideoCapture;
  // These ids belong to no frame the test has made, so the lookup of the requesting frame comes up
  // empty.
  display.render_process_id = 999;
  display.render_frame_id = 999;
  Answer gone;
  helper_->RequestMediaAccess(display, gone.Callback());
  base::RunLoop().RunUntilIdle();
  EXPECT_FALSE(gone.answered);
}

TEST_F(PagePermissionHelperTest, MediaChecksAskVideoOrAudioByType) {
  std::vector<std::pair<Kind, std::string>> seen;
  context_->GetPermissionManager()->InstallCheckHandler(base::BindRepeating(
      [](std::vector<std::pair<Kind, std::string>>* seen, content::WebContents*, Kind kind,
         const base::Url&, const base::Value& details) {
        // A check carries one media type as a string, under a different key from the list that a
        // request carries.
        seen->emplace_back(kind, *details.GetDict().FindString(kPermissionMediaTypeKey));
        // Allows video and refuses audio, so the two results below show that the handler's own
        // answer is passed on.
        return kind == Kind::kVideoCapture;
      },
      &seen));
  EXPECT_TRUE(helper_->CheckMediaAccessPermission("https://cap.test", MediaStreamType::kDeviceVideoCapture));
  EXPECT_FALSE(helper_->CheckMediaAccessPermission("https://cap.test", MediaStreamType::kDeviceAudioCapture));
  EXPECT_EQ(seen, (std::vector<std::pair<Kind, std::string>>{
                      {Kind::kVideoCapture, std::string(kMediaTypeVideoName)},
                      {Kind::kAudioCapture, std::string(kMediaTypeAudioName)}}));
}

}  // namespace
}  // namespace brivanel
