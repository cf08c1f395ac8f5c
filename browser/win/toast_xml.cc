/*
 * Builds the XML document that describes one Windows toast and reports the step at which building
 * stopped. BuildToastXml gets a built-in template from the system, fills its text elements, then
 * adds the persistent layout, the silent mark and the image as asked, handing the document out
 * once each step has succeeded. The Set functions share the small DOM helpers in the unnamed
 * namespace, which return the first failing HRESULT and report nothing themselves. Reporting
 * destroys the notification, so a step is reported once and the build returns at once.
 * LoadCustomToastXml is the separate path for ready-made XML.
 */
#include "browser/win/toast_xml.h"

#include <cstdlib>

#include "browser/ui/notifications/desktop_notification.h"
#include "browser/win/toast_names.h"
#include "common/application_identity.h"
#include "platform/base/logging.h"

namespace brivanel {

namespace win = platform::win;
using win::FAILED;
using win::HRESULT;
using win::SUCCEEDED;

HStringHolder::~HStringHolder() {
  if (string_) win::WindowsDeleteString(string_);
}

void HStringHolder::Reset(std::u16string_view text) {
  if (string_) win::WindowsDeleteString(string_);
  // Cleared before the new string is made, so the holder never keeps a deleted handle when the
  // text is empty or creation yields nothing. Callers learn of failure by testing the holder, as
  // Reset returns no code.
  string_ = nullptr;
  // Up to the first null character, as a null-terminated text is read.
  const size_t end = text.find(u'\0');
  // A text of A, null, B therefore becomes just A, and a text that begins with a null character
  // counts as empty.
  if (end != std::u16string_view::npos) text = text.substr(0, end);
  // Script strings never come near 32 bits of length; one that did would
  // be cut silently, so the process ends instead.
  CHECK(text.size() <= UINT32_MAX);
  win::WindowsCreateString(text.data(), static_cast<uint32_t>(text.size()), &string_);
}

bool MakeAppUserModelIdHString(HStringHolder* holder) {
  holder->Reset(GetAppUserModelId());
  return static_cast<bool>(*holder);
}

// Presence alone counts: a variable set to 0 also turns the debug lines on. The name is copied
// into a string because getenv needs a null-terminated one.
bool ToastDebugEnabled() { return std::getenv(std::string(kToastDebugVariable).c_str()) != nullptr; }

void LogToastDebug(std::string_view text) {
  if (ToastDebugEnabled() && platform::base::GetMinLogLevel() <= platform::base::LOG_INFO)
    LOG(INFO) << text;
}

std::string ToastStepFailureText(std::string_view prefix, HRESULT error) {
  std::string text(prefix);
  text += kToastFailureSeparator;
  // The cast makes the code print as signed: E_FAIL, 0x80004005, comes out as -2147467259.
  text += std::to_string(static_cast<int32_t>(error));
  return text;
}

HRESULT ReportToastStepFailure(DesktopNotification* notification, std::string_view prefix,
                               HRESULT error) {
  // The text is built while the notification still exists, and nothing here touches the
  // notification after ReportFailure. Callers must do the same and return the answered error
  // straight away.
  const std::string text = ToastStepFailureText(prefix, error);
  LogToastDebug(text);
  notification->ReportFailure(text);
  return error;
}

HRESULT LoadCustomToastXml(std::u16string_view xml, std::shared_ptr<win::XmlDocument>* document) {
  HStringHolder class_name(win::kRuntimeClassXmlDocument);
  // Loaded into a local first, so the caller's document stays as it was when activation or parsing
  // fails.
  std::shared_ptr<win::XmlDocument> made;
  HRESULT hr = win::XmlDocument::ActivateInstance(class_name.get(), &made);
  if (FAILED(hr)) return hr;
  HStringHolder text(xml);
  hr = made->LoadXml(text.get());
  if (FAILED(hr)) return hr;
  *document = std::move(made);
  return win::S_OK;
}

namespace {

// The `index`th element of that name; E_FAIL when there is none.
HRESULT ElementAt(win::XmlDocument* document, std::u16string_view name, uint32_t index,
                  win::XmlNode* element) {
  HStringHolder tag(name);
  if (!tag) return win::E_FAIL;
  win::XmlNodeList list;
  HRESULT hr = document->GetElementsByTagName(tag.get(), &list);
  if (FAILED(hr)) return hr;
  uint32_t length = 0;
  hr = list.GetLength(&length);
  if (FAILED(hr)) return hr;
  // Checked here so that a template with too few elements gives a plain E_FAIL: asking for index 1
  // where the length is 1 stops at this line.
  if (index >= length) return win::E_FAIL;
  hr = list.Item(index, element);
  if (FAILED(hr)) return hr;
  // A call can succeed and still leave the node null; turning that into E_FAIL lets callers use
  // the element after checking the HRESULT alone.
  return *element ? win::S_OK : win::E_FAIL;
}

// Creates the attribute, gives it `value` as a text node and sets it on
// the element.
HRESULT SetAttribute(win::XmlDocument* document, const win::XmlNode& element,
                     std::u16string_view name, std::u16string_view value) {
  HStringHolder attribute_name(name);
  if (!attribute_name) return win::E_FAIL;
  win::XmlNode attribute;
  HRESULT hr = document->CreateAttribute(attribute_name.get(), &attribute);
  if (FAILED(hr)) return hr;
  // In the DOM an attribute's value is held as a child text node, so the same helper that fills
  // elements fills attributes. It refuses an empty text, which means an attribute with an empty
  // value cannot be set this way.
  hr = AppendXmlText(document, attribute, std::u16string(value));
  if (FAILED(hr)) return hr;
  win::XmlNamedNodeMap attributes;
  hr = element.GetAttributes(&attributes);
  if (FAILED(hr)) return hr;
  win::XmlNode previous;
  // An attribute of the same name is replaced; the one it displaced comes back in `previous` and
  // is dropped.
  return attributes.SetNamedItem(attribute, &previous);
}

HRESULT AppendElement(win::XmlDocument* document, const win::XmlNode& parent,
                      std::u16string_view name, win::XmlNode* appended) {
  HStringHolder element_name(name);
  if (!element_name) return win::E_FAIL;
  win::XmlNode element;
  HRESULT hr = document->CreateElement(element_name.get(), &element);
  if (FAILED(hr)) return hr;
  // `appended` receives the node as it now sits in the tree, and callers hang further children and
  // attributes on that one.
  return parent.AppendChild(element, appended);
}

}  // namespace

HRESULT AppendXmlText(win::XmlDocument* document, const win::XmlNode& node,
                      const std::u16string& text) {
  HStringHolder string(text);
  // An empty text has a null runtime string and so ends here with E_FAIL. This is why
  // BuildToastXml picks a placeholder when it has neither title nor body.
  if (!string) return win::E_FAIL;
  win::XmlNode text_node;
  HRESULT hr = document->CreateTextNode(string.get(), &text_node);
  if (FAILED(hr)) return hr;
  win::XmlNode appended;
  return node.AppendChild(text_node, &appended);
}

HRESULT SetToastText(win::XmlDocument* document, const std::u16string& text) {
  win::XmlNode element;
  HRESULT hr = ElementAt(document, u"text", 0, &element);
  if (FAILED(hr)) return hr;
  return AppendXmlText(document, element, text);
}

// The two lines are the text elements 0 and 1, in document order. If the second is missing, the
// first has already been filled, so a document that failed here is half changed and should be
// discarded, as BuildToastXml does.
HRESULT SetToastTexts(win::XmlDocument* document, const std::u16string& first,
                      const std::u16string& second) {
  win::XmlNode element;
  HRESULT hr = ElementAt(document, u"text", 0, &element);
  if (FAILED(hr)) return hr;
  hr = AppendXmlText(document, element, first);
  if (FAILED(hr)) return hr;
  hr = ElementAt(document, u"text", 1, &element);
  if (FAILED(hr)) return hr;
  return AppendXmlText(document, element, second);
}

HRESULT SetToastImageSource(win::XmlDocument* document, const std::u16string& path) {
  win::XmlNode image;
  HRESULT hr = ElementAt(document, u"image", 0, &image);
  if (FAILED(hr)) return hr;
  win::XmlNamedNodeMap attributes;
  hr = image.GetAttributes(&attributes);
  if (FAILED(hr)) return hr;
  HStringHolder src(u"src");
  win::XmlNode source;
  hr = attributes.GetNamedItem(src.get(), &source);
  if (FAILED(hr)) return hr;
  // The path goes into the src attribute that the image element already carries; none is created,
  // so an image without one is a failure.
  if (!source) return win::E_FAIL;
  return AppendXmlText(document, source, path);
}

HRESULT SetToastSilent(win::XmlDocument* document) {
  win::XmlNode root;
  HRESULT hr = ElementAt(document, u"toast", 0, &root);
  if (FAILED(hr)) return hr;
  win::XmlNode audio;
  // The sound is switched off by an audio child of the root element whose silent attribute is
  // true.
  hr = AppendElement(document, root, u"audio", &audio);
  if (FAILED(hr)) return hr;
  return SetAttribute(document, audio, u"silent", u"true");
}

HRESULT SetToastPersistentLayout(win::XmlDocument* document) {
  win::XmlNode root;
  HRESULT hr = ElementAt(document, u"toast", 0, &root);
  if (FAILED(hr)) return hr;
  // Windows keeps a reminder toast on screen until the user acts, but honours that scenario only
  // if the toast has a button. The actions element added below supplies one.
  hr = SetAttribute(document, root, u"scenario", u"reminder");
  if (FAILED(hr)) return hr;
  win::XmlNode actions;
  hr = AppendElement(document, root, u"actions", &actions);
  if (FAILED(hr)) return hr;
  win::XmlNode action;
  hr = AppendElement(document, actions, u"action", &action);
  if (FAILED(hr)) return hr;
  // With system activation Windows itself handles the dismiss argument, so pressing the button
  // does not have to start the application.
  hr = SetAttribute(document, action, u"activationType", u"system");
  if (FAILED(hr)) return hr;
  hr = SetAttribute(document, action, u"arguments", u"dismiss");
  if (FAILED(hr)) return hr;
  return SetAttribute(document, action, u"content", win::LoadDismissLabel());
}

HRESULT BuildToastXml(DesktopNotification* notification,
                      win::ToastNotificationManagerStatics* statics, const std::u16string& title,
                      const std::u16string& body, const std::u16string& image_path,
                      const std::u16string& timeout_type, bool silent,
                      std::shared_ptr<win::XmlDocument>* document) {
  std::shared_ptr<win::XmlDocument> made;
  HRESULT hr;
  // An empty path means no image; the flag picks the template here and decides at the end whether
  // a source is set, so the two always agree.
  const bool image = !image_path.empty();
  // Two lines need both texts, since an empty one could not be appended. Title Hi with an empty
  // body and an icon takes the else branch, gets kToastImageAndText01 and shows Hi alone.
  if (!title.empty() && !body.empty()) {
    hr = statics->GetTemplateContent(image ? win::ToastTemplateType::kToastImageAndText02
                                           : win::ToastTemplateType::kToastText02,
                                     &made);
    if (FAILED(hr)) return ReportToastStepFailure(notification, kToastTwoLineTemplateFailure, hr);
    hr = SetToastTexts(made.get(), title, body);
    if (FAILED(hr)) return ReportToastStepFailure(notification, kToastTwoTextsFailure, hr);
  } else {
    hr = statics->GetTemplateContent(image ? win::ToastTemplateType::kToastImageAndText01
                                           : win::ToastTemplateType::kToastText01,
                                     &made);
    if (FAILED(hr)) return ReportToastStepFailure(notification, kToastOneLineTemplateFailure, hr);
    // The last alternative is a temporary, so the whole conditional yields a temporary string, and
    // binding it to the reference keeps it alive to the end of this block.
    const std::u16string& text = !title.empty()  ? title
                                 : !body.empty() ? body
                                                 : std::u16string(kToastEmptyPlaceholder);
    hr = SetToastText(made.get(), text);
    if (FAILED(hr)) return ReportToastStepFailure(notification, kToastOneTextFailure, hr);
  }
  if (timeout_type == kToastTimeoutNever) {
    hr = SetToastPersistentLayout(made.get());
    if (FAILED(hr)) return ReportToastStepFailure(notification, kToastPersistentFailure, hr);
  }
  if (silent) {
    hr = SetToastSilent(made.get());
    if (FAILED(hr)) return ReportToastStepFailure(notification, kToastSilentFailure, hr);
  }
  if (image) {
    hr = SetToastImageSource(made.get(), image_path);
    if (FAILED(hr)) return ReportToastStepFailure(notification, kToastImageFailure, hr);
  }
  *document = std::move(made);
  return win::S_OK;
}

}  // namespace brivanel
