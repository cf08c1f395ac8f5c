/*
 * Builds messages with the Build functions of the generated proxies, damages the bytes of some,
 * and hands them to the matching Stub::Accept to see which are taken. A Sink stands behind both
 * stubs and counts the calls that get through, so a row can check the verdict and that a refused
 * message reached no method. Requests that need an answer go over a real message pipe instead,
 * with a run loop turned until the handler or the reply has recorded something. Two further tests
 * compare whole payloads byte for byte and follow values, descriptors included, from sender to
 * receiver.
 */
#include <limits>
#include "platform/content/frame_interfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/run_loop.h"
#include "platform/ipc/channel.h"
#include "platform/ipc/data_pipe.h"
#include "platform/ipc/records.h"
#include "tests/unit/quiet_renderer_host.h"

namespace platform::content {
namespace {

using base::UnguessableToken;
using base::Url;
using ipc::Message;

// Records what reaches it.
class Sink : public Renderer, public brivanel::test::QuietRendererHost {
 public:
  // Goes up once for each counted method that a stub calls. The tables expect 1 for an accepted
  // message and 0 for a refused one, so an override used in such a row has to increment it.
  int calls = 0;
  // The optionals here stay empty until the matching call arrives, and a later call overwrites
  // what an earlier one left. Tests assert that Accept succeeded before they dereference them.
  std::optional<CreateFrameParams> created;
  std::optional<CommitNavigationParams> committed;
  // Holds the read end of the body after CommitNavigation returns, so that a test can still read
  // from it.
  std::optional<ipc::DataPipeConsumerHandle> body;
  // Just the validity of the two factories is noted. The remotes themselves are not kept past the
  // call.
  bool has_factory = false;
  bool has_network_factory = false;
  std::optional<BeginNavigationParams> begun;
  std::vector<FaviconURL> icons;
  std::optional<uint32_t> color;
  // When set, CreateChildFrame lets its callback go out of scope without running it, which is how
  // a browser that drops the request looks to the sender.
  bool drop_child_frame_reply = false;

  // Renderer
  void CreateFrame(CreateFrameParams params) override {
    ++calls;
    created = std::move(params);
  }
  void DeleteFrame(int32_t) override { ++calls; }
  void CommitNavigation(int32_t, CommitNavigationParams params,
                        std::optional<ipc::DataPipeConsumerHandle> body_in,
                        PendingRemote<net::URLLoaderFactory> factory,
                        PendingRemote<net::URLLoaderFactory> network_factory) override {
    ++calls;
    committed = std::move(params);
    body = std::move(body_in);
    has_factory = factory.is_valid();
    has_network_factory = network_factory.is_valid();
  }
  void CommitFailedNavigation(int32_t, int64_t, Url, int32_t) override { ++calls; }
  void CommitSameDocument(int32_t, int64_t, Url) override { ++calls; }
  void Stop(int32_t) override { ++calls; }
  void FocusFromEdge(int32_t, bool) override { ++calls; }
  // The callback is destroyed unrun, as in the other overrides that only count. A test that waits
  // for a reply needs an override that runs its callback.
  void ExecuteScript(int32_t, int32_t, std::u16string, bool, bool,
                     ExecuteScriptCallback) override { ++calls; }
  void DispatchBeforeUnload(int32_t, bool, DispatchBeforeUnloadCallback) override { ++calls; }
  void ClosePage(int32_t, ClosePageCallback) override { ++calls; }
  void SetFocus(int32_t, bool) override { ++calls; }
  void UserActivation(int32_t) override { ++calls; }
  void SetVisibility(int32_t, bool) override { ++calls; }
  void Key(int32_t, int32_t, int32_t, int32_t, std::u16string, KeyCallback) override { ++calls; }
  void FullscreenChanged(int32_t, bool) override { ++calls; }
  void EditCommand(int32_t, platform::content::EditCommandKind, int32_t, int32_t, std::u16string,
                   EditCommandCallback) override { ++calls; }
  void CopyImageAt(int32_t, int32_t, int32_t, CopyImageAtCallback) override { ++calls; }
  void MouseEvent(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, double, double,
                  double, double, MouseEventCallback) override { ++calls; }
  void MouseWheel(int32_t, int32_t, int32_t, int32_t, bool, double, double, double,
                  double) override { ++calls; }
  void SetTitlebarArea(int32_t, int32_t, int32_t, int32_t, int32_t) override { ++calls; }
  void SetViewGeometry(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, double) override { ++calls; }
  void SetSchedulerThrottling(int32_t, bool) override { ++calls; }
  void SetRendererPreferences(int32_t, uint32_t, uint32_t, std::string) override { ++calls; }
  void SetRefreshRate(int32_t, double) override { ++calls; }
  void Find(int32_t, int32_t, std::u16string, bool, bool, bool) override { ++calls; }
  void StopFinding(int32_t, int32_t) override { ++calls; }
  void ReplaceMisspelling(int32_t, std::u16string) override { ++calls; }
  void AcceptAutofillSuggestion(int32_t, int32_t, std::u16string) override { ++calls; }
  void SetContentScripts(std::vector<ExtensionWorldItem>, std::vector<ContentScriptItem>) override {
    ++calls;
  }
  void ExtensionMessage(int32_t, int32_t, std::string) override { ++calls; }
  void ExtensionList(int32_t, std::string) override { ++calls; }
  void HidDeviceNotice(int32_t, bool, platform::content::HidDeviceItem) override { ++calls; }
  void UsbDeviceNotice(int32_t, bool, platform::content::UsbDeviceItem) override { ++calls; }
  void SerialPortNotice(int32_t, bool, platform::content::SerialPortItem) override { ++calls; }
  void AddConsoleMessage(int32_t, int32_t, std::string) override { ++calls; }
  void NotificationShown(int32_t, int32_t) override { ++calls; }
  void NotificationClicked(int32_t, int32_t) override { ++calls; }
  void NotificationClosed(int32_t, int32_t) override { ++calls; }
  void NotificationFailed(int32_t, int32_t) override { ++calls; }
  // This override and the four after it leave `calls` alone, so an accepted message for one of
  // them would still show a count of 0.
  void StorageChanged(int32_t, int32_t, std::u16string, std::u16string, std::u16string,
                      std::string, bool, bool, bool, bool) override {}
  void BroadcastMessage(int32_t, std::u16string, std::vector<uint8_t>) override {}
  void IndexedDBVersionChange(int32_t, int64_t, int64_t, int64_t) override {}
  void IndexedDBPeerChanged(int32_t, bool, int64_t) override {}
  void IndexedDBTurnGranted(int32_t, int64_t) override {}
  void ListPageResources(int32_t, ListPageResourcesCallback) override { ++calls; }
  void SerializePage(int32_t, int32_t, std::vector<std::string>, std::vector<std::string>,
                     SerializePageCallback) override {
    ++calls;
  }
  void GetPrintRecord(int32_t, int32_t, GetPrintRecordCallback) override { ++calls; }
  void CreateNewWindow(int32_t, Url, std::string, std::string, int32_t, int32_t, int32_t, int32_t,
                       bool, bool, WindowOpenDisposition, bool, std::string, bool,
                       std::vector<uint8_t>, CreateNewWindowCallback) override { ++calls; }
  void RunDialog(int32_t, JavaScriptDialogType, std::u16string, std::u16string,
                 RunDialogCallback) override { ++calls; }
  void ConfirmBeforeUnload(int32_t, bool, ConfirmBeforeUnloadCallback) override { ++calls; }
  void ClosePageRequest(int32_t) override { ++calls; }
  void SetBounds(int32_t, int32_t, int32_t, int32_t, int32_t) override { ++calls; }
  void TargetURL(int32_t, std::string) override { ++calls; }
  void CursorChanged(int32_t, int32_t, int32_t, int32_t, double, std::vector<uint8_t>) override { ++calls; }
  void ShowAutofillPopup(int32_t, int32_t, double, double, double, double,
                         std::vector<std::u16string>, std::vector<std::u16string>, bool) override {
    ++calls;
  }
  void DraggableRegions(int32_t, std::vector<DraggableRegionItem>) override { ++calls; }
  void Fullscreen(int32_t, bool) override { ++calls; }
  void RequestPointerLock(int32_t, bool, bool, RequestPointerLockCallback) override { ++calls; }
  void RequestKeyboardLock(int32_t, bool, RequestKeyboardLockCallback) override { ++calls; }
  void BeforeUnloadHandlers(int32_t, bool) override { ++calls; }
  // Answers at once with an empty string, so a caller that waits for the reply is not left
  // hanging. SetCookie does the same with false.
  void GetCookies(int32_t, platform::base::Url, GetCookiesCallback callback) override {
    ++calls;
    std::move(callback).Run(std::string());
  }
  void SetCookie(int32_t, platform::base::Url, std::string, SetCookieCallback callback) override {
    ++calls;
    std::move(callback).Run(false);
  }
  void ConnectWebSocket(int32_t, platform::base::Url, std::vector<std::string>,
                        platform::ipc::PendingRemote<platform::net::WebSocketHandshakeClient>) override { ++calls; }
  // The reply is never given. The test that sends this request watches the verdict of Accept and
  // ignores the answer.
  void RequestMediaStream(int32_t, int32_t, int32_t, RequestMediaStreamCallback) override {
    ++calls;
  }
  // RendererHost
  void DidCommit(int32_t, int64_t, Url, std::string) override { ++calls; }
  void BeginNavigation(int32_t, BeginNavigationParams params) override {
    ++calls;
    begun = std::move(params);
  }
  void DidCommitSameDocument(int32_t, Url, bool) override { ++calls; }
  void CreateChildFrame(int32_t, UnguessableToken, std::string,
                        CreateChildFrameCallback callback) override {
    ++calls;
    // Two different numbers, so that a swap of the two reply values on the way back would show.
    if (!drop_child_frame_reply) std::move(callback).Run(7, 8);
  }
  void Detached(int32_t) override { ++calls; }
  void TitleChanged(int32_t, std::string) override { ++calls; }
  void DOMContentLoaded(int32_t) override { ++calls; }
  void DidFinishLoad(int32_t, Url) override { ++calls; }
  void DidFailLoad(int32_t, Url, int32_t) override { ++calls; }
  void FaviconURLs(int32_t, std::vector<FaviconURL> urls) override {
    ++calls;
    icons = std::move(urls);
  }
  void ThemeColor(int32_t, std::optional<uint32_t> value) override {
    ++calls;
    // An absent colour also overwrites, so an empty `color` can mean either that no call came or
    // that one came without a colour.
    color = value;
  }
  void TakeFocus(int32_t, bool) override { ++calls; }
  void Console(int32_t, int32_t, std::string, int32_t, std::string) override { ++calls; }
};

// A sender can only write what the proxies write; these put the bytes a
// forged message would have in place of a proxy's.
Message Patched(std::optional<Message> message, std::string_view from, std::string_view to) {
  // Replaces the first match of `from` in place. `from` has to occur in the payload and `to`
  // should have the same length, since the copy writes to.size() bytes and moves nothing. With
  // "http" and "HTTP" four bytes change, every length and offset in the record stays true, and the
  // spelling of the URL is the one thing wrong.
  std::vector<uint8_t>& bytes = message->payload;
  auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
  EXPECT_NE(at, bytes.end());
  std::memcpy(&*at, to.data(), to.size());
  return std::move(*message);
}
// `at` counts from the start of the payload, message header included, and must lie inside it.
Message WithByte(std::optional<Message> message, size_t at, uint8_t value) {
  message->payload[at] = value;
  return std::move(*message);
}
// Appends eight zero bytes and alters none of those already there, so the record itself is still
// well formed and the surplus after it is the sole reason to refuse.
Message WithTail(std::optional<Message> message) {
  message->payload.resize(message->payload.size() + 8);
  return std::move(*message);
}
// Changes the id the stub dispatches on and leaves the payload as it was built.
Message Renamed(std::optional<Message> message, uint32_t id) {
  message->name = id;
  return std::move(*message);
}

// Parameters that pass every check as long as the arguments do, so a row fails for the argument it
// varies. A main frame passes kNoRoutingId as its parent; a child passes a routing id that is
// neither 0 nor its own. Each call makes a new token, so a test that compares tokens has to read
// it from the result.
CreateFrameParams Frame(int32_t routing_id, int32_t parent, uint32_t flags) {
  CreateFrameParams p;
  p.routing_id = routing_id;
  p.frame_tree_node_id = 3;
  p.parent_routing_id = parent;
  p.token = UnguessableToken::Create();
  p.name = "n";
  p.user_agent = "ua";
  p.renderer_flags = flags;
  return p;
}

// A commit that is valid apart from its arguments. The offset has to fit the length: 1 of 2 is
// taken, 2 of 1 is refused, and 0 of 0 stands for no history yet. A status of -1 is taken too, for
// a document that had no headers.
CommitNavigationParams Commit(int32_t status, int32_t offset, int32_t length,
                              std::string origin = "https://a.test") {
  CommitNavigationParams p;
  p.navigation_id = 4;
  p.url = Url("https://a.test/x");
  p.origin = std::move(origin);
  p.origin_url = Url("https://a.test/");
  p.mime_type = "text/html";
  p.http_status_code = status;
  p.http_status_text = "OK";
  p.history_offset = offset;
  p.history_length = length;
  return p;
}

// The method is the part that varies; the tables pass a plain word, a word with a space in it and
// an empty one.
BeginNavigationParams Begin(std::string method) {
  BeginNavigationParams p;
  p.url = Url("https://a.test/next");
  p.method = std::move(method);
  // The zero in the middle would cut the body short if any step treated it as a C string.
  // ValuesArriveAsSent compares all four bytes.
  p.body = {1, 2, 0, 3};
  p.has_user_gesture = true;
  p.initiator_frame_token = UnguessableToken::Create();
  return p;
}

// Two icons, of which just the second takes `type`; the first keeps its default. A bad type
// therefore sits behind a good record, and the stub has to check past the first element to find
// it.
std::optional<Message> Icons(int32_t type) {
  std::vector<FaviconURL> icons(2);
  icons[0].icon_url = Url("https://a.test/a.ico");
  icons[1].icon_url = Url("https://a.test/b.png");
  // The cast lets through numbers the enum does not name, which is how the row with type 3 gets
  // built.
  icons[1].icon_type = static_cast<FaviconIconType>(type);
  return RendererHost::Proxy::BuildFaviconURLs(1, std::move(icons));
}

// Fixes the routing id and the source name, so level, text and line number are the parts a row can
// get wrong.
std::optional<Message> ConsoleLine(int32_t level, std::string text, int32_t line) {
  return RendererHost::Proxy::BuildConsole(1, level, std::move(text), line, "a.js");
}

// Writes two lower-case digits for each byte, high half first, in payload order: the bytes 0x0b
// 0x00 give "0b00". Numbers of several bytes thus read in the order they are stored, not as they
// would be written.
std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// An optional number is a presence bit and the value; an array of records
// an array of pointers, each record after the array in order.
// A popup request of `values` values and `labels` labels, each `length`
// units long.
std::optional<platform::ipc::Message> Popup(int32_t field, double x, double y, double w, double h,
                                            size_t values, size_t labels, size_t length) {
  // Values and labels have separate counts so that a row can make them differ, but share one text
  // length. The rectangle goes in unchecked, which allows the edge case: x 2147483000 and width
  // 1000 each fit 32 bits, yet the right edge, 2147484000, is past 2147483647. At the other limit
  // x -2147483648 with width 2147483647 ends at -1 and is taken.
  return RendererHost::Proxy::BuildShowAutofillPopup(
      1, field, x, y, w, h, std::vector<std::u16string>(values, std::u16string(length, u'v')),
      std::vector<std::u16string>(labels, std::u16string(length, u'l')), false);
}

// Sender and receiver could change their layout together and still understand each other, so round
// trips would not notice. The literal bytes here do, and any change to the format has to change
// them as well.
TEST(FrameInterfacesTest, RecordsAreLaidOutByteForByte) {
  // Four different bytes make the order visible: 0xAABBCCDD is stored little-endian as dd cc bb
  // aa. The record size 0x18 is 24 bytes: 8 of header, 4 of routing id, 4 of presence, 4 of colour
  // and 4 of padding.
  std::optional<Message> color = RendererHost::Proxy::BuildThemeColor(1, 0xAABBCCDDu);
  EXPECT_EQ(color->name, RendererHost::kThemeColorId);
  EXPECT_EQ(Hex(color->payload),
            "10000000000000000000000000000000"  // message header
            "1800000000000000"                  // record header
            "01000000" "01000000"               // routing id, presence
            "ddccbbaa" "00000000");             // the colour
  std::vector<FaviconURL> icons(1);
  icons[0].icon_url = Url("about:blank");
  icons[0].icon_type = FaviconIconType::kTouchIcon;
  // Each pointer holds the distance from its own position to its target. The one to the urls is 8,
  // as the array follows directly; the one to the url is 0x10, as it has to skip itself and the 8
  // bytes of type and padding. The string gives its size as 0x13, which is 8 of header and 11
  // characters, and five zeros then fill it up to 24 bytes. That padding is not part of the stated
  // size.
  std::optional<Message> favicons = RendererHost::Proxy::BuildFaviconURLs(1, std::move(icons));
  EXPECT_EQ(Hex(favicons->payload),
            "10000000000000000000000000000000"
            "1800000000000000" "0100000000000000" "0800000000000000"  // -> urls
            "1000000001000000" "0800000000000000"                     // one pointer
            "1800000000000000" "1000000000000000" "0100000000000000"  // -> url, type
            "130000000b000000" "61626f75743a626c616e6b0000000000");   // "about:blank"
}

// One row of a table. The message is moved into Accept, so a row can be used once and the loops
// take it by non-const reference.
struct Case {
  const char* what;
  Message message;
  bool accepted;
};

// The proxy builds bad values without complaint, and the rows depend on that: each check exercised
// here is made on the receiving side. A new rule in the stub wants a row that breaks it and
// nothing else, next to one that is just inside it.
TEST(FrameInterfacesTest, RendererHostStubTakesOnlyWhatASenderCouldSend) {
  using P = RendererHost::Proxy;
  // Accepted wherever a URL is wanted, so a row that uses it is refused for some other field.
  const Url blank("about:blank");
  // The record starts after the 16-byte message header; the flag byte of
  // TakeFocus and of ThemeColor (the colour's presence) follows the
  // routing id.
  constexpr size_t kFlagByte = ipc::records::kMessageHeaderSize + 12;
  // kFlagByte comes to 28: 16 bytes of message header, 8 of record header and 4 of routing id.
  // Writing 0 there marks the colour absent while its value stays behind, a state no proxy writes.
  // A flag must be exactly 0 or 1, so 2 is refused even though it would count as true. The
  // suggestion rows past the limits use the literals 513 and 1025 while the accepted row uses the
  // constants, so both need attention when a limit moves.
  Case cases[] = {
      {"title", *P::BuildTitleChanged(1, "T"), true},
      {"title not UTF-8", *P::BuildTitleChanged(1, "\xff"), false},
      {"routing id 0", *P::BuildTitleChanged(0, "T"), false},
      {"trailing bytes", WithTail(P::BuildDOMContentLoaded(1)), false},
      {"load", *P::BuildDidFinishLoad(2, blank), true},
      {"load URL not canonical",
       Patched(P::BuildDidFinishLoad(2, Url("http://a/")), "http", "HTTP"), false},
      {"failure", *P::BuildDidFailLoad(2, blank, -3), true},
      {"failure code not an error", *P::BuildDidFailLoad(2, blank, 0), false},
      {"console line", *ConsoleLine(3, "Uncaught x", 7), true},
      {"console level past error", *ConsoleLine(4, "x", 7), false},
      {"console text not UTF-8", *ConsoleLine(1, "\xc3", 7), false},
      {"console line negative", *ConsoleLine(1, "x", -1), false},
      {"icons", *Icons(2), true},
      {"icon type past the last", *Icons(3), false},
      {"no theme colour", *P::BuildThemeColor(1, std::nullopt), true},
      {"an absent colour with a value",
       WithByte(P::BuildThemeColor(1, 0x00ABCDEFu), kFlagByte, 0), false},
      {"focus", WithByte(P::BuildTakeFocus(1, false), kFlagByte, 1), true},
      {"a flag byte with a stray bit", WithByte(P::BuildTakeFocus(1, false), kFlagByte, 2),
       false},
      {"navigation", *P::BuildBeginNavigation(1, Begin("POST")), true},
      {"method not a word", *P::BuildBeginNavigation(1, Begin("GE T")), false},
      {"method empty", *P::BuildBeginNavigation(1, Begin("")), false},
      {"commit origin empty", *P::BuildDidCommit(1, 2, blank, ""), false},
      {"commit navigation id 0", *P::BuildDidCommit(1, 0, blank, "null"), false},
      {"child frame not sent as a request",
       *P::BuildCreateChildFrame(1, UnguessableToken::Create(), "c", 0), false},
      {"unknown id", Renamed(P::BuildDOMContentLoaded(1), 99), false},
      {"cursor", *P::BuildCursorChanged(1, 2, 0, 0, 1, {}), true},
      {"custom cursor", *P::BuildCursorChanged(1, 45, 3, 4, 2, {1, 2, 3}), true},
      {"an image on another cursor", *P::BuildCursorChanged(1, 2, 0, 0, 1, {1}), false},
      {"cursor type past the last", *P::BuildCursorChanged(1, 54, 0, 0, 1, {}), false},
      {"cursor scale 0", *P::BuildCursorChanged(1, 45, 0, 0, 0, {1}), false},
      {"cursor image too large",
       *P::BuildCursorChanged(1, 45, 0, 0, 1, std::vector<uint8_t>(kMaxCursorImageBytes + 1)), false},
      {"suggestions", *Popup(1, 10, 20, 200, 20, 3, 3, 5), true},
      {"suggestions at the limits",
       *Popup(1, -2147483648.0, 0, 2147483647.0, 0, kMaxSuggestionCount, kMaxSuggestionCount,
              kMaxSuggestionTextLength), true},
      {"fewer labels than values", *Popup(1, 0, 0, 10, 10, 3, 2, 1), false},
      {"more labels than values", *Popup(1, 0, 0, 10, 10, 2, 3, 1), false},
      {"a row past the most", *Popup(1, 0, 0, 10, 10, 513, 513, 1), false},
      {"a text past the longest", *Popup(1, 0, 0, 10, 10, 1, 1, 1025), false},
      {"bounds not a number", *Popup(1, std::nan(""), 0, 10, 10, 1, 1, 1), false},
      {"bounds infinite", *Popup(1, 0, 0, INFINITY, 10, 1, 1, 1), false},
      {"bounds past 32 bits", *Popup(1, 2147483648.0, 0, 10, 10, 1, 1, 1), false},
      {"an edge past 32 bits", *Popup(1, 2147483000.0, 0, 1000, 10, 1, 1, 1), false},
      {"negative size", *Popup(1, 0, 0, -1, 10, 1, 1, 1), false},
      {"field 0", *Popup(0, 0, 0, 10, 10, 1, 1, 1), false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new Sink for each row starts the count at zero, so no row sees the calls of another.
    Sink sink;
    // The responder is left empty, which suits messages that expect no answer. CreateChildFrame
    // does expect one, and its row is refused here although its values are good.
    EXPECT_EQ(RendererHost::Stub::Accept(&sink, std::move(c.message), {}), c.accepted);
    // Checked apart from the verdict, so that a stub which calls the method first and refuses
    // afterwards would fail.
    EXPECT_EQ(sink.calls, c.accepted ? 1 : 0);
  }
}

// Covers the opposite direction, where the chosen value goes back to the page. The limit is the
// one the popup texts have, counted in UTF-16 units: exactly kMaxSuggestionTextLength is taken and
// one more is not. Field 0 is refused even with a good value.
TEST(FrameInterfacesTest, AutofillValueIsBounded) {
  using P = Renderer::Proxy;
  Case cases[] = {
      {"a value", *P::BuildAcceptAutofillSuggestion(1, 3, u"abc"), true},
      {"the longest value",
       *P::BuildAcceptAutofillSuggestion(1, 3, std::u16string(kMaxSuggestionTextLength, u'a')), true},
      {"a value past the longest",
       *P::BuildAcceptAutofillSuggestion(1, 3, std::u16string(kMaxSuggestionTextLength + 1, u'a')),
       false},
      {"field 0", *P::BuildAcceptAutofillSuggestion(1, 0, u"abc"), false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sink sink;
    EXPECT_EQ(Renderer::Stub::Accept(&sink, std::move(c.message), {}), c.accepted);
    EXPECT_EQ(sink.calls, c.accepted ? 1 : 0);
  }
}

// The same scheme for what the browser sends: the renderer checks its messages just as strictly.
// Adding 1 to kRendererFlagMask sets the lowest bit the mask leaves clear, so that row stays an
// unknown flag when flags are added.
TEST(FrameInterfacesTest, RendererStubTakesOnlyWhatASenderCouldSend) {
  using P = Renderer::Proxy;
  const Url url("https://a.test/x");
  Case cases[] = {
      {"main frame", *P::BuildCreateFrame(Frame(5, kNoRoutingId, kRendererFlagTestIpc)), true},
      {"child frame", *P::BuildCreateFrame(Frame(5, 2, 0)), true},
      {"unknown flag", *P::BuildCreateFrame(Frame(5, 2, kRendererFlagMask + 1)), false},
      {"its own parent", *P::BuildCreateFrame(Frame(5, 5, 0)), false},
      {"parent 0", *P::BuildCreateFrame(Frame(5, 0, 0)), false},
      {"routing id 0", *P::BuildCreateFrame(Frame(0, kNoRoutingId, 0)), false},
      {"empty token",
       [] {
         // Frame always fills in a token, so it has to be replaced with a default-constructed one
         // to get an empty token across.
         CreateFrameParams p = Frame(5, kNoRoutingId, 0);
         p.token = UnguessableToken();
         return *P::BuildCreateFrame(std::move(p));
       }(),
       false},
      {"commit", *P::BuildCommitNavigation(1, Commit(200, 1, 2), std::nullopt, {}, {}), true},
      {"no headers", *P::BuildCommitNavigation(1, Commit(-1, 0, 0), std::nullopt, {}, {}), true},
      {"status past 999", *P::BuildCommitNavigation(1, Commit(1000, 0, 0), std::nullopt, {}, {}),
       false},
      {"offset past the history", *P::BuildCommitNavigation(1, Commit(200, 2, 1), std::nullopt, {}, {}),
       false},
      {"origin empty", *P::BuildCommitNavigation(1, Commit(200, 0, 0, ""), std::nullopt, {}, {}),
       false},
      {"error document", *P::BuildCommitFailedNavigation(1, 2, url, -2), true},
      {"error document without an error", *P::BuildCommitFailedNavigation(1, 2, url, 1), false},
      {"same document id 0", *P::BuildCommitSameDocument(1, 0, url), false},
      {"stop frame -1", *P::BuildStop(-1), false},
      {"wheel", *P::BuildMouseWheel(1, 0, 1, 1, false, 1, 2, 0, -120), true},
      {"wheel units 2", *P::BuildMouseWheel(1, 0, 1, 2, false, 1, 2, 0, -120), false},
      {"wheel delta infinite",
       *P::BuildMouseWheel(1, 0, 1, 1, false, 1, 2, 0, std::numeric_limits<double>::infinity()), false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sink sink;
    EXPECT_EQ(Renderer::Stub::Accept(&sink, std::move(c.message), {}), c.accepted);
    EXPECT_EQ(sink.calls, c.accepted ? 1 : 0);
  }
}

// A capture request names only what getUserMedia and getDisplayMedia ask
// for: a renderer that asks for anything else (a desktop capture by the
// older road, a display capture with a microphone) is refused.
TEST(FrameInterfacesTest, MediaStreamRequestsTakeOnlyWhatAPageCallAsks) {
  // The two types are judged as a pair, not each by itself: audio 8 is taken with video 7 but
  // refused alone or with video 2, and audio 1 goes with video 2 but not with video 7.
  const struct {
    int32_t audio;
    int32_t video;
    bool accepted;
  } cases[] = {
      {1, 0, true}, {0, 2, true}, {1, 2, true}, {0, 7, true}, {8, 7, true},
      {0, 0, false},   // nothing asked
      {8, 0, false},   // display audio alone
      {1, 7, false},   // a microphone with a screen
      {8, 2, false},   // display audio with a camera
      {6, 5, false},   // the older desktop capture
      {3, 4, false},   // the older page capture
      {0, 9, false}, {0, 10, false}, {2, 0, false}, {0, 1, false}, {-1, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.audio << "/" << c.video);
    // Gives this thread its task queue. It comes before the pipe and the run loop that use it, and
    // being declared first it is destroyed last.
    base::SingleThreadTaskExecutor executor;
    Sink sink;
    // Three states: empty while the message is under way, then true or false. The wait below
    // relies on telling a refusal from a message that has not arrived.
    std::optional<bool> accepted;
    auto [near, far] = ipc::CreateMessagePipe();
    // The request goes over a pipe because Accept needs a responder to carry the reply. The
    // handler holds plain pointers to `sink` and `accepted`, which are declared before the pipe
    // and so outlive both of its ends.
    far->set_handler(base::BindRepeating(
        [](Sink* sink, std::optional<bool>* accepted, Message message, ipc::Responder responder) {
          const bool taken = RendererHost::Stub::Accept(sink, std::move(message), std::move(responder));
          *accepted = taken;
          return taken;
        },
        &sink, &accepted));
    RendererHost::Proxy host(near.get());
    host.RequestMediaStream(1, c.audio, c.video, base::BindOnce([](int32_t, std::vector<MediaStreamTrackItem>) {}));
    // RunUntilIdle returns when nothing is ready, which can be before the message has come
    // through, hence the repetition. The bound turns a lost message into a failure instead of a
    // hang: `accepted` is then still empty and equals neither true nor false.
    for (int i = 0; i < 10000 && !accepted; ++i) base::RunLoop().RunUntilIdle();
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(sink.calls, c.accepted ? 1 : 0);
  }
}

TEST(FrameInterfacesTest, HidRequestsTakeOnlyFiltersAPageCouldMake) {
  // A negative argument leaves the part out: its flag is false and its value 0. So filter(0x1234,
  // 2, -1, -1) names a vendor and a product, with both usage fields absent and zero. The zero
  // matters, since a value under a false flag is refused.
  auto filter = [](int vendor, int product, int page, int usage) {
    HidFilterItem f;
    f.has_vendor_id = vendor >= 0;
    f.has_product_id = product >= 0;
    f.has_usage_page = page >= 0;
    f.has_usage = usage >= 0;
    f.vendor_id = vendor < 0 ? 0 : vendor;
    f.product_id = product < 0 ? 0 : product;
    f.usage_page = page < 0 ? 0 : page;
    f.usage = usage < 0 ? 0 : usage;
    return f;
  };
  // The usage page alone would make an acceptable filter, so the vendor id without its flag is
  // what gets this one refused.
  HidFilterItem stray = filter(-1, -1, 1, -1);
  stray.vendor_id = 7;  // a value for a part that is absent
  const struct {
    HidFilterItem item;
    bool accepted;
  } cases[] = {
      {filter(0x1234, -1, -1, -1), true},
      {filter(0x1234, 2, -1, -1), true},
      {filter(-1, -1, 0xF1D0, 1), true},
      {filter(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF), true},
      {filter(-1, -1, -1, -1), false},      // nothing to filter by
      {filter(-1, 2, -1, -1), false},       // a product without a vendor
      {filter(-1, -1, -1, 1), false},       // a usage without a page
      {filter(0x10000, -1, -1, -1), false}, // past 16 bits
      {stray, false},
  };
  for (const auto& c : cases) {
    // Each filter is sent twice, once in the list of filters and once in the list of exclusions
    // with the other list empty. The verdict has to be the same, so a check made on one list alone
    // would fail here.
    for (bool exclusion : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.item.vendor_id << "/" << c.item.product_id << "/"
                                      << c.item.usage_page << "/" << c.item.usage << " " << exclusion);
      base::SingleThreadTaskExecutor executor;
      Sink sink;
      std::optional<bool> accepted;
      auto [near, far] = ipc::CreateMessagePipe();
      far->set_handler(base::BindRepeating(
          [](Sink* sink, std::optional<bool>* accepted, Message message, ipc::Responder responder) {
            const bool taken = RendererHost::Stub::Accept(sink, std::move(message), std::move(responder));
            *accepted = taken;
            return taken;
          },
          &sink, &accepted));
      RendererHost::Proxy host(near.get());
      std::vector<HidFilterItem> filters{c.item}, none;
      host.RequestHidDevice(1, exclusion ? none : filters, exclusion ? filters : none,
                            base::BindOnce([](std::vector<HidDeviceItem>) {}));
      for (int i = 0; i < 10000 && !accepted; ++i) base::RunLoop().RunUntilIdle();
      // Sink does not override this request, so it is not counted and the verdict of Accept is all
      // there is to compare.
      EXPECT_EQ(accepted, c.accepted);
    }
  }
}

TEST(FrameInterfacesTest, SerialRequestsTakeOnlyFiltersAPageCouldMake) {
  // Follows the convention of the HID helper, where a negative number means absent. The UUID has
  // no flag to set and is passed as it is.
  auto filter = [](int vendor, int product, std::string uuid) {
    SerialFilterItem f;
    f.has_vendor_id = vendor >= 0;
    f.has_product_id = product >= 0;
    f.vendor_id = vendor < 0 ? 0 : vendor;
    f.product_id = product < 0 ? 0 : product;
    f.bluetooth_service_class_id = std::move(uuid);
    return f;
  };
  // Lower case is the canonical form. The row with the same digits in upper case is refused for
  // its spelling alone.
  const std::string spp = "00001101-0000-1000-8000-00805f9b34fb";
  const struct {
    SerialFilterItem item;
    std::vector<std::string> allowed;
    bool accepted;
  } cases[] = {
      {filter(0x2341, -1, ""), {}, true},
      {filter(0x2341, 0x43, ""), {spp}, true},
      {filter(-1, -1, spp), {}, true},
      {filter(-1, -1, ""), {}, false},                                      // nothing to filter by
      {filter(-1, 1, ""), {}, false},                                       // a product alone
      {filter(-1, -1, "00001101-0000-1000-8000-00805F9B34FB"), {}, false},  // not canonical
      {filter(0x2341, -1, ""), {"not a uuid"}, false},
      {filter(0x10000, -1, ""), {}, false},
  };
  int i = 0;
  for (const auto& c : cases) {
    // Rows are traced by position, counted from 0: a failure marked 3 is the filter with nothing
    // to filter by.
    SCOPED_TRACE(i++);
    base::SingleThreadTaskExecutor executor;
    Sink sink;
    std::optional<bool> accepted;
    auto [near, far] = ipc::CreateMessagePipe();
    far->set_handler(base::BindRepeating(
        [](Sink* sink, std::optional<bool>* accepted, Message message, ipc::Responder responder) {
          const bool taken = RendererHost::Stub::Accept(sink, std::move(message), std::move(responder));
          *accepted = taken;
          return taken;
        },
        &sink, &accepted));
    RendererHost::Proxy host(near.get());
    // The filter and the allowed service classes are checked separately. One bad entry in
    // `allowed` refuses the whole request even when the filter is good, as the row with vendor
    // 0x2341 and "not a uuid" shows.
    host.RequestSerialPort(1, {c.item}, c.allowed, base::BindOnce([](std::vector<SerialPortItem>) {}));
    for (int j = 0; j < 10000 && !accepted; ++j) base::RunLoop().RunUntilIdle();
    EXPECT_EQ(accepted, c.accepted);
  }
}

// Acceptance alone does not show that fields land where they belong, so this test reads them back.
// One Sink serves all the messages, each leaving its values in members of its own.
TEST(FrameInterfacesTest, ValuesArriveAsSent) {
  base::SingleThreadTaskExecutor executor;
  Sink sink;
  // Two flags at once show that the bits are carried over together and none is dropped or added.
  CreateFrameParams frame = Frame(5, 2, kRendererFlagJavaScript | kRendererFlagSandbox);
  frame.accept_languages = "en,fr";
  const UnguessableToken token = frame.token;
  ASSERT_TRUE(Renderer::Stub::Accept(&sink, *Renderer::Proxy::BuildCreateFrame(frame), {}));
  EXPECT_EQ(sink.created->token, token);
  EXPECT_EQ(sink.created->accept_languages, "en,fr");
  EXPECT_EQ(sink.created->renderer_flags, kRendererFlagJavaScript | kRendererFlagSandbox);

  // A body and the two loader factories travel as descriptors.
  std::optional<ipc::DataPipe> pipe = ipc::CreateDataPipe();
  ASSERT_TRUE(pipe);
  size_t written = 0;
  // The bytes are in the pipe before its read end is sent, so the read further down finds them at
  // once and no run loop has to turn.
  ASSERT_EQ(pipe->producer.WriteData(std::string_view("<p>"), &written), ipc::DataPipeResult::kOk);
  // The receiving ends stay in scope until the test is over. Nothing is sent through them; they
  // are the other halves of the remotes that travel.
  auto [factory, factory_receiver] = ipc::CreateInterfacePipe<net::URLLoaderFactory>();
  auto [network, network_receiver] = ipc::CreateInterfacePipe<net::URLLoaderFactory>();
  std::optional<Message> commit = Renderer::Proxy::BuildCommitNavigation(
      1, Commit(404, 1, 3), std::move(pipe->consumer), std::move(factory), std::move(network));
  ASSERT_TRUE(commit);
  // One descriptor for the body and one for each factory. Leaving any of them out of the message
  // would change this count.
  EXPECT_EQ(commit->fds.size(), 3u);
  ASSERT_TRUE(Renderer::Stub::Accept(&sink, std::move(*commit), {}));
  EXPECT_EQ(sink.committed->http_status_code, 404);
  EXPECT_EQ(sink.committed->url.spec(), "https://a.test/x");
  EXPECT_EQ(sink.committed->history_length, 3);
  EXPECT_TRUE(sink.has_factory);
  EXPECT_TRUE(sink.has_network_factory);
  ASSERT_TRUE(sink.body && sink.body->is_valid());
  // The buffer is larger than the three bytes written and is not read as a C string: `got` decides
  // how much of it is compared.
  char read[8] = {};
  size_t got = 0;
  ASSERT_EQ(sink.body->ReadData({reinterpret_cast<uint8_t*>(read), sizeof(read)}, &got),
            ipc::DataPipeResult::kOk);
  EXPECT_EQ(std::string(read, got), "<p>");

  BeginNavigationParams begin = Begin("POST");
  begin.should_replace_current_entry = true;
  // Copied out first, because `begin` is moved into the message on the next line.
  const std::optional<UnguessableToken> initiator = begin.initiator_frame_token;
  ASSERT_TRUE(RendererHost::Stub::Accept(
      &sink, *RendererHost::Proxy::BuildBeginNavigation(1, std::move(begin)), {}));
  EXPECT_EQ(sink.begun->body, (std::vector<uint8_t>{1, 2, 0, 3}));
  EXPECT_EQ(sink.begun->initiator_frame_token, initiator);
  EXPECT_TRUE(sink.begun->has_user_gesture && sink.begun->should_replace_current_entry);

  ASSERT_TRUE(RendererHost::Stub::Accept(&sink, *Icons(1), {}));
  // Stops the test on a wrong count, since the lines below index the second icon.
  ASSERT_EQ(sink.icons.size(), 2u);
  EXPECT_EQ(sink.icons[1].icon_url.spec(), "https://a.test/b.png");
  EXPECT_EQ(sink.icons[1].icon_type, FaviconIconType::kTouchIcon);

  // Black with no alpha is 0 and still a colour. Had presence been derived from the value, it
  // would arrive as absent; the comparison with an optional holding 0 tells the two apart.
  ASSERT_TRUE(
      RendererHost::Stub::Accept(&sink, *RendererHost::Proxy::BuildThemeColor(1, 0u), {}));
  EXPECT_EQ(sink.color, std::optional<uint32_t>(0u));
}

// The renderer waits on the answer to make the frame: it hears -1, -1
// when the browser drops the request rather than never.
TEST(FrameInterfacesTest, ADroppedChildFrameRequestAnswersMinusOne) {
  // The request is well formed and taken in both passes; what differs is whether Sink runs the
  // callback.
  for (bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "dropped" : "answered");
    base::SingleThreadTaskExecutor executor;
    Sink sink;
    sink.drop_child_frame_reply = drop;
    auto [near, far] = ipc::CreateMessagePipe();
    far->set_handler(base::BindRepeating(
        [](Sink* sink, Message message, ipc::Responder responder) {
          return RendererHost::Stub::Accept(sink, std::move(message), std::move(responder));
        },
        &sink));
    RendererHost::Proxy host(near.get());
    // Empty until the reply runs, so that a reply of -1, -1 cannot be mistaken for no reply at
    // all.
    std::optional<std::pair<int32_t, int32_t>> answer;
    host.CreateChildFrame(1, UnguessableToken::Create(), "c",
                          base::BindOnce(
                              [](std::optional<std::pair<int32_t, int32_t>>* into, int32_t id,
                                 int32_t node) { *into = std::make_pair(id, node); },
                              &answer));
    // Waits for the reply, not for the request, so the message has to cross the pipe in both
    // directions. The bound again makes a missing answer fail the assertion below.
    for (int i = 0; i < 10000 && !answer; ++i) base::RunLoop().RunUntilIdle();
    ASSERT_TRUE(answer);
    // Sink never sends -1 itself, so in the dropped pass the pair comes from the callback being
    // destroyed unrun. In the other pass 7 and 8 must arrive in that order, the frame's id first
    // and its node second.
    EXPECT_EQ(*answer, drop ? std::make_pair(-1, -1) : std::make_pair(7, 8));
  }
}

}  // namespace
}  // namespace platform::content
