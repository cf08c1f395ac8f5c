#include "browser/page/page_permission_helper.h"

#include <memory>
#include <utility>

#include "browser/page/media_access_answer.h"
#include "platform/base/task_runner.h"

namespace brivanel {
namespace {
const char kUserDataKey = 0;
}  // namespace

PagePermissionHelper* PagePermissionHelper::GetOrCreate(platform::content::WebContents* contents) {
  if (PagePermissionHelper* helper = FromWebContents(contents)) return helper;
  auto* helper = new PagePermissionHelper();
  contents->SetUserData(&kUserDataKey, std::unique_ptr<PagePermissionHelper>(helper));
  return helper;
}

PagePermissionHelper* PagePermissionHelper::FromWebContents(
    const platform::content::WebContents* contents) {
  if (!contents) return nullptr;
  return static_cast<PagePermissionHelper*>(contents->GetUserData(&kUserDataKey));
}

void PagePermissionHelper::Answer(Continuation continuation, bool allowed) {
  // The continuation is bound to what it needs (weakly): this helper may be
  // gone with its page when the task runs.
  platform::base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, platform::base::BindOnce(std::move(continuation), allowed));
}

void PagePermissionHelper::RequestFullscreenPermission(platform::content::RenderFrameHost*,
                                                       const platform::content::FullscreenOptions&,
                                                       Continuation continuation) {
  Answer(std::move(continuation), true);
}

void PagePermissionHelper::RequestPointerLock(bool, bool, Continuation continuation) {
  Answer(std::move(continuation), true);
}

void PagePermissionHelper::RequestKeyboardLock(bool, Continuation continuation) {
  Answer(std::move(continuation), true);
}

void PagePermissionHelper::RequestMediaAccess(const platform::content::MediaStreamRequest& request,
                                              platform::content::MediaResponseCallback callback) {
  // What the session answers without a request handler: granted.
  platform::base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, platform::base::BindOnce(&AnswerMediaAccessRequest, request, std::move(callback),
                                          true));
}

bool PagePermissionHelper::CheckMediaAccessPermission(const std::string&,
                                                      platform::content::MediaStreamType) const {
  return false;
}

}  // namespace brivanel
