// Desktop notifications as toasts: the presenter the browser client makes
// on first use, and one toast notification per shown notification. A
// toast's events arrive on the platform's threads and are posted to the UI
// thread bound to a weak pointer, so events of a notification destroyed
// meanwhile do nothing. Everything else runs on the UI thread.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "browser/ui/notifications/desktop_notification.h"
#include "browser/ui/notifications/desktop_notification_presenter.h"
#include "platform/base/file_path.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/base/task_runner.h"
#include "platform/base/url.h"
#include "platform/win/toast.h"

namespace brivanel {

class ToastPresenter : public DesktopNotificationPresenter {
 public:
  // Null when the notifier cannot be initialised or the icon folder not
  // made; the browser client then tries again at its next request.
  static std::unique_ptr<ToastPresenter> Create();
  // The process's manager statics and notifier, made anew; false when
  // either cannot be had.
  static bool InitializeToastNotifier();
  static const std::shared_ptr<platform::win::ToastNotificationManagerStatics>& statics();
  static const std::shared_ptr<platform::win::ToastNotifier>& notifier();

  ~ToastPresenter() override;

  // The path of a PNG of `icon` in the icon folder; empty when there is
  // none (no bitmap, or it could not be encoded or written). A valid URL
  // names its file by digest, written once and reused; without one, each
  // icon gets a file of its own.
  std::u16string SaveIconToFile(const platform::ui::Bitmap& icon, const platform::base::Url& url);

  const platform::base::FilePath& icon_folder() const { return icon_folder_.GetPath(); }

  // Every icon write fails while set.
  static void SetIconWriteFailureForTesting(bool fail);

 protected:
  std::unique_ptr<DesktopNotification> CreateNotificationObject(
      DesktopNotificationDelegate* delegate) override;

 private:
  ToastPresenter();

  platform::base::ScopedTempDir icon_folder_;
};

class ToastEventSink;

class ToastNotification : public DesktopNotification {
 public:
  ToastNotification(ToastPresenter* presenter, DesktopNotificationDelegate* delegate);
  ~ToastNotification() override;

  void Show(const DesktopNotificationOptions& options) override;
  void Dismiss() override;
  void Remove() override;

  // Builds and shows the toast; a failing step has been reported (and this
  // notification destroyed) when it answers a failure.
  platform::win::HRESULT ShowToast(const DesktopNotificationOptions& options);

 private:
  platform::win::HRESULT AttachEventSink(const std::shared_ptr<platform::win::Toast>& toast);
  void DetachEventSink();
  ToastPresenter* toast_presenter() const;

  platform::win::EventRegistrationToken activated_token_;
  platform::win::EventRegistrationToken dismissed_token_;
  platform::win::EventRegistrationToken failed_token_;
  ToastEventSink* event_sink_ = nullptr;
  std::shared_ptr<platform::win::Toast> toast_;
};

// The toast's three handlers in one reference-counted object; it holds a
// weak pointer to its notification and the UI thread's runner, and only
// posts.
class ToastEventSink : public platform::win::ToastEventHandler {
 public:
  explicit ToastEventSink(platform::base::WeakPtr<DesktopNotification> notification);

  platform::win::ULONG AddRef() override;
  platform::win::ULONG Release() override;
  platform::win::HRESULT OnActivated(platform::win::Toast* sender) override;
  platform::win::HRESULT OnDismissed(platform::win::Toast* sender,
                                     platform::win::ToastDismissalReason reason) override;
  platform::win::HRESULT OnFailed(platform::win::Toast* sender,
                                  platform::win::HRESULT error) override;

  // Sinks alive in the process.
  static int live_count();

 private:
  ~ToastEventSink() override;

  std::atomic<platform::win::ULONG> references_{1};
  platform::base::WeakPtr<DesktopNotification> notification_;
  std::shared_ptr<platform::base::SingleThreadTaskRunner> ui_runner_;
};

}  // namespace brivanel
