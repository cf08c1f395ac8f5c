/*
 * Implements string handles, XML documents on libxml2 and toast notifications inside the process.
 * A document is loaded, built node by node or taken from a template; CreateToastNotification
 * serialises it into a toast, and Show turns that into a ToastRecord. Later events go through
 * RaiseEvent, which updates the record at once and posts the handler calls to a separate thread.
 * Many operations first ask FaultFor whether a test wants them to fail. Faults have their own
 * lock, toast state and records share another, and the XML objects have none, so a document must
 * stay on one thread at a time.
 */
#include "platform/win/toast.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <atomic>
#include <map>
#include <mutex>
#include <functional>
#include <set>

#include "platform/base/strings.h"
#include "platform/base/thread.h"

namespace platform::win {

// What an HSTRING points to. The empty string has no such object: its handle is null, so code here
// must test the handle before reading `text`.
struct HStringData {
  std::u16string text;
};

namespace {

std::string ToUtf8(HSTRING string) {
  return string ? base::UTF16ToUTF8(string->text) : std::string();
}

// ---- Faults ---------------------------------------------------------------------------

std::mutex& FaultLock() {
  static std::mutex lock;
  return lock;
}
// Keyed by "operation" or "operation:argument". Hold FaultLock while using it. The map is never
// destroyed, so threads still running at process exit can look into it.
std::map<std::string, HRESULT>& Faults() {
  static auto* faults = new std::map<std::string, HRESULT>();
  return *faults;
}

// The fault set for the operation with this argument, else for the
// operation; S_OK for none.
HRESULT FaultFor(std::string_view operation, std::string_view argument = {}) {
  std::lock_guard<std::mutex> hold(FaultLock());
  auto& faults = Faults();
  if (faults.empty()) return S_OK;
  if (!argument.empty()) {
    // The narrower key wins: with "CreateElement:image" set, only elements named image fail, while
    // a plain "CreateElement" entry covers the other names.
    auto it = faults.find(std::string(operation) + ":" + std::string(argument));
    if (it != faults.end()) return it->second;
  }
  auto it = faults.find(std::string(operation));
  return it == faults.end() ? S_OK : it->second;
}

}  // namespace

HRESULT WindowsCreateString(const char16_t* source, uint32_t length, HSTRING* string) {
  if (!string) return E_POINTER;
  *string = nullptr;
  // Tested before `source`, so a null source with length 0 succeeds and yields the null handle.
  if (length == 0) return S_OK;
  if (!source) return E_POINTER;
  std::u16string text(source, length);
  // The text itself is the fault's argument, so a test can make the creation of one particular
  // string fail.
  if (FAILED(FaultFor("WindowsCreateString", base::UTF16ToUTF8(text))))
    return FaultFor("WindowsCreateString", base::UTF16ToUTF8(text));
  *string = new HStringData{std::move(text)};
  return S_OK;
}

// Deleting null does nothing in C++, so the empty string's handle may be passed here too.
HRESULT WindowsDeleteString(HSTRING string) {
  delete string;
  return S_OK;
}

// The buffer belongs to the handle and dies with it. A null handle gives a static terminator
// instead, so callers get a readable, null-terminated pointer either way.
const char16_t* WindowsGetStringRawBuffer(HSTRING string, uint32_t* length) {
  static const char16_t kEmpty[1] = {0};
  if (!string) {
    if (length) *length = 0;
    return kEmpty;
  }
  if (length) *length = static_cast<uint32_t>(string->text.size());
  return string->text.c_str();
}

// Tracked per thread: the first call on a thread answers S_OK, later ones S_FALSE, which still
// counts as success under SUCCEEDED. The argument is ignored.
HRESULT RoInitialize(int) {
  thread_local bool initialized = false;
  if (initialized) return S_FALSE;
  initialized = true;
  return S_OK;
}

// ---- XML ------------------------------------------------------------------------------

// One libxml2 document and the nodes made for it that are not (yet) in
// its tree; those are freed with the document.
struct XmlDocumentState {
  XmlDocumentState() : doc(xmlNewDoc(BAD_CAST "1.0")) {}
  ~XmlDocumentState() { Clear(); }

  // Loose nodes go first because libxml2 consults a node's document while freeing it. Freeing a
  // node also frees its children, so a node must leave `loose` when it is attached; otherwise it
  // would be freed twice.
  void Clear() {
    for (xmlNodePtr node : loose) {
      if (node->type == XML_ATTRIBUTE_NODE)
        xmlFreeProp(reinterpret_cast<xmlAttrPtr>(node));
      else
        xmlFreeNode(node);
    }
    loose.clear();
    if (doc) xmlFreeDoc(doc);
    doc = nullptr;
  }
  // Takes ownership of a newly made node until it is attached. Null, from a failed allocation, is
  // passed through and not recorded.
  xmlNodePtr Keep(xmlNodePtr node) {
    if (node) loose.insert(node);
    return node;
  }

  xmlDocPtr doc;
  // The nodes this state must free itself. Keep adds them, AppendChild and SetNamedItem take them
  // out; membership is also how those two tell that a node is not attached yet.
  std::set<xmlNodePtr> loose;
};

namespace {

// Also used for attributes: xmlAttr begins with the same fields as xmlNode, so `type` can be read
// before the real kind is known.
xmlNodePtr AsNode(void* node) { return static_cast<xmlNodePtr>(node); }

// Collects in document order: an element is added before its descendants, and the loop then moves
// to its next sibling. The comparison is case-sensitive, and the starting node itself can match.
void CollectElements(xmlNodePtr node, const std::string& name, std::vector<void*>* out) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (name == reinterpret_cast<const char*>(node->name)) out->push_back(node);
    CollectElements(node->children, name, out);
  }
}

// xmlValidateName answers 0 for a valid name; the 0 passed to it forbids surrounding spaces.
bool IsValidName(const std::string& name) {
  return !name.empty() && xmlValidateName(BAD_CAST name.c_str(), 0) == 0;
}

}  // namespace

// Moves a loose node into the tree. Callers should go on with `appended` rather than `child`:
// appending text "a" and then "b" to one element leaves a single text node, and the second call
// answers with the first node.
HRESULT XmlNode::AppendChild(const XmlNode& child, XmlNode* appended) const {
  if (!node_ || !child.node_ || !appended) return E_POINTER;
  // Each state frees its own nodes, so a node attached across documents would be freed by the
  // wrong one.
  if (child.document_ != document_) return E_INVALIDARG;
  if (FAILED(FaultFor("AppendChild"))) return FaultFor("AppendChild");
  xmlNodePtr parent = AsNode(node_);
  xmlNodePtr node = AsNode(child.node_);
  // An attribute's value is made of text children, so text is all it accepts. Attributes
  // themselves are attached through SetNamedItem, not here.
  if (parent->type == XML_ATTRIBUTE_NODE && node->type != XML_TEXT_NODE) return E_INVALIDARG;
  if (node->type == XML_ATTRIBUTE_NODE) return E_INVALIDARG;
  if (!document_->loose.erase(node)) return E_INVALIDARG;  // already in a tree
  // A text node may be merged into a neighbour and freed: what was
  // appended is what libxml2 answers.
  xmlNodePtr added = xmlAddChild(parent, node);
  if (!added) {
    // libxml2 did not take the node, so ownership returns to the set; otherwise nobody would free
    // it.
    document_->loose.insert(node);
    return E_FAIL;
  }
  *appended = XmlNode(document_, added);
  return S_OK;
}

HRESULT XmlNode::GetAttributes(XmlNamedNodeMap* attributes) const {
  if (!node_ || !attributes) return E_POINTER;
  if (AsNode(node_)->type != XML_ELEMENT_NODE) return E_NOINTERFACE;
  // The map shares the document's state, so the element stays valid even if the caller drops the
  // document.
  attributes->document_ = document_;
  attributes->element_ = node_;
  return S_OK;
}

HRESULT XmlNodeList::GetLength(uint32_t* length) const {
  if (!length) return E_POINTER;
  *length = static_cast<uint32_t>(nodes_.size());
  return S_OK;
}

// An index past the end is no error: it gives an empty node with S_OK, so callers must look at the
// node and not only at the result.
HRESULT XmlNodeList::Item(uint32_t index, XmlNode* node) const {
  if (!node) return E_POINTER;
  *node = index < nodes_.size() ? XmlNode(document_, nodes_[index]) : XmlNode();
  return S_OK;
}

HRESULT XmlNamedNodeMap::GetNamedItem(HSTRING name, XmlNode* attribute) const {
  if (!attribute || !element_) return E_POINTER;
  if (!name) return E_INVALIDARG;
  // Finds the attribute node itself, not a copy of its value, so text appended to the result
  // changes the element. A missing attribute gives an empty node and S_OK.
  xmlAttrPtr found = xmlHasProp(AsNode(element_), BAD_CAST ToUtf8(name).c_str());
  *attribute = found ? XmlNode(document_, found) : XmlNode();
  return S_OK;
}

HRESULT XmlNamedNodeMap::SetNamedItem(const XmlNode& attribute, XmlNode* previous) const {
  if (!element_ || !attribute.node_) return E_POINTER;
  if (attribute.document_ != document_) return E_INVALIDARG;
  if (FAILED(FaultFor("SetNamedItem"))) return FaultFor("SetNamedItem");
  xmlNodePtr node = AsNode(attribute.node_);
  // The type is tested before the erase, so a node of the wrong kind stays in the set and is still
  // freed with the document.
  if (node->type != XML_ATTRIBUTE_NODE || !document_->loose.erase(node)) return E_INVALIDARG;
  // Left empty even when an attribute is replaced, since the old one is freed and could not be
  // handed out.
  if (previous) *previous = XmlNode();
  // An attribute of the same name is replaced (and freed) by libxml2.
  if (!xmlAddChild(AsNode(element_), node)) {
    document_->loose.insert(node);
    return E_FAIL;
  }
  return S_OK;
}

XmlDocument::XmlDocument() : state_(std::make_shared<XmlDocumentState>()) {}
XmlDocument::~XmlDocument() = default;

HRESULT XmlDocument::ActivateInstance(HSTRING class_name,
                                      std::shared_ptr<XmlDocument>* document) {
  if (!document) return E_POINTER;
  if (!class_name || class_name->text != kRuntimeClassXmlDocument) return REGDB_E_CLASSNOTREG;
  if (FAILED(FaultFor("ActivateInstance"))) return FaultFor("ActivateInstance");
  document->reset(new XmlDocument());
  return S_OK;
}

HRESULT XmlDocument::LoadXml(HSTRING xml) {
  if (FAILED(FaultFor("LoadXml"))) return FaultFor("LoadXml");
  const std::string text = ToUtf8(xml);
  // No network, no entity expansion, no DTD loading: a document can only
  // be what its text says.
  xmlDocPtr parsed = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  // Text that parses but has no root element is refused as well. The present state is not touched
  // until the new document is accepted, so a failed load keeps the old content.
  if (!parsed || !xmlDocGetRootElement(parsed)) {
    if (parsed) xmlFreeDoc(parsed);
    return XML_E_INVALID_DOCUMENT;
  }
  // Nodes handed out before belong to the old content; a new state keeps
  // them valid for whoever still holds them.
  state_ = std::make_shared<XmlDocumentState>();
  // The new state was constructed with a blank document, which has to be freed before the parsed
  // one takes its place.
  xmlFreeDoc(state_->doc);
  state_->doc = parsed;
  return S_OK;
}

HRESULT XmlDocument::CreateElement(HSTRING name, XmlNode* element) {
  if (!element) return E_POINTER;
  const std::string text = ToUtf8(name);
  // The name is the fault's argument, so a test can fail one element only. An injected fault is
  // answered before the name is validated.
  if (FAILED(FaultFor("CreateElement", text))) return FaultFor("CreateElement", text);
  if (!IsValidName(text)) return E_INVALIDARG;
  *element = XmlNode(state_, state_->Keep(xmlNewDocNode(state_->doc, nullptr,
                                                        BAD_CAST text.c_str(), nullptr)));
  return S_OK;
}

HRESULT XmlDocument::CreateAttribute(HSTRING name, XmlNode* attribute) {
  if (!attribute) return E_POINTER;
  const std::string text = ToUtf8(name);
  if (FAILED(FaultFor("CreateAttribute", text))) return FaultFor("CreateAttribute", text);
  if (!IsValidName(text)) return E_INVALIDARG;
  // Made without a value; the caller gives it one by appending a text node and attaches it with
  // SetNamedItem.
  xmlAttrPtr attr = xmlNewDocProp(state_->doc, BAD_CAST text.c_str(), nullptr);
  *attribute = XmlNode(state_, state_->Keep(reinterpret_cast<xmlNodePtr>(attr)));
  return S_OK;
}

HRESULT XmlDocument::CreateTextNode(HSTRING text, XmlNode* node) {
  if (!node) return E_POINTER;
  if (FAILED(FaultFor("CreateTextNode"))) return FaultFor("CreateTextNode");
  const std::string utf8 = ToUtf8(text);
  *node = XmlNode(state_, state_->Keep(xmlNewDocText(state_->doc, BAD_CAST utf8.c_str())));
  return S_OK;
}

HRESULT XmlDocument::GetElementsByTagName(HSTRING name, XmlNodeList* elements) {
  if (!elements) return E_POINTER;
  const std::string text = ToUtf8(name);
  if (FAILED(FaultFor("GetElementsByTagName", text)))
    return FaultFor("GetElementsByTagName", text);
  // The list is a snapshot: elements added later do not appear in it. Sharing the state keeps the
  // collected pointers valid after the document object is gone. A document without a root gives an
  // empty list.
  elements->document_ = state_;
  elements->nodes_.clear();
  CollectElements(xmlDocGetRootElement(state_->doc), text, &elements->nodes_);
  return S_OK;
}

// Writes the root element only, so there is no XML declaration, and the zeros ask for no
// indentation. A document without a root gives an empty string and S_OK.
HRESULT XmlDocument::GetXml(std::u16string* xml) const {
  if (!xml) return E_POINTER;
  xmlNodePtr root = xmlDocGetRootElement(state_->doc);
  xml->clear();
  if (!root) return S_OK;
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlNodeDump(buffer, state_->doc, root, 0, 0);
  *xml = base::UTF8ToUTF16(std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                                       xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return S_OK;
}

// ---- Toasts and their records ---------------------------------------------------------

namespace {

enum class HandlerKind { kActivated, kDismissed, kFailed };

}  // namespace

// The part of a toast that outlives a single Toast object: the application's toast, the sender
// handed to handlers and tasks waiting on the event thread share it.
struct Toast::State {
  // Handlers still registered when the last holder goes are released.
  ~State() {
    // Balances the AddRef made in AddHandler.
    for (auto& [token, entry] : handlers) entry.second->Release();
  }
  std::string xml;
  std::string group;
  std::string tag;
  // Set once shown; the record's id.
  int64_t record_id = 0;
  // True from Show until the toast is hidden, dismissed or failed; an activation leaves it set, so
  // Hide still works afterwards.
  bool on_screen = false;
  // Keyed by token, so iteration follows the order of registration. Each entry owns one reference
  // to its handler.
  std::map<int64_t, std::pair<HandlerKind, ToastEventHandler*>> handlers;
};

namespace {

// Records, handlers and toast state are read on the event thread and
// written on the UI thread: one lock guards them all.
std::mutex& ToastLock() {
  static std::mutex lock;
  return lock;
}
// Oldest first, with rising ids. Use it only while holding ToastLock.
std::vector<ToastRecord>& Records() {
  static auto* records = new std::vector<ToastRecord>();
  return *records;
}
// Weak, so that a record does not keep a released toast and its handlers alive. An entry whose
// toast is gone remains until its record is trimmed or reset.
std::map<int64_t, std::weak_ptr<Toast::State>>& ShownToasts() {
  static auto* toasts = new std::map<int64_t, std::weak_ptr<Toast::State>>();
  return *toasts;
}
// Tokens are unique across toasts and handler kinds, so a token alone identifies a handler.
// Counting starts at 1, so 0 is never handed out.
std::atomic<int64_t> g_next_token{1};
// Guarded by ToastLock. It starts at 1 because a `record_id` of 0 means the toast has not been
// shown.
int64_t g_next_record = 1;

// Requires ToastLock, and the pointer is good only until the lock is released or the vector
// changes.
ToastRecord* FindRecord(int64_t id) {
  for (ToastRecord& record : Records())
    if (record.id == id) return &record;
  return nullptr;
}

HRESULT AddHandler(const std::shared_ptr<Toast::State>& state, HandlerKind kind,
                   ToastEventHandler* handler, EventRegistrationToken* token,
                   std::string_view operation) {
  if (!handler || !token) return E_POINTER;
  if (FAILED(FaultFor(operation))) return FaultFor(operation);
  // The reference that the `handlers` entry owns; RemoveHandler or the state's destructor gives it
  // back.
  handler->AddRef();
  std::lock_guard<std::mutex> hold(ToastLock());
  token->value = g_next_token++;
  state->handlers[token->value] = {kind, handler};
  return S_OK;
}

HRESULT RemoveHandler(const std::shared_ptr<Toast::State>& state, EventRegistrationToken token) {
  ToastEventHandler* handler = nullptr;
  {
    std::lock_guard<std::mutex> hold(ToastLock());
    auto it = state->handlers.find(token.value);
    if (it == state->handlers.end()) return E_INVALIDARG;
    handler = it->second.second;
    state->handlers.erase(it);
  }
  // Released after the lock is dropped: this may be the last reference, and a handler's destructor
  // that called back into the toast would deadlock on the non-recursive mutex.
  handler->Release();
  return S_OK;
}

// The platform's own thread on which a toast's handlers run. It lives as
// long as the process.
base::Thread& EventThread() {
  // Created and started by the first event that needs it; the static's initialisation makes sure
  // this happens once.
  static base::Thread* thread = [] {
    auto* t = new base::Thread("ToastEvents");
    t->Start();
    return t;
  }();
  return *thread;
}

// Runs the handlers of `kind` of the shown toast `id` on the event thread;
// `life` (when not empty) is recorded first, as the platform changes the
// toast before it tells anyone.
bool RaiseEvent(int64_t id, HandlerKind kind, std::string life,
                std::function<HRESULT(ToastEventHandler*, Toast*)> call,
                int32_t reason = -1) {
  std::shared_ptr<Toast::State> state;
  {
    std::lock_guard<std::mutex> hold(ToastLock());
    auto it = ShownToasts().find(id);
    // False covers an id that was never shown, was trimmed from the history or was cleared by a
    // reset.
    if (it == ShownToasts().end()) return false;
    // May be null when the application has released the toast. The record is still updated and the
    // result is true, but the posted task then finds nothing to call.
    state = it->second.lock();
    ToastRecord* record = FindRecord(id);
    // An activation passes an empty `life` and leaves the record as it is. The default reason of
    // -1 means there is none to store.
    if (record && !life.empty()) {
      record->life.push_back(life);
      if (reason >= 0) record->dismissal_reason = reason;
    }
    if (state && kind != HandlerKind::kActivated) state->on_screen = false;
  }
  // Posted after the lock is released, and the caller does not wait: RaiseEvent returning true
  // means the event was queued, not that handlers have run.
  EventThread().task_runner()->PostTask(base::BindOnce(
      [](std::shared_ptr<Toast::State> state, HandlerKind kind,
         std::function<HRESULT(ToastEventHandler*, Toast*)> call) {
        if (!state) return;
        std::vector<ToastEventHandler*> handlers;
        {
          // The handlers are looked up now, not when the event was raised, so one removed in
          // between is not called. They are collected under the lock but called without it, so a
          // handler may remove itself or hide the toast; the extra reference keeps it alive
          // meanwhile.
          std::lock_guard<std::mutex> hold(ToastLock());
          for (auto& [token, entry] : state->handlers) {
            if (entry.first != kind) continue;
            entry.second->AddRef();
            handlers.push_back(entry.second);
          }
        }
        // The sender the handlers see: a view of the same toast.
        Toast sender(state);
        for (ToastEventHandler* handler : handlers) {
          // The handler's result is dropped; a failing handler does not stop the ones after it.
          call(handler, &sender);
          handler->Release();
        }
      },
      std::move(state), kind, std::move(call)));
  return true;
}

}  // namespace

Toast::Toast(std::shared_ptr<State> state) : state_(std::move(state)) {}

Toast::~Toast() = default;

// Hands back this same object without a new reference, so the pointer is valid only as long as the
// toast's owner keeps it.
HRESULT Toast::QueryGroupAndTag(Toast** group_and_tag) {
  if (!group_and_tag) return E_POINTER;
  *group_and_tag = nullptr;
  if (FAILED(FaultFor("QueryGroupAndTag"))) return FaultFor("QueryGroupAndTag");
  *group_and_tag = this;
  return S_OK;
}

// Group and tag are copied into the record by Show, so a change made after that no longer reaches
// the record.
HRESULT Toast::put_Group(HSTRING group) {
  if (FAILED(FaultFor("put_Group"))) return FaultFor("put_Group");
  std::lock_guard<std::mutex> hold(ToastLock());
  state_->group = ToUtf8(group);
  return S_OK;
}

HRESULT Toast::put_Tag(HSTRING tag) {
  if (FAILED(FaultFor("put_Tag"))) return FaultFor("put_Tag");
  std::lock_guard<std::mutex> hold(ToastLock());
  state_->tag = ToUtf8(tag);
  return S_OK;
}

HRESULT Toast::add_Activated(ToastEventHandler* handler, EventRegistrationToken* token) {
  return AddHandler(state_, HandlerKind::kActivated, handler, token, "add_Activated");
}
HRESULT Toast::add_Dismissed(ToastEventHandler* handler, EventRegistrationToken* token) {
  return AddHandler(state_, HandlerKind::kDismissed, handler, token, "add_Dismissed");
}
HRESULT Toast::add_Failed(ToastEventHandler* handler, EventRegistrationToken* token) {
  return AddHandler(state_, HandlerKind::kFailed, handler, token, "add_Failed");
}
HRESULT Toast::remove_Activated(EventRegistrationToken token) { return RemoveHandler(state_, token); }
HRESULT Toast::remove_Dismissed(EventRegistrationToken token) { return RemoveHandler(state_, token); }
HRESULT Toast::remove_Failed(EventRegistrationToken token) { return RemoveHandler(state_, token); }

HRESULT ToastNotificationFactory::CreateToastNotification(
    const std::shared_ptr<XmlDocument>& content, std::shared_ptr<Toast>* toast) {
  if (!content || !toast) return E_POINTER;
  if (FAILED(FaultFor("CreateToastNotification"))) return FaultFor("CreateToastNotification");
  std::u16string xml;
  // The XML is taken as text at this point; later edits of the document do not affect the toast.
  HRESULT hr = content->GetXml(&xml);
  if (FAILED(hr)) return hr;
  auto state = std::make_shared<Toast::State>();
  state->xml = base::UTF16ToUTF8(xml);
  *toast = std::make_shared<Toast>(std::move(state));
  return S_OK;
}

HRESULT GetToastNotificationFactory(HSTRING class_name,
                                    std::shared_ptr<ToastNotificationFactory>* factory) {
  if (!factory) return E_POINTER;
  if (FAILED(FaultFor("GetToastNotificationFactory"))) return FaultFor("GetToastNotificationFactory");
  if (!class_name || class_name->text != kRuntimeClassToastNotification) return REGDB_E_CLASSNOTREG;
  *factory = std::make_shared<ToastNotificationFactory>();
  return S_OK;
}

HRESULT ToastNotifier::Show(const std::shared_ptr<Toast>& toast) {
  if (!toast) return E_POINTER;
  if (FAILED(FaultFor("Show"))) return FaultFor("Show");
  // Held to the end, so the id, the record, the map entry and the trimming appear to other threads
  // as one step.
  std::lock_guard<std::mutex> hold(ToastLock());
  auto& state = toast->state();
  if (state->record_id != 0) return E_INVALIDARG;  // a toast is shown once
  state->record_id = g_next_record++;
  state->on_screen = true;
  ToastRecord record;
  record.id = state->record_id;
  record.xml = state->xml;
  record.tag = state->tag;
  record.group = state->group;
  record.app_id = base::UTF16ToUTF8(app_id_);
  // The record's history begins here; later events append to it, giving for example "shown",
  // "dismissed", "removed".
  record.life.push_back("shown");
  Records().push_back(std::move(record));
  ShownToasts()[state->record_id] = state;
  // The platform's history is bounded: the oldest toasts leave it.
  while (Records().size() > kMaxToastRecords) {
    // The map entry goes along with its record, so a later event for this id makes RaiseEvent
    // answer false.
    ShownToasts().erase(Records().front().id);
    Records().erase(Records().begin());
  }
  return S_OK;
}

HRESULT ToastNotifier::Hide(const std::shared_ptr<Toast>& toast) {
  if (!toast) return E_POINTER;
  if (FAILED(FaultFor("Hide"))) return FaultFor("Hide");
  int64_t id = 0;
  {
    std::lock_guard<std::mutex> hold(ToastLock());
    // Covers a toast that was never shown as well as one already hidden, dismissed or failed. The
    // lock is held just for this block because RaiseEvent takes it again.
    if (!toast->state()->on_screen) return E_ELEMENT_NOT_FOUND;
    id = toast->state()->record_id;
  }
  // The platform tells the toast's dismissal handlers that the
  // application hid it.
  RaiseEvent(id, HandlerKind::kDismissed, "hidden",
             [](ToastEventHandler* handler, Toast* sender) {
               return handler->OnDismissed(sender, ToastDismissalReason::kApplicationHidden);
             },
             static_cast<int32_t>(ToastDismissalReason::kApplicationHidden));
  return S_OK;
}

HRESULT ToastNotificationHistory::RemoveGroupedTagWithId(HSTRING tag, HSTRING group,
                                                         HSTRING app_id) {
  if (FAILED(FaultFor("RemoveGroupedTagWithId"))) return FaultFor("RemoveGroupedTagWithId");
  const std::string tag_text = ToUtf8(tag), group_text = ToUtf8(group), app = ToUtf8(app_id);
  std::lock_guard<std::mutex> hold(ToastLock());
  for (ToastRecord& record : Records()) {
    // All three must match exactly. Null handles become empty text, so a null group selects the
    // records without one.
    if (record.tag != tag_text || record.group != group_text || record.app_id != app) continue;
    // A second call does not add the mark again. Only the record changes here; no handler is told.
    // Finding no match is still S_OK.
    if (!record.life.empty() && record.life.back() == "removed") continue;
    record.life.push_back("removed");
  }
  return S_OK;
}

namespace {

// The built-in templates as the published schema has them, made node by
// node: <toast><visual><binding template="..."> with an image (src "")
// when the type has one, then one or two text elements (id 1, 2).
std::shared_ptr<XmlDocumentState> MakeTemplate(const char* name, bool image, int texts) {
  // These nodes are attached as they are made, so they belong to the tree and never enter `loose`.
  // For example, ("ToastText02", false, 2) gives a binding with no image and two text elements
  // with ids 1 and 2.
  auto state = std::make_shared<XmlDocumentState>();
  xmlNodePtr toast = xmlNewDocNode(state->doc, nullptr, BAD_CAST "toast", nullptr);
  xmlDocSetRootElement(state->doc, toast);
  xmlNodePtr visual = xmlNewChild(toast, nullptr, BAD_CAST "visual", nullptr);
  xmlNodePtr binding = xmlNewChild(visual, nullptr, BAD_CAST "binding", nullptr);
  xmlNewProp(binding, BAD_CAST "template", BAD_CAST name);
  if (image) {
    xmlNodePtr img = xmlNewChild(binding, nullptr, BAD_CAST "image", nullptr);
    xmlNewProp(img, BAD_CAST "id", BAD_CAST "1");
    xmlNewProp(img, BAD_CAST "src", BAD_CAST "");
  }
  for (int i = 1; i <= texts; ++i) {
    xmlNodePtr text = xmlNewChild(binding, nullptr, BAD_CAST "text", nullptr);
    xmlNewProp(text, BAD_CAST "id", BAD_CAST(i == 1 ? "1" : "2"));
  }
  return state;
}

}  // namespace

HRESULT ToastNotificationManagerStatics::CreateToastNotifier(
    std::shared_ptr<ToastNotifier>* notifier) {
  if (!notifier) return E_POINTER;
  if (FAILED(FaultFor("CreateToastNotifier"))) return FaultFor("CreateToastNotifier");
  *notifier = std::make_shared<ToastNotifier>(std::u16string());
  return S_OK;
}

HRESULT ToastNotificationManagerStatics::CreateToastNotifierWithId(
    HSTRING app_id, std::shared_ptr<ToastNotifier>* notifier) {
  if (!notifier) return E_POINTER;
  if (FAILED(FaultFor("CreateToastNotifierWithId"))) return FaultFor("CreateToastNotifierWithId");
  // Since an empty string's handle is null, an empty application id is refused here too.
  if (!app_id) return E_INVALIDARG;
  *notifier = std::make_shared<ToastNotifier>(app_id->text);
  return S_OK;
}

HRESULT ToastNotificationManagerStatics::GetTemplateContent(
    ToastTemplateType type, std::shared_ptr<XmlDocument>* content) {
  if (!content) return E_POINTER;
  if (FAILED(FaultFor("GetTemplateContent"))) return FaultFor("GetTemplateContent");
  std::shared_ptr<XmlDocumentState> state;
  switch (type) {
    case ToastTemplateType::kToastImageAndText01:
      state = MakeTemplate("ToastImageAndText01", true, 1);
      break;
    case ToastTemplateType::kToastImageAndText02:
      state = MakeTemplate("ToastImageAndText02", true, 2);
      break;
    case ToastTemplateType::kToastText01:
      state = MakeTemplate("ToastText01", false, 1);
      break;
    case ToastTemplateType::kToastText02:
      state = MakeTemplate("ToastText02", false, 2);
      break;
    default:
      return E_INVALIDARG;
  }
  // The new document's blank state is exchanged for the template's. Each call builds a fresh tree,
  // so filling in one copy does not affect the next.
  content->reset(new XmlDocument());
  (*content)->state_ = std::move(state);
  return S_OK;
}

HRESULT ToastNotificationManagerStatics::GetHistory(
    std::shared_ptr<ToastNotificationHistory>* history) {
  if (!history) return E_POINTER;
  if (FAILED(FaultFor("GetHistory"))) return FaultFor("GetHistory");
  *history = std::make_shared<ToastNotificationHistory>();
  return S_OK;
}

HRESULT GetToastNotificationManagerStatics(
    HSTRING class_name, std::shared_ptr<ToastNotificationManagerStatics>* statics) {
  if (!statics) return E_POINTER;
  if (FAILED(FaultFor("GetToastNotificationManagerStatics")))
    return FaultFor("GetToastNotificationManagerStatics");
  if (!class_name || class_name->text != kRuntimeClassToastNotificationManager)
    return REGDB_E_CLASSNOTREG;
  *statics = std::make_shared<ToastNotificationManagerStatics>();
  return S_OK;
}

std::u16string LoadDismissLabel() { return u"Dismiss"; }

// ---- Tests ----------------------------------------------------------------------------

std::vector<ToastRecord> GetToastRecordsForTesting() {
  // The result is copied under the lock, so the caller can read it while events go on changing the
  // originals.
  std::lock_guard<std::mutex> hold(ToastLock());
  return Records();
}

// The id counter is not reset, so old ids are not reused. Toasts still held remain usable, but
// events for their ids answer false.
void ResetToastRecordsForTesting() {
  std::lock_guard<std::mutex> hold(ToastLock());
  Records().clear();
  ShownToasts().clear();
}

bool ActivateToastForTesting(int64_t id) {
  return RaiseEvent(id, HandlerKind::kActivated, std::string(),
                    [](ToastEventHandler* handler, Toast* sender) {
                      return handler->OnActivated(sender);
                    });
}

bool DismissToastForTesting(int64_t id, ToastDismissalReason reason) {
  return RaiseEvent(id, HandlerKind::kDismissed, "dismissed",
                    [reason](ToastEventHandler* handler, Toast* sender) {
                      return handler->OnDismissed(sender, reason);
                    },
                    static_cast<int32_t>(reason));
}

bool FailToastForTesting(int64_t id, HRESULT error) {
  // The error code goes to the handlers only; the record just gains "failed".
  return RaiseEvent(id, HandlerKind::kFailed, "failed",
                    [error](ToastEventHandler* handler, Toast* sender) {
                      return handler->OnFailed(sender, error);
                    });
}

void FlushToastEventsForTesting() { EventThread().FlushForTesting(); }

// Any success code removes the fault. `operation` may carry an argument: "CreateAttribute:src"
// with E_FAIL makes only the creation of src attributes fail.
void SetToastFaultForTesting(const std::string& operation, HRESULT error) {
  std::lock_guard<std::mutex> hold(FaultLock());
  if (SUCCEEDED(error))
    Faults().erase(operation);
  else
    Faults()[operation] = error;
}

void ClearToastFaultsForTesting() {
  std::lock_guard<std::mutex> hold(FaultLock());
  Faults().clear();
}

}  // namespace platform::win
