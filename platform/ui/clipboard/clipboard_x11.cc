#include "platform/ui/clipboard/clipboard_x11.h"

#include <poll.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

#include "platform/base/strings.h"
#include "platform/ui/clipboard/clipboard_names.h"

namespace platform::ui {
namespace {

// How long one read of another program's contents may take in all before
// it gives up with what it has (nothing, when the owner never answers).
constexpr std::chrono::milliseconds kReadTimeout(2000);
using Deadline = std::chrono::steady_clock::time_point;
// The most we take from another program for one format: a sender that
// never ends its pieces is refused, not kept in memory without limit.
constexpr size_t kMaxForeignBytes = size_t{256} << 20;
// Transfers in pieces at once: each holds a copy of what it sends.
constexpr size_t kMaxTransfers = 8;

// Targets beside the MIME types, by their X names.
constexpr const char* kAtomNames[] = {
    "CLIPBOARD", "PRIMARY", "TARGETS", "UTF8_STRING", "STRING", "TEXT",
    "text/plain;charset=utf-8", "BRIVANEL_CLIPBOARD_READ", "BRIVANEL_CLIPBOARD_STOP", "ATOM",
    "INCR", "TIMESTAMP"};
enum AtomIndex {
  kClipboardAtom, kPrimaryAtom, kTargetsAtom, kUtf8StringAtom, kStringAtom, kTextAtom,
  kTextPlainUtf8Atom, kReadPropertyAtom, kStopAtom, kAtomAtom, kIncrAtom, kTimestampAtom,
  kAtomCount
};

xcb_atom_t Intern(xcb_connection_t* connection, std::string_view name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, name.size(), name.data()), nullptr);
  if (!reply) return XCB_ATOM_NONE;
  xcb_atom_t atom = reply->atom;
  free(reply);
  return atom;
}

std::string AtomName(xcb_connection_t* connection, xcb_atom_t atom) {
  xcb_get_atom_name_reply_t* reply =
      xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr);
  if (!reply) return std::string();
  std::string name(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
  free(reply);
  return name;
}

// One connection with one input-only window of its own.
struct Connection {
  xcb_connection_t* connection = nullptr;
  xcb_window_t window = 0;
  xcb_atom_t atoms[kAtomCount] = {};

  bool Open() {
    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return false;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    if (!screen) return false;
    window = xcb_generate_id(connection);
    uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &mask);
    for (int i = 0; i < kAtomCount; ++i) atoms[i] = Intern(connection, kAtomNames[i]);
    xcb_flush(connection);
    return true;
  }
  ~Connection() {
    if (connection) xcb_disconnect(connection);
  }
  xcb_atom_t Selection(ClipboardBuffer buffer) const {
    return atoms[buffer == ClipboardBuffer::kSelection ? kPrimaryAtom : kClipboardAtom];
  }
};

// Contents we own, with the text in the form most programs ask for.
struct Owned {
  ClipboardData data;
  std::string text_utf8;
  // The server time we took the selection at, for TIMESTAMP.
  xcb_timestamp_t time = XCB_CURRENT_TIME;
};

class X11Clipboard : public Clipboard {
 public:
  bool Start() {
    if (!owner_.Open() || !reader_.Open()) return false;
    thread_ = std::thread([this] { ServeRequests(); });
    return true;
  }

  ~X11Clipboard() override {
    if (!thread_.joinable()) return;
    xcb_client_message_event_t stop = {};
    stop.response_type = XCB_CLIENT_MESSAGE;
    stop.format = 32;
    stop.window = owner_.window;
    stop.type = owner_.atoms[kStopAtom];
    xcb_send_event(owner_.connection, 0, owner_.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&stop));
    xcb_flush(owner_.connection);
    thread_.join();
  }

  void Commit(ClipboardBuffer buffer, ClipboardData data) override {
    if (data.empty()) return;
    // Owners say when they took the selection (TIMESTAMP), so a real
    // server time rather than "now".
    const xcb_timestamp_t time = ServerTime();
    {
      std::lock_guard<std::mutex> guard(lock_);
      auto owned = std::make_shared<Owned>();
      // Converted once here rather than for every program that asks.
      if (data.has_text) owned->text_utf8 = base::UTF16ToUTF8(data.text);
      owned->data = std::move(data);
      owned->time = time;
      owned_[Index(buffer)] = std::move(owned);
      owning_[Index(buffer)] = true;
    }
    xcb_set_selection_owner(owner_.connection, owner_.window, owner_.Selection(buffer), time);
    xcb_flush(owner_.connection);
  }

  void Clear(ClipboardBuffer buffer) override {
    bool owned;
    {
      std::lock_guard<std::mutex> guard(lock_);
      owned = owning_[Index(buffer)];
      owned_[Index(buffer)].reset();
      owning_[Index(buffer)] = false;
    }
    // Another program's contents are not ours to drop; ours go with the
    // ownership.
    if (owned) {
      xcb_set_selection_owner(owner_.connection, XCB_NONE, owner_.Selection(buffer),
                              XCB_CURRENT_TIME);
      xcb_flush(owner_.connection);
    }
  }

  ClipboardData ReadContents(ClipboardBuffer buffer,
                             const std::vector<std::string_view>* formats) override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (owning_[Index(buffer)]) return owned_[Index(buffer)]->data;
    }
    return ReadForeign(buffer, formats);
  }

 private:
  static int Index(ClipboardBuffer buffer) { return buffer == ClipboardBuffer::kSelection; }

  // The server's time now: that of the notice of an empty append to a
  // property of the reading window; "now" (CURRENT_TIME) when no notice
  // comes within a short bound.
  xcb_timestamp_t ServerTime() {
    std::lock_guard<std::mutex> guard(read_lock_);
    xcb_connection_t* c = reader_.connection;
    while (xcb_generic_event_t* stale = xcb_poll_for_event(c)) free(stale);
    const xcb_atom_t property = reader_.atoms[kTimestampAtom];
    xcb_change_property(c, XCB_PROP_MODE_APPEND, reader_.window, property, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    xcb_flush(c);
    const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
        const bool ours = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                          notify->window == reader_.window && notify->atom == property;
        const xcb_timestamp_t time = notify->time;
        free(event);
        if (ours) return time;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0 || xcb_connection_has_error(c)) return XCB_CURRENT_TIME;
      pollfd fd = {xcb_get_file_descriptor(c), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left));
    }
  }

  // What we serve for `target`; false for a target we do not have.
  bool Serve(const Owned& owned, xcb_atom_t target, xcb_atom_t* type, std::string* bytes,
             std::vector<xcb_atom_t>* targets) {
    const ClipboardData& data = owned.data;
    const xcb_atom_t* a = owner_.atoms;
    if (target == a[kTimestampAtom]) {
      targets->push_back(owned.time);
      *type = XCB_ATOM_INTEGER;
      return true;
    }
    if (target == a[kTargetsAtom]) {
      targets->push_back(a[kTargetsAtom]);
      targets->push_back(a[kTimestampAtom]);
      if (data.has_text || data.has_ansi_text) {
        for (int i : {kUtf8StringAtom, kStringAtom, kTextAtom, kTextPlainUtf8Atom})
          targets->push_back(a[i]);
        targets->push_back(Intern(owner_.connection, kMimeTypeText));
      }
      // Raw formats under the names other programs know them by.
      for (const std::string& name : Clipboard::NamesOf(data))
        if (name != kMimeTypeText)
          targets->push_back(Intern(owner_.connection, PlatformFormatName(name)));
      *type = a[kAtomAtom];
      return true;
    }
    std::string name;
    if (target == a[kUtf8StringAtom] || target == a[kTextAtom] ||
        target == a[kTextPlainUtf8Atom]) {
      name = std::string(kMimeTypeText);
    } else if (target == a[kStringAtom]) {
      // Latin-1: what cannot be said in it is replaced.
      if (!data.has_text && !data.has_ansi_text) return false;
      if (data.has_text) {
        for (char16_t unit : data.text) bytes->push_back(unit < 0x100 ? static_cast<char>(unit) : '?');
      } else {
        *bytes = data.ansi_text;
      }
      *type = a[kStringAtom];
      return true;
    } else {
      name = AtomName(owner_.connection, target);
    }
    if (name == kMimeTypeText && data.has_text) {
      *bytes = owned.text_utf8;
    } else if (!Clipboard::DataOf(data, name, bytes) &&
               !Clipboard::DataOf(data, ScriptFormatName(name), bytes)) {
      return false;
    }
    *type = target == a[kTextAtom] ? a[kUtf8StringAtom] : target;
    return true;
  }

  void AnswerRequest(const xcb_selection_request_event_t* request) {
    xcb_selection_notify_event_t notify = {};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request->time;
    notify.requestor = request->requestor;
    notify.selection = request->selection;
    notify.target = request->target;
    notify.property = XCB_ATOM_NONE;
    // Old clients name no property: the target is the property then.
    xcb_atom_t property = request->property == XCB_ATOM_NONE ? request->target : request->property;
    ClipboardBuffer buffer = request->selection == owner_.atoms[kPrimaryAtom]
                                 ? ClipboardBuffer::kSelection
                                 : ClipboardBuffer::kCopyPaste;
    std::shared_ptr<const Owned> owned;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (owning_[Index(buffer)]) owned = owned_[Index(buffer)];
    }
    xcb_atom_t type = XCB_ATOM_NONE;
    std::string bytes;
    std::vector<xcb_atom_t> targets;
    if (owned && Serve(*owned, request->target, &type, &bytes, &targets)) {
      if (!targets.empty()) {
        xcb_change_property(owner_.connection, XCB_PROP_MODE_REPLACE, request->requestor,
                            property, type, 32, targets.size(), targets.data());
        notify.property = property;
      } else if (bytes.size() <= PieceSize()) {
        xcb_change_property(owner_.connection, XCB_PROP_MODE_REPLACE, request->requestor,
                            property, type, 8, bytes.size(), bytes.data());
        notify.property = property;
      } else if (StartIncrementalTransfer(request->requestor, property, type, std::move(bytes))) {
        notify.property = property;
      }
    }
    xcb_send_event(owner_.connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
    xcb_flush(owner_.connection);
  }

  // Larger contents go in pieces of this size (never more than one request
  // to the server can carry).
  size_t PieceSize() const {
    constexpr size_t kPiece = 256 << 10;
    size_t max_bytes = xcb_get_maximum_request_length(owner_.connection) * size_t{4} - 64;
    return std::min(kPiece, max_bytes);
  }

  // An incremental transfer: the size announced under INCR, then a piece
  // each time the requestor deletes the property, then an empty piece.
  struct Transfer {
    xcb_window_t requestor;
    xcb_atom_t property;
    xcb_atom_t type;
    std::string bytes;
    size_t offset = 0;
    std::chrono::steady_clock::time_point last_progress;
  };

  // False, and the request refused, when too many are under way.
  bool StartIncrementalTransfer(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type,
                                std::string bytes) {
    auto now = std::chrono::steady_clock::now();
    // Requestors that went away mid-transfer never ask again.
    std::erase_if(transfers_, [&](const Transfer& t) {
      return now - t.last_progress > std::chrono::seconds(10) ||
             (t.requestor == requestor && t.property == property);
    });
    if (transfers_.size() >= kMaxTransfers) return false;
    uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(owner_.connection, requestor, XCB_CW_EVENT_MASK, &mask);
    uint32_t size = static_cast<uint32_t>(std::min<size_t>(bytes.size(), UINT32_MAX));
    xcb_change_property(owner_.connection, XCB_PROP_MODE_REPLACE, requestor, property,
                        owner_.atoms[kIncrAtom], 32, 1, &size);
    transfers_.push_back({requestor, property, type, std::move(bytes), 0, now});
    return true;
  }

  void OnPropertyDeleted(const xcb_property_notify_event_t* event) {
    if (event->state != XCB_PROPERTY_DELETE) return;
    auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
      return t.requestor == event->window && t.property == event->atom;
    });
    if (it == transfers_.end()) return;
    size_t piece = std::min(PieceSize(), it->bytes.size() - it->offset);
    xcb_change_property(owner_.connection, XCB_PROP_MODE_REPLACE, it->requestor, it->property,
                        it->type, 8, piece, it->bytes.data() + it->offset);
    xcb_flush(owner_.connection);
    if (piece == 0) {
      // The empty piece has ended it; the requestor's events are its own.
      uint32_t mask = XCB_EVENT_MASK_NO_EVENT;
      xcb_change_window_attributes(owner_.connection, it->requestor, XCB_CW_EVENT_MASK, &mask);
      xcb_flush(owner_.connection);
      transfers_.erase(it);
      return;
    }
    it->offset += piece;
    it->last_progress = std::chrono::steady_clock::now();
  }

  void ServeRequests() {
    while (xcb_generic_event_t* event = xcb_wait_for_event(owner_.connection)) {
      uint8_t kind = event->response_type & 0x7f;
      if (kind == XCB_SELECTION_REQUEST) {
        AnswerRequest(reinterpret_cast<xcb_selection_request_event_t*>(event));
      } else if (kind == XCB_PROPERTY_NOTIFY) {
        OnPropertyDeleted(reinterpret_cast<xcb_property_notify_event_t*>(event));
      } else if (kind == XCB_SELECTION_CLEAR) {
        auto* clear = reinterpret_cast<xcb_selection_clear_event_t*>(event);
        int index = clear->selection == owner_.atoms[kPrimaryAtom];
        std::lock_guard<std::mutex> guard(lock_);
        owning_[index] = false;
        owned_[index].reset();
      } else if (kind == XCB_CLIENT_MESSAGE &&
                 reinterpret_cast<xcb_client_message_event_t*>(event)->type ==
                     owner_.atoms[kStopAtom]) {
        free(event);
        return;
      }
      free(event);
    }
  }

  // One conversion of another program's selection to `target` on the
  // reading connection, incremental transfers included; false when the
  // owner refuses, or stays silent until `deadline`, which every answer
  // moves on.
  bool Convert(ClipboardBuffer buffer, xcb_atom_t target, Deadline& deadline, xcb_atom_t* type,
               std::string* out) {
    xcb_connection_t* c = reader_.connection;
    // Late answers to earlier reads that gave up are not this one's.
    while (xcb_generic_event_t* stale = xcb_poll_for_event(c)) free(stale);
    out->clear();
    xcb_convert_selection(c, reader_.window, reader_.Selection(buffer), target,
                          reader_.atoms[kReadPropertyAtom], XCB_CURRENT_TIME);
    xcb_flush(c);
    bool incremental = false;
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        uint8_t kind = event->response_type & 0x7f;
        if (!incremental && kind == XCB_SELECTION_NOTIFY &&
            reinterpret_cast<xcb_selection_notify_event_t*>(event)->target == target) {
          bool refused =
              reinterpret_cast<xcb_selection_notify_event_t*>(event)->property == XCB_ATOM_NONE;
          free(event);
          if (refused) return false;
          std::string chunk;
          if (!ReadProperty(type, &chunk)) return false;
          deadline = std::chrono::steady_clock::now() + kReadTimeout;
          if (*type != reader_.atoms[kIncrAtom]) {
            *out = std::move(chunk);
            return true;
          }
          // Deleting the announcement (ReadProperty did) asks for the first
          // piece; each piece read and deleted asks for the next, and an
          // empty one ends the transfer.
          incremental = true;
          continue;
        }
        if (incremental && kind == XCB_PROPERTY_NOTIFY) {
          auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
          bool piece = notify->window == reader_.window &&
                       notify->atom == reader_.atoms[kReadPropertyAtom] &&
                       notify->state == XCB_PROPERTY_NEW_VALUE;
          free(event);
          if (!piece) continue;
          std::string chunk;
          if (!ReadProperty(type, &chunk)) return false;
          deadline = std::chrono::steady_clock::now() + kReadTimeout;
          if (chunk.empty()) return true;
          if (out->size() + chunk.size() > kMaxForeignBytes) {
            out->clear();
            return false;
          }
          out->append(chunk);
          continue;
        }
        free(event);
      }
      if (xcb_connection_has_error(c)) return false;
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - std::chrono::steady_clock::now())
                                      .count());
      if (left <= 0) {
        // A transfer cut short leaves nothing rather than a part.
        out->clear();
        return false;
      }
      pollfd fd = {xcb_get_file_descriptor(c), POLLIN, 0};
      poll(&fd, 1, left);
    }
  }

  // Reads and deletes the reading property.
  bool ReadProperty(xcb_atom_t* type, std::string* out) {
    xcb_connection_t* c = reader_.connection;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 1, reader_.window, reader_.atoms[kReadPropertyAtom],
                            XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
        nullptr);
    if (!reply) return false;
    *type = reply->type;
    const char* value = static_cast<const char*>(xcb_get_property_value(reply));
    out->assign(value, xcb_get_property_value_length(reply) * (reply->format / 8));
    free(reply);
    xcb_flush(c);
    return true;
  }

  ClipboardData ReadForeign(ClipboardBuffer buffer, const std::vector<std::string_view>* formats) {
    // Contents only of the formats asked for; the others are listed.
    auto wanted = [formats](std::string_view name) {
      return !formats || std::find(formats->begin(), formats->end(), name) != formats->end();
    };
    std::lock_guard<std::mutex> guard(read_lock_);
    ClipboardData data;
    xcb_atom_t type;
    std::string bytes;
    Deadline deadline = std::chrono::steady_clock::now() + kReadTimeout;
    if (!Convert(buffer, reader_.atoms[kTargetsAtom], deadline, &type, &bytes)) return data;
    std::vector<xcb_atom_t> targets(bytes.size() / sizeof(xcb_atom_t));
    std::memcpy(targets.data(), bytes.data(), targets.size() * sizeof(xcb_atom_t));
    auto has = [&](xcb_atom_t atom) {
      return std::find(targets.begin(), targets.end(), atom) != targets.end();
    };
    const xcb_atom_t* a = reader_.atoms;
    std::string value;
    if (!wanted(kMimeTypeText)) {
      data.has_text = has(a[kUtf8StringAtom]);
      data.has_ansi_text = !data.has_text && has(a[kStringAtom]);
    } else if (has(a[kUtf8StringAtom]) &&
               Convert(buffer, a[kUtf8StringAtom], deadline, &type, &value)) {
      data.has_text = true;
      data.text_is_utf8 = true;
      data.text_utf8 = std::move(value);
    } else if (has(a[kStringAtom]) && Convert(buffer, a[kStringAtom], deadline, &type, &value)) {
      data.has_ansi_text = true;
      data.ansi_text = value;
    }
    for (xcb_atom_t target : targets) {
      if (target == a[kTargetsAtom] || target == a[kUtf8StringAtom] ||
          target == a[kStringAtom] || target == a[kTextAtom] ||
          target == a[kTextPlainUtf8Atom] || target == a[kTimestampAtom])
        continue;
      std::string name = AtomName(reader_.connection, target);
      // Only MIME-like names and our own: the rest are other programs'
      // private targets.
      if (name.find('/') == std::string::npos || name == kMimeTypeText) continue;
      value.clear();
      if (wanted(name) && !Convert(buffer, target, deadline, &type, &value)) continue;
      if (name == kMimeTypeHtml) {
        data.has_html = true;
        data.html_markup = base::UTF8ToUTF16(value);
        data.html_fragment_end = static_cast<uint32_t>(data.html_markup.size());
      } else if (name == kMimeTypeRtf) {
        data.has_rtf = true;
        data.rtf = value;
      } else if (name == kMimeTypeBookmarkTitle) {
        data.has_bookmark = true;
        data.bookmark_title = base::UTF8ToUTF16(value);
      } else {
        data.custom[name] = value;
      }
    }
    if (data.has_bookmark) {
      auto it = data.custom.find(kMimeTypeUriList);
      if (it != data.custom.end()) {
        std::string url = it->second.substr(0, it->second.find_first_of("\r\n"));
        data.bookmark_url = url;
        data.custom.erase(it);
      }
    }
    return data;
  }

  Connection owner_;
  Connection reader_;
  std::thread thread_;
  // Touched only on the serving thread.
  std::vector<Transfer> transfers_;
  std::mutex lock_;
  std::mutex read_lock_;
  std::shared_ptr<const Owned> owned_[2];
  bool owning_[2] = {false, false};
};

}  // namespace

std::unique_ptr<Clipboard> MakeX11Clipboard() {
  const char* display = getenv("DISPLAY");
  if (!display || !*display) return nullptr;
  auto clipboard = std::make_unique<X11Clipboard>();
  if (!clipboard->Start()) return nullptr;
  return clipboard;
}

}  // namespace platform::ui
