/*
 * Shows desktop notifications as Windows toasts. The manager statics and the notifier belong to
 * the whole process: Create has them made through InitializeToastNotifier, and ShowToast fails
 * without both. Show passes its options to ShowToast, which gets the toast XML (the caller's own,
 * or one built around an icon file), makes the toast, sets its group and tag, attaches a
 * ToastEventSink and then shows it. Events return through that sink to the UI thread, where the
 * notification reports them if it still exists. A reported failure destroys the notification, so
 * nothing may touch its members afterwards.
 */
#include "browser/win/toast_presenter.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>


#include <cerrno>
#include <cstdio>

#include "browser/ui/notifications/desktop_notification_delegate.h"
#include "browser/win/toast_names.h"
#include "browser/win/toast_xml.h"
#include "common/application_identity.h"
#include "platform/base/md5.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/ui/image_file.h"

namespace brivanel {

namespace win = platform::win;
using win::FAILED;
using win::HRESULT;
using win::SUCCEEDED;

namespace {

// Made on first use and returned by mutable reference, so that InitializeToastNotifier can reset
// the pointer and have it filled in place.
std::shared_ptr<win::ToastNotificationManagerStatics>& Statics() {
  static std::shared_ptr<win::ToastNotificationManagerStatics> statics;
  return statics;
}
std::shared_ptr<win::ToastNotifier>& Notifier() {
  static std::shared_ptr<win::ToastNotifier> notifier;
  return notifier;
}

// Read in WriteAll, after the file has been created, so a simulated failure also runs the close
// and unlink path of SaveIconToFile.
bool g_fail_icon_writes = false;

// The 32 lower-case hexadecimal digits of the URL text's MD5: equal URLs
// name one file.
std::string DigestName(const std::string& text) { return platform::base::MD5HexDigest(text); }

// Writes all of `bytes` to the open file; false on any short write.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  if (g_fail_icon_writes) return false;
  size_t written = 0;
  while (written < bytes.size()) {
    // A write may take fewer bytes than asked. With 10000 bytes and a first result of 4096, the
    // next call starts at offset 4096 with 5904 left.
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as failure too, as a write that makes no progress would otherwise loop forever.
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// ---- ToastPresenter ------------------------------------------------------------------

ToastPresenter::ToastPresenter() = default;

// The folder goes with its files first; then the base destroys the
// notifications still owned.
ToastPresenter::~ToastPresenter() { (void)icon_folder_.Delete(); }

const std::shared_ptr<win::ToastNotificationManagerStatics>& ToastPresenter::statics() {
  return Statics();
}
const std::shared_ptr<win::ToastNotifier>& ToastPresenter::notifier() { return Notifier(); }

bool ToastPresenter::InitializeToastNotifier() {
  win::RoInitialize(win::RO_INIT_MULTITHREADED);
  HStringHolder class_name(win::kRuntimeClassToastNotificationManager);
  if (!class_name) return false;
  // Dropped before the call, so a failure leaves null statics rather than old ones. The notifier
  // is untouched at this point, which is why ShowToast tests both pointers.
  Statics().reset();
  if (FAILED(win::GetToastNotificationManagerStatics(class_name.get(), &Statics()))) return false;
  if (IsRunningAsPackagedApp()) {
    // The old notifier must go first: success is judged below by the pointer alone, and a leftover
    // one would pass for a new one.
    Notifier().reset();
    Statics()->CreateToastNotifier(&Notifier());
  } else {
    // Without a package the app id has to be given explicitly; Remove uses the same id to find
    // toasts in the history.
    HStringHolder app_id;
    if (!MakeAppUserModelIdHString(&app_id)) return false;
    Notifier().reset();
    Statics()->CreateToastNotifierWithId(app_id.get(), &Notifier());
  }
  return Notifier() != nullptr;
}

// The notifier comes first, so no folder is made when toasts cannot be had. If the folder fails,
// the presenter is destroyed but the process's statics and notifier stay set.
std::unique_ptr<ToastPresenter> ToastPresenter::Create() {
  if (!InitializeToastNotifier()) return nullptr;
  std::unique_ptr<ToastPresenter> presenter(new ToastPresenter());
  if (!presenter->icon_folder_.CreateUniqueTempDir()) return nullptr;
  LogToastDebug(kToastDebugOnLog);
  return presenter;
}

std::unique_ptr<DesktopNotification> ToastPresenter::CreateNotificationObject(
    DesktopNotificationDelegate* delegate) {
  return std::make_unique<ToastNotification>(this, delegate);
}

void ToastPresenter::SetIconWriteFailureForTesting(bool fail) { g_fail_icon_writes = fail; }

std::u16string ToastPresenter::SaveIconToFile(const platform::ui::Bitmap& icon,
                                              const platform::base::Url& url) {
  // Only a PNG written here becomes an image source: a URL never goes to
  // the platform to be fetched.
  if (icon.empty()) return std::u16string();
  const std::vector<uint8_t> png = platform::ui::EncodePng(icon);
  if (png.empty()) return std::u16string();
  const platform::base::FilePath& folder = icon_folder_.GetPath();

  int fd = -1;
  std::string path;
  if (url.is_valid()) {
    // The same URL's icon is written once and then reused.
    path = folder.Append(DigestName(url.spec()) + ".png").value();
    if (::access(path.c_str(), F_OK) == 0) return platform::base::UTF8ToUTF16(path);
    // O_EXCL makes creation fail if the name has appeared since the check above, so an existing
    // icon is never overwritten. Mode 0600 limits the file to the current user.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Another writer made it between the two calls: it is that icon.
    if (fd < 0 && errno == EEXIST) return platform::base::UTF8ToUTF16(path);
  } else {
    // Each icon without a URL gets a file of its own, made exclusively, so
    // two in one clock tick never share a name.
    std::string name = folder.Append("icon-XXXXXX.png").value();
    // The 4 is the length of ".png", which tells mkstemps that the six X's stand just before that
    // suffix. It rewrites them inside name, so path is copied only afterwards.
    fd = ::mkstemps(name.data(), 4);
    path = name;
  }
  if (fd < 0) return std::u16string();
  const bool written = WriteAll(fd, png);
  // Closes whether or not the write succeeded, and counts a failed close as a failed write, since
  // a delayed write error can first show up here.
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    // A partial file must not serve a later show of the same URL.
    ::unlink(path.c_str());
    return std::u16string();
  }
  return platform::base::UTF8ToUTF16(path);
}

// ---- ToastNotification ---------------------------------------------------------------

ToastNotification::ToastNotification(ToastPresenter* presenter,
                                     DesktopNotificationDelegate* delegate)
    : DesktopNotification(presenter, delegate) {}

ToastNotification::~ToastNotification() { DetachEventSink(); }

// The constructor accepts nothing but a ToastPresenter, which makes the downcast valid. The result
// can be null, and ShowToast checks for that.
ToastPresenter* ToastNotification::toast_presenter() const {
  return static_cast<ToastPresenter*>(presenter());
}

// Each handler is removed only if the one before it was, but the toast and this object's sink
// reference are dropped in any case. Both pointers end up null, so a second call does nothing.
void ToastNotification::DetachEventSink() {
  if (toast_) {
    if (SUCCEEDED(toast_->remove_Activated(activated_token_)) &&
        SUCCEEDED(toast_->remove_Dismissed(dismissed_token_)))
      toast_->remove_Failed(failed_token_);
    toast_.reset();
  }
  if (event_sink_) {
    event_sink_->Release();
    event_sink_ = nullptr;
  }
}

void ToastNotification::Show(const DesktopNotificationOptions& options) {
  // Taken before ShowToast, because afterwards this object may be gone and only the local weak
  // pointer can tell.
  auto self = GetWeakPtr();
  // A failing step has reported and destroyed this notification.
  if (FAILED(ShowToast(options)) || !self) return;
  LogToastDebug(kToastShownLog);
  if (delegate()) delegate()->OnShown();
}

HRESULT ToastNotification::ShowToast(const DesktopNotificationOptions& options) {
  // Every report below destroys this notification: each returns at once.
  // The process's notifier goes only with a failed re-initialisation.
  if (!ToastPresenter::statics() || !ToastPresenter::notifier())
    return ReportToastStepFailure(this, kToastShowFailure, win::E_FAIL);
  std::shared_ptr<win::XmlDocument> document;
  HRESULT hr;
  // Custom XML replaces the built layout entirely: title, body, icon, timeout type and silent flag
  // are not read on this path.
  if (!options.toast_xml.empty()) {
    hr = LoadCustomToastXml(options.toast_xml, &document);
    if (FAILED(hr)) return ReportToastStepFailure(this, kToastLoadXmlFailure, hr);
  } else {
    ToastPresenter* presenter = toast_presenter();
    const std::u16string path =
        presenter ? presenter->SaveIconToFile(options.icon, options.icon_url) : std::u16string();
    hr = BuildToastXml(this, ToastPresenter::statics().get(), options.title, options.body, path,
                       options.timeout_type, options.silent, &document);
    // The builder was given this notification and has already reported its failure. A second
    // report here would use a destroyed object.
    if (FAILED(hr)) return hr;
  }

  HStringHolder class_name(win::kRuntimeClassToastNotification);
  if (!class_name) {
    ReportFailure(std::string(kToastClassNameFailure));
    return win::E_FAIL;
  }
  std::shared_ptr<win::ToastNotificationFactory> factory;
  hr = win::GetToastNotificationFactory(class_name.get(), &factory);
  if (FAILED(hr)) return ReportToastStepFailure(this, kToastFactoryFailure, hr);

  // A toast made before (and its handlers) goes first.
  DetachEventSink();
  hr = factory->CreateToastNotification(document, &toast_);
  if (FAILED(hr)) return ReportToastStepFailure(this, kToastCreateFailure, hr);

  // Group and tag are set before Show, so that the toast enters the history under the values
  // Remove looks for.
  win::Toast* group_and_tag = nullptr;
  hr = toast_->QueryGroupAndTag(&group_and_tag);
  if (FAILED(hr)) return ReportToastStepFailure(this, kToastGroupTagFailure, hr);
  HStringHolder group(kToastGroup);
  hr = group_and_tag->put_Group(group.get());
  if (FAILED(hr)) return ReportToastStepFailure(this, kToastSetGroupFailure, hr);
  HStringHolder tag(platform::base::UTF8ToUTF16(notification_id()));
  hr = group_and_tag->put_Tag(tag.get());
  if (FAILED(hr)) return ReportToastStepFailure(this, kToastSetTagFailure, hr);

  // Handlers are attached before showing, so an event that follows at once already has a receiver.
  hr = AttachEventSink(toast_);
  if (FAILED(hr)) return ReportToastStepFailure(this, kToastAttachFailure, hr);

  hr = ToastPresenter::notifier()->Show(toast_);
  if (FAILED(hr)) return ReportToastStepFailure(this, kToastShowFailure, hr);
  return win::S_OK;
}

HRESULT ToastNotification::AttachEventSink(const std::shared_ptr<win::Toast>& toast) {
  if (event_sink_) event_sink_->Release();
  // A new sink starts with one reference, which event_sink_ owns and DetachEventSink gives back
  // through Release.
  event_sink_ = new ToastEventSink(GetWeakPtr());
  // The first failure skips the remaining registrations. ShowToast then reports it, and the
  // destructor detaches what was attached.
  HRESULT hr = toast->add_Activated(event_sink_, &activated_token_);
  if (SUCCEEDED(hr)) hr = toast->add_Dismissed(event_sink_, &dismissed_token_);
  if (SUCCEEDED(hr)) hr = toast->add_Failed(event_sink_, &failed_token_);
  return hr;
}

// Keeps the toast and its sink, so a dismissal event can still come through. Before a toast has
// been made this only logs.
void ToastNotification::Dismiss() {
  LogToastDebug(kToastHideLog);
  if (toast_ && ToastPresenter::notifier()) ToastPresenter::notifier()->Hide(toast_);
}

// Needs no toast_: the entry is found by tag, group and app id, which must match what ShowToast
// and the notifier used. Failures end quietly, without a report.
void ToastNotification::Remove() {
  LogToastDebug(kToastRemoveLog);
  const auto& statics = ToastPresenter::statics();
  if (!statics) return;
  std::shared_ptr<win::ToastNotificationHistory> history;
  if (FAILED(statics->GetHistory(&history)) || !history) return;
  HStringHolder app_id;
  if (!MakeAppUserModelIdHString(&app_id)) return;
  HStringHolder tag(platform::base::UTF8ToUTF16(notification_id()));
  HStringHolder group(kToastGroup);
  history->RemoveGroupedTagWithId(tag.get(), group.get(), app_id.get());
}

// ---- ToastEventSink ------------------------------------------------------------------

namespace {
// Atomic because a sink's last reference may be released on a platform thread.
std::atomic<int> g_live_sinks{0};
}  // namespace

// The runner is that of the constructing thread, so a sink has to be made on the UI thread for its
// events to arrive there.
ToastEventSink::ToastEventSink(platform::base::WeakPtr<DesktopNotification> notification)
    : notification_(std::move(notification)),
      ui_runner_(platform::base::SingleThreadTaskRunner::GetCurrentDefault()) {
  ++g_live_sinks;
}

ToastEventSink::~ToastEventSink() { --g_live_sinks; }

int ToastEventSink::live_count() { return g_live_sinks.load(); }

win::ULONG ToastEventSink::AddRef() { return ++references_; }

win::ULONG ToastEventSink::Release() {
  // The count is kept in a local because references_ is gone after the delete. The atomic
  // decrement lets exactly one caller see zero.
  const win::ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

// The three handlers run on the platform's thread: they only post to the
// UI thread, bound to the weak pointer, and log.

win::HRESULT ToastEventSink::OnActivated(win::Toast*) {
  if (!ui_runner_) return win::S_OK;
  ui_runner_->PostTask(platform::base::BindOnce(
      [](platform::base::WeakPtr<DesktopNotification> notification) {
        // The weak pointer is tested inside the task, on the UI thread, since the notification can
        // be destroyed between posting and running.
        if (notification) notification->ReportClick();
      },
      notification_));
  LogToastDebug(kToastActivatedLog);
  return win::S_OK;
}

// Every reason (the user, the application, a time-out) closes alike.
win::HRESULT ToastEventSink::OnDismissed(win::Toast*, win::ToastDismissalReason) {
  if (!ui_runner_) return win::S_OK;
  ui_runner_->PostTask(platform::base::BindOnce(
      [](platform::base::WeakPtr<DesktopNotification> notification) {
        if (notification) notification->ReportClosed(false);
      },
      notification_));
  LogToastDebug(kToastDismissedLog);
  return win::S_OK;
}

win::HRESULT ToastEventSink::OnFailed(win::Toast*, win::HRESULT error) {
  if (!ui_runner_) return win::S_OK;
  std::string message(kToastPlatformFailure);
  // The cast gives the signed form: E_FAIL, 0x80004005, ends the message as -2147467259. The
  // prefix already ends in a colon and a space, so no separator is added.
  message += std::to_string(static_cast<int32_t>(error));
  ui_runner_->PostTask(platform::base::BindOnce(
      [](platform::base::WeakPtr<DesktopNotification> notification, std::string message) {
        if (notification) notification->ReportFailure(message);
      },
      notification_, message));
  LogToastDebug(message);
  return win::S_OK;
}

}  // namespace brivanel
