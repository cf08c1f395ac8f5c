// The XML document of a toast: the application's own toast XML loaded
// unchanged, or a built-in template filled with title, body and icon,
// made persistent or silent on request. Every text enters the document as
// a text node, never as markup. Also what the toast code shares: the
// owner of one runtime string, the debug log and the step failure report.
// UI thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/win/toast.h"

namespace brivanel {

class DesktopNotification;

// Owns one runtime string: null for an empty text or when creation failed;
// callers treat null as failure with E_FAIL.
class HStringHolder {
 public:
  HStringHolder() = default;
  explicit HStringHolder(std::u16string_view text) { Reset(text); }
  ~HStringHolder();
  HStringHolder(const HStringHolder&) = delete;
  HStringHolder& operator=(const HStringHolder&) = delete;

  void Reset(std::u16string_view text);
  platform::win::HSTRING get() const { return string_; }
  explicit operator bool() const { return string_ != nullptr; }

 private:
  platform::win::HSTRING string_ = nullptr;
};

// Puts the application's user model id into `holder`; true when it then
// holds one (an empty id gives none).
bool MakeAppUserModelIdHString(HStringHolder* holder);

// One informational line when the debug variable is set (read each call).
void LogToastDebug(std::string_view text);
// Whether the debug variable is set.
bool ToastDebugEnabled();

// The failure text of a step: its prefix, the separator and the code in
// signed decimal.
std::string ToastStepFailureText(std::string_view prefix, platform::win::HRESULT error);
// Logs that text and reports it as the notification's failure (which
// destroys the notification); answers `error`.
platform::win::HRESULT ReportToastStepFailure(DesktopNotification* notification,
                                              std::string_view prefix,
                                              platform::win::HRESULT error);

// The application's toast XML as a document; reports nothing.
platform::win::HRESULT LoadCustomToastXml(std::u16string_view xml,
                                          std::shared_ptr<platform::win::XmlDocument>* document);

// A template filled with the notification's texts; a failing step is
// reported on `notification` (destroying it) and answered.
platform::win::HRESULT BuildToastXml(
    DesktopNotification* notification,
    platform::win::ToastNotificationManagerStatics* statics, const std::u16string& title,
    const std::u16string& body, const std::u16string& image_path,
    const std::u16string& timeout_type, bool silent,
    std::shared_ptr<platform::win::XmlDocument>* document);

// The document changes, each with the first failing HRESULT.
platform::win::HRESULT SetToastText(platform::win::XmlDocument* document,
                                    const std::u16string& text);
platform::win::HRESULT SetToastTexts(platform::win::XmlDocument* document,
                                     const std::u16string& first, const std::u16string& second);
platform::win::HRESULT SetToastPersistentLayout(platform::win::XmlDocument* document);
platform::win::HRESULT SetToastSilent(platform::win::XmlDocument* document);
platform::win::HRESULT SetToastImageSource(platform::win::XmlDocument* document,
                                           const std::u16string& path);
platform::win::HRESULT AppendXmlText(platform::win::XmlDocument* document,
                                     const platform::win::XmlNode& node,
                                     const std::u16string& text);

}  // namespace brivanel
