// The Windows Runtime toast notifications as the runtime reaches them:
// runtime strings, the XML document model of the toast schema, the toast
// notification manager's statics (built-in templates, notifiers, the
// notification history), toasts with their group, tag and event handlers.
//
// Real: the XML documents are libxml2 DOM trees (text and attribute values
// only ever enter as nodes, never as joined markup), and a toast's events
// run its handlers on a thread of the shim's own, as the platform's do.
// State only: a shown toast is a record (its XML text, tag, group, app id
// and life); nothing appears on a screen. Tests read the records and drive
// a toast's events through the functions at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/taskbar.h"
#include "platform/win/types.h"

namespace platform::win {

// ---- Runtime strings ---------------------------------------------------------------
// A string of length zero is the null string, as the platform has it.
struct HStringData;
using HSTRING = HStringData*;

HRESULT WindowsCreateString(const char16_t* source, uint32_t length, HSTRING* string);
HRESULT WindowsDeleteString(HSTRING string);
// The text and its length; an empty text for the null string.
const char16_t* WindowsGetStringRawBuffer(HSTRING string, uint32_t* length);

constexpr int RO_INIT_MULTITHREADED = 1;
constexpr HRESULT S_FALSE = 1;
// Initialises the runtime for the calling thread; S_FALSE when it was.
HRESULT RoInitialize(int init_type);

constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_ARITHMETIC_OVERFLOW = static_cast<HRESULT>(0x80070216);
// The XML document's load of text that is no well-formed XML.
constexpr HRESULT XML_E_INVALID_DOCUMENT = static_cast<HRESULT>(0xC00CE223);
constexpr HRESULT E_ELEMENT_NOT_FOUND = static_cast<HRESULT>(0x80070490);

inline constexpr std::u16string_view kRuntimeClassToastNotificationManager =
    u"Windows.UI.Notifications.ToastNotificationManager";
inline constexpr std::u16string_view kRuntimeClassToastNotification =
    u"Windows.UI.Notifications.ToastNotification";
inline constexpr std::u16string_view kRuntimeClassXmlDocument = u"Windows.Data.Xml.Dom.XmlDocument";
static_assert(kRuntimeClassXmlDocument.size() == 32);

// ---- The XML document model ---------------------------------------------------------
struct XmlDocumentState;

// A node of one document (element, attribute or text); it keeps its
// document alive. An empty node is null.
class XmlNode {
 public:
  XmlNode() = default;
  explicit operator bool() const { return node_ != nullptr; }

  // Appends `child` (made by the same document) to this node: to an
  // element any node, to an attribute a text node (which then forms its
  // value).
  HRESULT AppendChild(const XmlNode& child, XmlNode* appended) const;
  // The attribute map of an element; E_NOINTERFACE for other nodes.
  HRESULT GetAttributes(class XmlNamedNodeMap* attributes) const;

 private:
  friend class XmlDocument;
  friend class XmlNodeList;
  friend class XmlNamedNodeMap;
  XmlNode(std::shared_ptr<XmlDocumentState> document, void* node)
      : document_(std::move(document)), node_(node) {}
  std::shared_ptr<XmlDocumentState> document_;
  void* node_ = nullptr;
};

class XmlNodeList {
 public:
  HRESULT GetLength(uint32_t* length) const;
  HRESULT Item(uint32_t index, XmlNode* node) const;

 private:
  friend class XmlDocument;
  std::shared_ptr<XmlDocumentState> document_;
  std::vector<void*> nodes_;
};

class XmlNamedNodeMap {
 public:
  // The attribute of that name; S_OK with an empty node when there is
  // none.
  HRESULT GetNamedItem(HSTRING name, XmlNode* attribute) const;
  // Sets the attribute node (replacing one of the same name).
  HRESULT SetNamedItem(const XmlNode& attribute, XmlNode* previous) const;

 private:
  friend class XmlNode;
  std::shared_ptr<XmlDocumentState> document_;
  void* element_ = nullptr;
};

class XmlDocument {
 public:
  // An instance of the runtime class of that name (only the XML document
  // class is known: else REGDB_E_CLASSNOTREG).
  static HRESULT ActivateInstance(HSTRING class_name, std::shared_ptr<XmlDocument>* document);

  // Replaces the content with the parsed text; XML_E_INVALID_DOCUMENT for
  // text that is no well-formed document (entities are not expanded and
  // nothing is fetched).
  HRESULT LoadXml(HSTRING xml);
  HRESULT CreateElement(HSTRING name, XmlNode* element);
  HRESULT CreateAttribute(HSTRING name, XmlNode* attribute);
  // The null string makes an empty text node.
  HRESULT CreateTextNode(HSTRING text, XmlNode* node);
  // Elements of that name in document order.
  HRESULT GetElementsByTagName(HSTRING name, XmlNodeList* elements);
  // The document as text, without an XML declaration.
  HRESULT GetXml(std::u16string* xml) const;

 private:
  friend class ToastNotificationManagerStatics;
  XmlDocument();
  std::shared_ptr<XmlDocumentState> state_;

 public:
  ~XmlDocument();
};

// ---- Toasts ---------------------------------------------------------------------------
struct EventRegistrationToken {
  int64_t value = 0;
};

enum class ToastDismissalReason : int32_t {
  kUserCanceled = 0,
  kApplicationHidden = 1,
  kTimedOut = 2,
};

class Toast;

// What a toast's handlers implement. Handlers are reference counted: the
// toast holds a reference while registered, and one more while a handler
// runs, so a handler removed meanwhile lives until it returns.
class ToastEventHandler {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // Each returns its HRESULT; the platform ignores it. They run on a
  // thread of the platform's.
  virtual HRESULT OnActivated(Toast* sender) = 0;
  virtual HRESULT OnDismissed(Toast* sender, ToastDismissalReason reason) = 0;
  virtual HRESULT OnFailed(Toast* sender, HRESULT error) = 0;

 protected:
  virtual ~ToastEventHandler() = default;
};

// One toast made from an XML document; shared between its maker and the
// platform while it is shown.
class Toast {
 public:
  ~Toast();

  // The interface that carries group and tag: this toast itself.
  HRESULT QueryGroupAndTag(Toast** group_and_tag);
  HRESULT put_Group(HSTRING group);
  HRESULT put_Tag(HSTRING tag);

  HRESULT add_Activated(ToastEventHandler* handler, EventRegistrationToken* token);
  HRESULT add_Dismissed(ToastEventHandler* handler, EventRegistrationToken* token);
  HRESULT add_Failed(ToastEventHandler* handler, EventRegistrationToken* token);
  HRESULT remove_Activated(EventRegistrationToken token);
  HRESULT remove_Dismissed(EventRegistrationToken token);
  HRESULT remove_Failed(EventRegistrationToken token);

  struct State;
  explicit Toast(std::shared_ptr<State> state);
  const std::shared_ptr<State>& state() const { return state_; }

 private:
  std::shared_ptr<State> state_;
};

class ToastNotificationFactory {
 public:
  // A toast of the document as it is now (its XML text is taken).
  HRESULT CreateToastNotification(const std::shared_ptr<XmlDocument>& content,
                                  std::shared_ptr<Toast>* toast);
};

// The activation factory of the toast notification class; REGDB_E_CLASSNOTREG
// for any other class name.
HRESULT GetToastNotificationFactory(HSTRING class_name,
                                    std::shared_ptr<ToastNotificationFactory>* factory);

class ToastNotifier {
 public:
  explicit ToastNotifier(std::u16string app_id) : app_id_(std::move(app_id)) {}
  HRESULT Show(const std::shared_ptr<Toast>& toast);
  HRESULT Hide(const std::shared_ptr<Toast>& toast);

 private:
  std::u16string app_id_;
};

class ToastNotificationHistory {
 public:
  HRESULT RemoveGroupedTagWithId(HSTRING tag, HSTRING group, HSTRING app_id);
};

// The built-in template types of the published schema; this platform
// knows the four the runtime uses.
enum class ToastTemplateType : int32_t {
  kToastImageAndText01 = 0,
  kToastImageAndText02 = 1,
  kToastText01 = 4,
  kToastText02 = 5,
};

class ToastNotificationManagerStatics {
 public:
  // A notifier for the package's own identity.
  HRESULT CreateToastNotifier(std::shared_ptr<ToastNotifier>* notifier);
  // A notifier for the app id; E_INVALIDARG for the null string.
  HRESULT CreateToastNotifierWithId(HSTRING app_id, std::shared_ptr<ToastNotifier>* notifier);
  // A new document of the template; E_INVALIDARG for an unknown type.
  HRESULT GetTemplateContent(ToastTemplateType type, std::shared_ptr<XmlDocument>* content);
  // The statics' second interface gives the history.
  HRESULT GetHistory(std::shared_ptr<ToastNotificationHistory>* history);
};

// The activation factory of the manager class; REGDB_E_CLASSNOTREG for any
// other class name.
HRESULT GetToastNotificationManagerStatics(HSTRING class_name,
                                           std::shared_ptr<ToastNotificationManagerStatics>* statics);

// The platform's localised label of a dismiss button (its resource 49962).
std::u16string LoadDismissLabel();

// ---- What tests read and drive --------------------------------------------------------
struct ToastRecord {
  int64_t id = 0;
  std::string xml;
  std::string tag;
  std::string group;
  std::string app_id;
  // "shown", "hidden", "dismissed", "removed", "failed", in order.
  std::vector<std::string> life;
  // The last dismissal's reason; -1 while none.
  int32_t dismissal_reason = -1;
};

// The newest toasts the platform keeps; older ones leave its history (and
// their events can no longer be raised).
constexpr size_t kMaxToastRecords = 200;
// Every toast shown since the last reset and still kept, oldest first.
std::vector<ToastRecord> GetToastRecordsForTesting();
void ResetToastRecordsForTesting();
// Runs the toast's handlers on the shim's event thread (the user clicked
// it, it was dismissed for a reason, or the platform failed it). Returns
// at once; false when no toast has that id. A dismissal takes the toast
// off the screen first.
bool ActivateToastForTesting(int64_t id);
bool DismissToastForTesting(int64_t id, ToastDismissalReason reason);
bool FailToastForTesting(int64_t id, HRESULT error);
// Waits until every event started so far has run its handlers.
void FlushToastEventsForTesting();
// Makes a named operation fail with `error` until it is cleared (error
// S_OK). Names: the operation ("Show", "put_Group", "LoadXml", ...), or
// the operation and its argument ("GetElementsByTagName:image",
// "CreateElement:audio", "WindowsCreateString:<text>",
// "GetToastNotificationManagerStatics"). The argument form is checked
// first.
void SetToastFaultForTesting(const std::string& operation, HRESULT error);
void ClearToastFaultsForTesting();

}  // namespace platform::win
