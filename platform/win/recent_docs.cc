/*
 * Keeps an XML list of recently opened files up to date: it adds one file's bookmark, or removes
 * what one application recorded. Both changes take the same path: check the inputs, call InitXml,
 * take ListLock, parse the file with LoadList, edit the libxml2 tree in place and write it back
 * whole with SaveList. The ScopedDoc owns the tree, so the node and namespace pointers passed
 * between the helpers are borrowed from it. The shell items at the top are separate objects that
 * carry a path into SHAddToRecentDocs.
 */
#include "platform/win/recent_docs.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "platform/base/environment.h"
#include "platform/base/file_util.h"
#include "platform/base/logging.h"
#include "platform/base/path_service.h"
#include "platform/base/shared_mime_info.h"
#include "platform/base/strings.h"
#include "platform/base/url.h"
#include "platform/win/internal.h"
#include "platform/win/shell.h"

namespace platform::win {

DWORD IShellItem::AddRef() { return ++references_; }

// The new count is kept in a local because the members are gone after delete, and because the
// atomic decrement gives zero to just one thread. After one AddRef the count is 2: the first
// Release returns 1, the second returns 0 and frees the item.
DWORD IShellItem::Release() {
  const DWORD left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT SHCreateItemFromParsingName(LPCWSTR path, void*, IShellItem** item) {
  if (!item) return E_INVALIDARG;
  *item = nullptr;
  // A null path becomes an empty string, so it leaves through the same E_INVALIDARG exit as an
  // empty one.
  const std::string utf8 = path ? base::UTF16ToUTF8(path) : std::string();
  internal::LogCall("SHCreateItemFromParsingName", utf8);
  const base::FilePath file(utf8);
  if (utf8.empty() || !file.IsAbsolute() || utf8.find('\0') != std::string::npos)
    return E_INVALIDARG;
  if (!base::PathExists(file)) return HRESULT_FROM_WIN32_FILE_NOT_FOUND;
  *item = new IShellItem(file.StripTrailingSeparators());
  return S_OK;
}

namespace {

// Names fixed by the desktop-bookmark and shared-mime-info formats.
constexpr std::string_view kListFileName = "recently-used.xbel";
// This and the namespace below reach libxml2 through data() as C strings, so they have to stay
// whole, null-terminated literals. A view cut from a longer string would bring the rest of it
// along.
constexpr std::string_view kBookmarkNamespace =
    "http://www.freedesktop.org/standards/desktop-bookmarks";
constexpr std::string_view kMimeNamespace = "http://www.freedesktop.org/standards/shared-mime-info";
constexpr std::string_view kMetadataOwner = "http://freedesktop.org";

// Past this a list is not read (a real one holds a few hundred entries).
constexpr size_t kMaxListSize = 32u << 20;

const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// xmlGetProp returns a fresh copy that the caller must free, so the text is moved into a
// std::string first. A missing attribute and an empty one both come back as an empty string.
std::string Attribute(xmlNodePtr node, const char* name) {
  xmlChar* value = xmlGetProp(node, X(name));
  if (!value) return std::string();
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// xmlSetProp replaces the value when the attribute is already there, so setting it again does not
// leave a duplicate.
void SetAttribute(xmlNodePtr node, const char* name, const std::string& value) {
  xmlSetProp(node, X(name), X(value.c_str()));
}

// Namespaces are compared by URI and not by prefix, since another program may bind a different
// prefix to the same URI. Without ns the element must have no namespace at all.
bool IsElement(xmlNodePtr node, const char* name, std::string_view ns = {}) {
  if (!node || node->type != XML_ELEMENT_NODE || !xmlStrEqual(node->name, X(name))) return false;
  if (ns.empty()) return node->ns == nullptr;
  return node->ns && node->ns->href &&
         std::string_view(reinterpret_cast<const char*>(node->ns->href)) == ns;
}

xmlNodePtr FirstChild(xmlNodePtr parent, const char* name, std::string_view ns = {}) {
  for (xmlNodePtr child = parent->children; child; child = child->next)
    if (IsElement(child, name, ns)) return child;
  return nullptr;
}

// Now in the format's time form: UTC with microseconds.
std::string Timestamp() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm utc{};
  gmtime_r(&now.tv_sec, &utc);
  char text[80];
  // tm_year counts from 1900 and tm_mon from 0, hence the additions. Nanoseconds are cut to
  // microseconds, not rounded: 5999 ns becomes 5 and prints as .000005Z.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                now.tv_nsec / 1000);
  return text;
}

// The command line that opens a document with this program, quoted as the
// format's readers unquote it (the POSIX shell's single quotes).
std::string ExecLine() {
  // A single quote cannot stand inside single quotes, so one in the path closes the quoting, adds
  // an escaped quote and opens it again: /opt/it's becomes '/opt/it'\''s %u'. The %u placeholder
  // lies inside the quotes too.
  std::string quoted = "'";
  for (char c : base::ExecutablePath().value() + " %u") {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

struct DocDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using ScopedDoc = std::unique_ptr<xmlDoc, DocDeleter>;

// The root is attached to the document at once, so freeing the document frees it as well. Both
// namespaces are declared up front, so Namespace() finds them later and does not have to add them.
ScopedDoc NewList() {
  ScopedDoc doc(xmlNewDoc(X("1.0")));
  xmlNodePtr root = xmlNewNode(nullptr, X("xbel"));
  xmlDocSetRootElement(doc.get(), root);
  xmlNewProp(root, X("version"), X("1.0"));
  xmlNewNs(root, X(kBookmarkNamespace.data()), X("bookmark"));
  xmlNewNs(root, X(kMimeNamespace.data()), X("mime"));
  return doc;
}

// The list as it is on disk, or a new one when there is none; null when the
// file exists but is no list we can read (left untouched then).
ScopedDoc LoadList(const base::FilePath& path) {
  if (!base::PathExists(path)) return NewList();
  std::string text;
  // The bound also keeps the cast to int below in range: 32 << 20 is 33,554,432 bytes, far under
  // the limit of a 32-bit int.
  if (!base::ReadFileToStringWithMaxSize(path, &text, kMaxListSize)) {
    LOG(ERROR) << "Recent documents: " << path.value()
               << " cannot be read or is too large; left as it is";
    return nullptr;
  }
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (!context) return nullptr;
  // No network, no entity substitution, no errors printed by the library.
  ScopedDoc doc(xmlCtxtReadMemory(context, text.data(), static_cast<int>(text.size()),
                                  path.value().c_str(), "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR |
                                      XML_PARSE_NOWARNING));
  std::string error;
  if (!doc) {
    // The message belongs to the parser context, so it has to be copied into error before the
    // context is freed below.
    const xmlError* last = xmlCtxtGetLastError(context);
    error = last && last->message ? base::TrimWhitespaceASCII(last->message, base::TRIM_ALL)
                                  : std::string_view("not XML");
  } else if (!IsElement(xmlDocGetRootElement(doc.get()), "xbel")) {
    error = "not a bookmark list";
    // Dropping the document here lets the one null test below cover both a parse failure and a
    // wrong root element.
    doc.reset();
  }
  xmlFreeParserCtxt(context);
  if (!doc)
    LOG(ERROR) << "Recent documents: " << path.value() << " is malformed (" << error
               << "); left as it is";
  return doc;
}

bool SaveList(xmlDoc* doc, const base::FilePath& path) {
  if (!base::CreateDirectory(path.DirName(), base::kPrivateDirectoryMode)) return false;
  xmlChar* bytes = nullptr;
  int size = 0;
  // The last argument asks for indented output. libxml2 indents well only when no blank text nodes
  // are in the way, which is why LoadList parses with XML_PARSE_NOBLANKS. The buffer is libxml2's
  // and is freed after the write, whether or not that worked.
  xmlDocDumpFormatMemoryEnc(doc, &bytes, &size, "UTF-8", 1);
  if (!bytes) return false;
  const bool ok = base::WriteFileAtomically(
      path, std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size)),
      base::kPrivateFileMode);
  xmlFree(bytes);
  if (!ok) LOG(ERROR) << "Recent documents: cannot write " << path.value();
  return ok;
}

// The namespace `href` as declared on the root, declared there when absent.
xmlNsPtr Namespace(xmlDoc* doc, std::string_view href, const char* prefix) {
  xmlNodePtr root = xmlDocGetRootElement(doc);
  // The search goes by URI, so a list that already binds it to some other prefix keeps using that
  // prefix.
  if (xmlNsPtr ns = xmlSearchNsByHref(doc, root, X(href.data()))) return ns;
  // xmlNewNs returns null when the root already declares this prefix, which leads to the numbered
  // name below: a taken "mime" gives "mime1".
  if (xmlNsPtr ns = xmlNewNs(root, X(href.data()), X(prefix))) return ns;
  // The prefix is bound to something else there: one of our own.
  const std::string other = std::string(prefix) + "1";
  return xmlNewNs(root, X(href.data()), X(other.c_str()));
}

// The freedesktop metadata of a bookmark, made when `create`.
xmlNodePtr Metadata(xmlNodePtr bookmark, bool create) {
  xmlNodePtr info = FirstChild(bookmark, "info");
  if (!info) {
    if (!create) return nullptr;
    info = xmlNewChild(bookmark, nullptr, X("info"), nullptr);
  }
  // An info element can hold metadata of several owners; those of others are passed over and left
  // in place.
  for (xmlNodePtr child = info->children; child; child = child->next)
    if (IsElement(child, "metadata") && Attribute(child, "owner") == kMetadataOwner) return child;
  if (!create) return nullptr;
  xmlNodePtr metadata = xmlNewChild(info, nullptr, X("metadata"), nullptr);
  SetAttribute(metadata, "owner", std::string(kMetadataOwner));
  return metadata;
}

void AddEntry(xmlDoc* doc, const std::string& href, const std::string& mime_type,
              const std::string& app_id) {
  xmlNodePtr root = xmlDocGetRootElement(doc);
  const std::string now = Timestamp();
  xmlNodePtr bookmark = nullptr;
  // The href must match exactly. Adding the same file again then updates its bookmark instead of
  // making a second one.
  for (xmlNodePtr child = root->children; child && !bookmark; child = child->next)
    if (IsElement(child, "bookmark") && Attribute(child, "href") == href) bookmark = child;
  if (!bookmark) {
    bookmark = xmlNewChild(root, nullptr, X("bookmark"), nullptr);
    SetAttribute(bookmark, "href", href);
    SetAttribute(bookmark, "added", now);
  }
  // The added time is written once, when the bookmark is made, while these two move on with every
  // addition.
  SetAttribute(bookmark, "modified", now);
  SetAttribute(bookmark, "visited", now);

  xmlNodePtr metadata = Metadata(bookmark, true);
  xmlNsPtr mime_ns = Namespace(doc, kMimeNamespace, "mime");
  xmlNsPtr bookmark_ns = Namespace(doc, kBookmarkNamespace, "bookmark");
  // A type that is already recorded stays, even if it differs from the one found now.
  if (!mime_type.empty() && !FirstChild(metadata, "mime-type", kMimeNamespace)) {
    xmlNodePtr type = xmlNewChild(metadata, mime_ns, X("mime-type"), nullptr);
    SetAttribute(type, "type", mime_type);
  }
  xmlNodePtr applications = FirstChild(metadata, "applications", kBookmarkNamespace);
  if (!applications) applications = xmlNewChild(metadata, bookmark_ns, X("applications"), nullptr);
  xmlNodePtr application = nullptr;
  for (xmlNodePtr child = applications->children; child && !application; child = child->next)
    if (IsElement(child, "application", kBookmarkNamespace) && Attribute(child, "name") == app_id)
      application = child;
  long count = 0;
  if (!application) {
    application = xmlNewChild(applications, bookmark_ns, X("application"), nullptr);
    SetAttribute(application, "name", app_id);
  } else {
    // A missing or non-numeric count reads as 0 and is written as 1; "7" becomes "8". Values from
    // 2147483647 up, including what strtol returns on overflow, start again at 1, so the written
    // count never exceeds 2147483647.
    count = std::strtol(Attribute(application, "count").c_str(), nullptr, 10);
    if (count < 0 || count >= 0x7fffffff) count = 0;
  }
  // The command line is rewritten on each addition, so the entry follows a program that has moved.
  SetAttribute(application, "exec", ExecLine());
  SetAttribute(application, "modified", now);
  SetAttribute(application, "count", std::to_string(count + 1));
}

// Drops the application's entries; a bookmark that no application is left
// to claim goes with them. Whether anything changed.
bool ClearEntries(xmlDoc* doc, const std::string& app_id) {
  bool changed = false;
  xmlNodePtr root = xmlDocGetRootElement(doc);
  for (xmlNodePtr bookmark = root->children; bookmark;) {
    // The next sibling is fetched first because the bookmark may be freed before the loop
    // advances; the inner loop does the same.
    xmlNodePtr next = bookmark->next;
    xmlNodePtr metadata = IsElement(bookmark, "bookmark") ? Metadata(bookmark, false) : nullptr;
    xmlNodePtr applications =
        metadata ? FirstChild(metadata, "applications", kBookmarkNamespace) : nullptr;
    if (applications) {
      bool removed = false;
      bool others = false;
      for (xmlNodePtr app = applications->children; app;) {
        xmlNodePtr next_app = app->next;
        if (IsElement(app, "application", kBookmarkNamespace) && Attribute(app, "name") == app_id) {
          xmlUnlinkNode(app);
          xmlFreeNode(app);
          removed = true;
        } else if (IsElement(app, "application", kBookmarkNamespace)) {
          others = true;
        }
        app = next_app;
      }
      // Both conditions matter. A bookmark that never had this application's entry is left alone
      // even if it lists no application, and one that another application also claims loses just
      // the one entry.
      if (removed && !others) {
        // xmlFreeNode does not detach the node, so it must be unlinked first or its neighbours
        // would keep pointing at freed memory.
        xmlUnlinkNode(bookmark);
        xmlFreeNode(bookmark);
      }
      changed |= removed;
    }
    bookmark = next;
  }
  return changed;
}

// The list is the desktop's: one change at a time from this process (other
// programs replace it by rename as we do).
std::mutex& ListLock() {
  // Allocated once and never destroyed, so the mutex is still there for code that runs while
  // static objects are being torn down.
  static auto* lock = new std::mutex;
  return *lock;
}

// Whether the text can stand in an attribute of the list: XML has no form
// for most control characters nor for U+FFFE and U+FFFF, and one such
// character would make the whole list unreadable to every program.
bool IsXmlText(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    // U+FFFE is EF BF BE in UTF-8 and U+FFFF is EF BF BF. Masking the low bit of the last byte
    // turns both into BE, so one comparison catches the two. The index test keeps the look-ahead
    // inside the text.
    if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE)
      return false;
  }
  return true;
}

bool IsUsableId(const std::string& id) { return !id.empty() && IsXmlText(id); }

// Once, before the first use from any thread.
void InitXml() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

void AddToList(const base::FilePath& file, const std::u16string& id) {
  const std::string app_id = base::UTF16ToUTF8(id);
  if (!IsUsableId(app_id)) {
    LOG(ERROR) << "Recent documents: no usable application id; nothing added";
    return;
  }
  const base::Url url = base::FilePathToFileUrl(file);
  if (!url.is_valid()) return;
  std::string mime_type = base::GetSharedMimeInfo().TypeForFileName(file.BaseName().value());
  // A type that cannot be written is dropped and the file is still added without one. An unusable
  // id or executable path stops the addition instead.
  if (!IsXmlText(mime_type)) mime_type.clear();
  if (!IsXmlText(ExecLine())) {
    LOG(ERROR) << "Recent documents: the executable's path cannot be recorded; nothing added";
    return;
  }
  InitXml();
  // The lock spans load, edit and save as one unit. Otherwise two threads could load the same
  // list, and the later save would drop the entry of the earlier one.
  std::lock_guard lock(ListLock());
  const base::FilePath path = RecentDocumentsFilePath();
  ScopedDoc doc = LoadList(path);
  if (!doc) return;
  AddEntry(doc.get(), url.spec(), mime_type, app_id);
  SaveList(doc.get(), path);
}

void ClearList(const std::u16string& id) {
  const std::string app_id = base::UTF16ToUTF8(id);
  if (!IsUsableId(app_id)) return;
  InitXml();
  std::lock_guard lock(ListLock());
  const base::FilePath path = RecentDocumentsFilePath();
  // Without this test LoadList would build a new list in memory just to find nothing to remove.
  if (!base::PathExists(path)) return;
  ScopedDoc doc = LoadList(path);
  if (!doc) return;
  // The file is rewritten only if an entry was removed, so a clear that finds nothing leaves it
  // and its modification time alone.
  if (ClearEntries(doc.get(), app_id)) SaveList(doc.get(), path);
}

// Any failure to get the explicit id gives an empty string. Clearing is then skipped, and adding
// is refused by IsUsableId.
std::u16string ProcessAppId() {
  std::u16string id;
  if (GetCurrentProcessExplicitAppUserModelID(&id) != S_OK) id.clear();
  return id;
}

}  // namespace

base::FilePath RecentDocumentsFilePath() {
  base::FilePath data;
  // An empty path stands for "no data folder"; SHAddToRecentDocs tests for it before adding.
  if (!base::PathService::Get(base::DIR_LOCAL_APP_DATA, &data)) return base::FilePath();
  return data.Append(kListFileName);
}

void SHAddToRecentDocs(UINT flags, const void* data) {
  internal::LogCall("SHAddToRecentDocs",
                    base::StringPrintf("%u, %s", flags, data ? "data" : "null"));
  if (!data) {
    const std::u16string id = ProcessAppId();
    if (!id.empty()) ClearList(id);
    return;
  }
  if (RecentDocumentsFilePath().empty()) return;
  switch (flags) {
    case SHARD_APPIDINFO: {
      // The item and the id stay the caller's. No reference is taken, because the path is used up
      // before this call returns.
      const auto* info = static_cast<const SHARDAPPIDINFO*>(data);
      if (!info->psi || !info->pszAppID) return;
      AddToList(info->psi->path(), info->pszAppID);
      return;
    }
    case SHARD_PATHW: {
      const base::FilePath file(base::UTF16ToUTF8(static_cast<LPCWSTR>(data)));
      if (!file.IsAbsolute() || !base::PathExists(file)) return;
      AddToList(file, ProcessAppId());
      return;
    }
    default:
      LOG(WARNING) << "SHAddToRecentDocs: flag " << flags << " is not supported";
  }
}

}  // namespace platform::win
