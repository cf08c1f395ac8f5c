/*
 * Turns calls between the browser and renderer sides into messages and back. A Proxy method writes
 * its arguments field by field and sends them; the matching Stub::Accept reads the fields in the
 * same order, checks them, and only then calls the implementation. Writer and Reader hold the
 * encodings both sides share, so a changed field must change in both places. Accept gives false
 * for a message that breaks a rule, and the implementation is then not called. One call, the
 * request for a child frame, carries a reply.
 */
#include "platform/content/frame_interfaces.h"

#include <utility>

#include "platform/base/strings.h"
#include "platform/ipc/message_fields.h"
#include "platform/ipc/payload.h"

namespace platform::content {
namespace {

using ipc::Message;

// The sending side does not validate: a value that breaks the receiver's rules is still sent and
// is refused there.
struct Writer : ipc::MessageWriter {
  using MessageWriter::MessageWriter;
  // Takes the text even of an invalid URL, which Reader::Url then refuses.
  void Url(const base::Url& url) { Text(url.possibly_invalid_spec()); }
  void Token(const base::UnguessableToken& token) {
    // High half first, as Reader::Token expects.
    Value<uint64_t>(token.GetHighForSerialization());
    Value<uint64_t>(token.GetLowForSerialization());
  }
};

// Every Get checks; Done() checks that all bytes and descriptors were used.
struct Reader : ipc::MessageReader {
  using MessageReader::MessageReader;
  // Text accepts any bytes, so the encoding is checked after reading. On failure the output may
  // already hold the bad text; callers must not use it.
  bool Utf8(std::string* text) { return Text(text) && base::IsStringUTF8(*text); }
  // A valid URL in its canonical form: a sender only ever has those.
  bool Url(base::Url* url) {
    std::string text;
    if (!Text(&text)) return false;
    base::Url parsed(text);
    // Comparing the parsed form with the received text refuses other spellings of the same URL,
    // for example one with its scheme in capitals.
    if (!parsed.is_valid() || parsed.spec() != text) return false;
    *url = std::move(parsed);
    return true;
  }
  // An empty URL is allowed too (a load of a document without one).
  bool UrlOrEmpty(base::Url* url) {
    if (in.size() >= 4 && in[0] == 0 && in[1] == 0 && in[2] == 0 && in[3] == 0) {
      in = in.subspan(4);
      *url = base::Url();
      return true;
    }
    return Url(url);
  }
  bool Token(base::UnguessableToken* token) {
    uint64_t high = 0, low = 0;
    if (!Value(&high) || !Value(&low)) return false;
    // Not every pair of numbers is a token; Deserialize gives nothing for a pair it does not
    // accept.
    std::optional<base::UnguessableToken> parsed = base::UnguessableToken::Deserialize(high, low);
    if (!parsed) return false;
    *token = *parsed;
    return true;
  }
  // A frame's routing id: positive.
  bool RoutingId(int32_t* id) { return Value(id) && *id > 0; }
  // A net error: negative.
  bool Error(int32_t* error) { return Value(error) && *error < 0; }
};

void Send(ipc::Endpoint* endpoint, Writer writer) { endpoint->Send(std::move(writer.message)); }

// Messages with only a routing id, or a routing id and one value.
Writer RoutingOnly(uint32_t name, int32_t routing_id) {
  // Also the start of longer messages, to which the caller adds its fields. The routing id must
  // come first, because Accept reads it before it looks at the message's name.
  Writer w(name);
  w.Value<int32_t>(routing_id);
  return w;
}

}  // namespace

// Renderer ---------------------------------------------------------------

void Renderer::Proxy::CreateFrame(CreateFrameParams params) {
  // The fields follow the order in which the kCreateFrame case reads them. The parent id is
  // kNoRoutingId for a frame without a parent.
  Writer w(kCreateFrame);
  w.Value<int32_t>(params.routing_id);
  w.Value<int32_t>(params.frame_tree_node_id);
  w.Value<int32_t>(params.parent_routing_id);
  w.Token(params.token);
  w.Text(params.name);
  w.Text(params.accept_languages);
  w.Text(params.user_agent);
  w.Value<uint32_t>(params.renderer_flags);
  Send(endpoint_, std::move(w));
}

void Renderer::Proxy::DeleteFrame(int32_t routing_id) {
  Send(endpoint_, RoutingOnly(kDeleteFrame, routing_id));
}

void Renderer::Proxy::CommitNavigation(
    int32_t routing_id, CommitNavigationParams params,
    std::optional<ipc::DataPipeConsumerHandle> body,
    PendingRemote<net::URLLoaderFactory> subresource_loader_factory) {
  Writer w(kCommitNavigation);
  w.Value<int32_t>(routing_id);
  w.Value<int64_t>(params.navigation_id);
  w.Url(params.url);
  w.Text(params.origin);
  w.Text(params.mime_type);
  w.Value<int32_t>(params.http_status_code);
  w.Text(params.http_status_text);
  w.Value<int32_t>(params.history_offset);
  w.Value<int32_t>(params.history_length);
  // A missing body and an invalid handle are sent alike, as false, so the receiver sees no body in
  // both cases.
  const bool has_body = body && body->is_valid();
  w.Bool(has_body);
  // The handle goes straight after its flag. The body's descriptors must precede the factory's,
  // since the receiver takes descriptors in one pass, body first.
  if (has_body) ipc::WriteDataPipeConsumer(std::move(*body), &w.message.payload, &w.message.fds);
  // Without a valid factory only the flag is sent, and the receiver passes on a
  // default-constructed remote.
  const bool has_factory = subresource_loader_factory.is_valid();
  w.Bool(has_factory);
  if (has_factory) {
    ipc::WriteInterfaceEnd(std::move(subresource_loader_factory), &w.message.payload,
                           &w.message.fds);
  }
  Send(endpoint_, std::move(w));
}

void Renderer::Proxy::CommitFailedNavigation(int32_t routing_id, int64_t navigation_id,
                                             base::Url url, int32_t error) {
  // The receiver takes this only with a positive navigation id, a valid URL and a negative error.
  Writer w(kCommitFailedNavigation);
  w.Value<int32_t>(routing_id);
  w.Value<int64_t>(navigation_id);
  w.Url(url);
  w.Value<int32_t>(error);
  Send(endpoint_, std::move(w));
}

void Renderer::Proxy::CommitSameDocument(int32_t routing_id, int64_t navigation_id,
                                         base::Url url) {
  Writer w(kCommitSameDocument);
  w.Value<int32_t>(routing_id);
  w.Value<int64_t>(navigation_id);
  w.Url(url);
  Send(endpoint_, std::move(w));
}

void Renderer::Proxy::Stop(int32_t routing_id) { Send(endpoint_, RoutingOnly(kStop, routing_id)); }

void Renderer::Proxy::FocusFromEdge(int32_t routing_id, bool reverse) {
  Writer w = RoutingOnly(kFocusFromEdge, routing_id);
  w.Bool(reverse);
  Send(endpoint_, std::move(w));
}

bool Renderer::Stub::Accept(Renderer* impl, Message message, ipc::Responder responder) {
  if (responder.is_valid()) return false;  // no call of this interface answers
  // Moved into a local vector that the reader and the handle-reading calls below share.
  // Descriptors that no call takes go away with it on return.
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  int32_t routing_id = 0;
  // Read before the switch, so a message without a positive routing id is refused whatever its
  // name.
  if (!r.RoutingId(&routing_id)) return false;
  switch (message.name) {
    case kCreateFrame: {
      CreateFrameParams p;
      p.routing_id = routing_id;
      // A parent is either kNoRoutingId or a positive id other than the frame's own. The flags may
      // have no bit outside kRendererFlagMask: with a mask of binary 011, flags of 100 would be
      // refused.
      if (!r.Value(&p.frame_tree_node_id) || p.frame_tree_node_id <= 0 ||
          !r.Value(&p.parent_routing_id) ||
          (p.parent_routing_id != kNoRoutingId && p.parent_routing_id <= 0) ||
          p.parent_routing_id == routing_id || !r.Token(&p.token) || !r.Utf8(&p.name) ||
          !r.Utf8(&p.accept_languages) || !r.Utf8(&p.user_agent) ||
          !r.Value(&p.renderer_flags) || (p.renderer_flags & ~kRendererFlagMask) != 0 ||
          !r.Done()) {
        return false;
      }
      impl->CreateFrame(std::move(p));
      return true;
    }
    // Both messages consist of the routing id alone, so they share the check that nothing follows
    // it.
    case kDeleteFrame:
    case kStop: {
      if (!r.Done()) return false;
      if (message.name == kDeleteFrame) {
        impl->DeleteFrame(routing_id);
      } else {
        impl->Stop(routing_id);
      }
      return true;
    }
    case kCommitNavigation: {
      CommitNavigationParams p;
      bool has_body = false, has_factory = false;
      // The status may run from -1 to 999. The history offset may equal the length but not pass
      // it: 3 of 3 is accepted, 4 of 3 is not. Origin and MIME type are taken as raw text, without
      // the UTF-8 check that the status text gets.
      if (!r.Value(&p.navigation_id) || p.navigation_id <= 0 || !r.Url(&p.url) ||
          !r.Text(&p.origin) || p.origin.empty() || !r.Text(&p.mime_type) ||
          !r.Value(&p.http_status_code) || p.http_status_code < -1 || p.http_status_code > 999 ||
          !r.Utf8(&p.http_status_text) || !r.Value(&p.history_offset) ||
          !r.Value(&p.history_length) || p.history_offset < 0 || p.history_length < 0 ||
          p.history_offset > p.history_length || !r.Bool(&has_body)) {
        return false;
      }
      std::optional<ipc::DataPipeConsumerHandle> body;
      if (has_body) {
        // Moves the reader's input and its descriptor index past the pipe, so that the factory
        // flag and the factory are read from the right place.
        body = ipc::ReadDataPipeConsumer(&r.in, &fds, &r.next_fd);
        if (!body || !body->is_valid()) return false;
      }
      if (!r.Bool(&has_factory)) return false;
      PendingRemote<net::URLLoaderFactory> factory;
      if (has_factory) {
        // Uses the same descriptor index as the body, and so must stay after it.
        auto end = ipc::ReadInterfaceEnd<PendingRemote<net::URLLoaderFactory>>(&r.in, &fds,
                                                                                &r.next_fd);
        if (!end) return false;
        factory = std::move(*end);
      }
      // Can only be asked here, after both optional handles have taken their bytes and
      // descriptors.
      if (!r.Done()) return false;
      impl->CommitNavigation(routing_id, std::move(p), std::move(body), std::move(factory));
      return true;
    }
    case kCommitFailedNavigation: {
      int64_t id = 0;
      base::Url url;
      int32_t error = 0;
      // The checks run left to right and stop at the first failure, so Done() is reached only when
      // each field before it was read.
      if (!r.Value(&id) || id <= 0 || !r.Url(&url) || !r.Error(&error) || !r.Done()) return false;
      impl->CommitFailedNavigation(routing_id, id, std::move(url), error);
      return true;
    }
    case kCommitSameDocument: {
      int64_t id = 0;
      base::Url url;
      if (!r.Value(&id) || id <= 0 || !r.Url(&url) || !r.Done()) return false;
      impl->CommitSameDocument(routing_id, id, std::move(url));
      return true;
    }
    case kFocusFromEdge: {
      bool reverse = false;
      if (!r.Bool(&reverse) || !r.Done()) return false;
      impl->FocusFromEdge(routing_id, reverse);
      return true;
    }
    default:
      return false;
  }
}

// RendererHost -----------------------------------------------------------

void RendererHost::Proxy::DidCommit(int32_t routing_id, int64_t navigation_id, base::Url url,
                                    std::string origin) {
  // The origin must not be empty, or the receiver refuses the message.
  Writer w = RoutingOnly(kDidCommit, routing_id);
  w.Value<int64_t>(navigation_id);
  w.Url(url);
  w.Text(origin);
  Send(endpoint_, std::move(w));
}

void RendererHost::Proxy::BeginNavigation(int32_t routing_id, BeginNavigationParams params) {
  Writer w = RoutingOnly(kBeginNavigation, routing_id);
  w.Url(params.url);
  w.Text(params.method);
  w.Text(params.referrer);
  // The request body is sent as plain bytes; unlike the URL and the method, its content is not
  // checked on arrival.
  ipc::PutBytes(&w.message.payload, std::span<const uint8_t>(params.body));
  w.Bool(params.has_user_gesture);
  // The flag tells the receiver whether a token follows; without it the next bytes would be taken
  // for one.
  w.Bool(params.initiator_frame_token.has_value());
  if (params.initiator_frame_token) w.Token(*params.initiator_frame_token);
  w.Bool(params.should_replace_current_entry);
  Send(endpoint_, std::move(w));
}

void RendererHost::Proxy::DidCommitSameDocument(int32_t routing_id, base::Url url, bool replace) {
  Writer w = RoutingOnly(kDidCommitSameDocument, routing_id);
  w.Url(url);
  w.Bool(replace);
  Send(endpoint_, std::move(w));
}

void RendererHost::Proxy::CreateChildFrame(int32_t parent_routing_id,
                                           base::UnguessableToken token, std::string name,
                                           CreateChildFrameCallback callback) {
  Writer w = RoutingOnly(kCreateChildFrame, parent_routing_id);
  w.Token(token);
  w.Text(name);
  // The callback travels with the request and runs when the reply comes, or with no reply at all
  // when the request fails.
  endpoint_->SendRequest(
      std::move(w.message),
      base::BindOnce(
          [](CreateChildFrameCallback callback, std::optional<Message> reply) {
            // These values stand when there is no reply, so the caller then gets -1 and -1.
            int32_t routing_id = -1, node_id = -1;
            if (reply) {
              std::vector<ipc::ScopedFd> none;
              Reader r(*reply, &none);
              // The two ids must agree on success: 7 and 12 pass, while 7 and -1 become -1 and -1.
              // A pair that is not positive, such as 0 and 0, passes unchanged, so callers should
              // test for an id above 0 and not for -1 alone.
              if (!r.Value(&routing_id) || !r.Value(&node_id) || !r.Done() ||
                  (routing_id <= 0) != (node_id <= 0)) {
                routing_id = node_id = -1;
              }
            }
            std::move(callback).Run(routing_id, node_id);
          },
          std::move(callback)));
}

void RendererHost::Proxy::Detached(int32_t routing_id) {
  Send(endpoint_, RoutingOnly(kDetached, routing_id));
}

void RendererHost::Proxy::TitleChanged(int32_t routing_id, std::string title) {
  Writer w = RoutingOnly(kTitleChanged, routing_id);
  w.Text(title);
  Send(endpoint_, std::move(w));
}

void RendererHost::Proxy::DOMContentLoaded(int32_t routing_id) {
  Send(endpoint_, RoutingOnly(kDOMContentLoaded, routing_id));
}

void RendererHost::Proxy::DidFinishLoad(int32_t routing_id, base::Url url) {
  Writer w = RoutingOnly(kDidFinishLoad, routing_id);
  w.Url(url);
  Send(endpoint_, std::move(w));
}

void RendererHost::Proxy::DidFailLoad(int32_t routing_id, base::Url url, int32_t error) {
  Writer w = RoutingOnly(kDidFailLoad, routing_id);
  w.Url(url);
  w.Value<int32_t>(error);
  Send(endpoint_, std::move(w));
}

void RendererHost::Proxy::FaviconURLs(int32_t routing_id, std::vector<FaviconURL> urls) {
  Writer w = RoutingOnly(kFaviconURLs, routing_id);
  // The count goes first, since the receiver sizes its list by it before reading the entries.
  w.Value<uint32_t>(static_cast<uint32_t>(urls.size()));
  for (const FaviconURL& icon : urls) {
    w.Url(icon.icon_url);
    w.Value<int32_t>(static_cast<int32_t>(icon.icon_type));
  }
  Send(endpoint_, std::move(w));
}

void RendererHost::Proxy::ThemeColor(int32_t routing_id, std::optional<uint32_t> color) {
  Writer w = RoutingOnly(kThemeColor, routing_id);
  // Sent apart from the value, so that a colour of 0 differs from no colour.
  w.Bool(color.has_value());
  if (color) w.Value<uint32_t>(*color);
  Send(endpoint_, std::move(w));
}

void RendererHost::Proxy::TakeFocus(int32_t routing_id, bool reverse) {
  Writer w = RoutingOnly(kTakeFocus, routing_id);
  w.Bool(reverse);
  Send(endpoint_, std::move(w));
}

void RendererHost::Proxy::Console(int32_t routing_id, int32_t level, std::string text,
                                  int32_t line, std::string source) {
  Writer w = RoutingOnly(kConsole, routing_id);
  // The receiver accepts levels from 0 to kMaxConsoleLevel, lines from 0 up, and text and source
  // in UTF-8; anything else loses the whole message.
  w.Value<int32_t>(level);
  w.Text(text);
  w.Value<int32_t>(line);
  w.Text(source);
  Send(endpoint_, std::move(w));
}

bool RendererHost::Stub::Accept(RendererHost* impl, Message message, ipc::Responder responder) {
  // Only the child-frame request is answered.
  if (responder.is_valid() != (message.name == kCreateChildFrame)) return false;
  // As in Renderer::Stub::Accept, the descriptors move to a vector that lives as long as the
  // reader.
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  int32_t routing_id = 0;
  if (!r.RoutingId(&routing_id)) return false;
  switch (message.name) {
    case kDidCommit: {
      int64_t id = 0;
      base::Url url;
      std::string origin;
      // The navigation id must be positive, as in the commit messages sent to the renderer.
      if (!r.Value(&id) || id <= 0 || !r.Url(&url) || !r.Text(&origin) || origin.empty() ||
          !r.Done()) {
        return false;
      }
      impl->DidCommit(routing_id, id, std::move(url), std::move(origin));
      return true;
    }
    case kBeginNavigation: {
      BeginNavigationParams p;
      bool has_initiator = false;
      // The empty method has to be refused here, because the letter check below passes a string
      // with no characters.
      if (!r.Url(&p.url) || !r.Text(&p.method) || p.method.empty() || !r.Text(&p.referrer) ||
          !ipc::GetBytes(&r.in, &p.body) || !r.Bool(&p.has_user_gesture) ||
          !r.Bool(&has_initiator)) {
        return false;
      }
      for (char c : p.method) {
        // Only ASCII letters may form a method: "GET" passes, while "M-SEARCH" is refused for its
        // hyphen.
        if (!base::IsAsciiAlpha(c)) return false;
      }
      if (has_initiator) {
        // Read into a local first, so that the optional is filled only with a token that was
        // accepted.
        base::UnguessableToken token;
        if (!r.Token(&token)) return false;
        p.initiator_frame_token = token;
      }
      // The last flag lies behind the optional token, so it can be read only after that token.
      if (!r.Bool(&p.should_replace_current_entry) || !r.Done()) return false;
      impl->BeginNavigation(routing_id, std::move(p));
      return true;
    }
    case kDidCommitSameDocument: {
      base::Url url;
      bool replace = false;
      if (!r.Url(&url) || !r.Bool(&replace) || !r.Done()) return false;
      impl->DidCommitSameDocument(routing_id, std::move(url), replace);
      return true;
    }
    case kCreateChildFrame: {
      base::UnguessableToken token;
      std::string name;
      if (!r.Token(&token) || !r.Utf8(&name) || !r.Done()) return false;
      // The responder moves into the callback, so the implementation may answer after this
      // function has returned.
      impl->CreateChildFrame(
          routing_id, token, std::move(name),
          base::BindOnce(
              [](ipc::Responder responder, int32_t child_routing_id, int32_t node_id) {
                // The reply bears the request's name and holds the child's routing id and then its
                // node id, the order in which the proxy reads them.
                Writer w(kCreateChildFrame);
                w.Value<int32_t>(child_routing_id);
                w.Value<int32_t>(node_id);
                std::move(responder).Reply(std::move(w.message));
              },
              std::move(responder)));
      return true;
    }
    case kDetached:
    case kDOMContentLoaded: {
      // Neither message has anything after the routing id, so one check serves both.
      if (!r.Done()) return false;
      if (message.name == kDetached) {
        impl->Detached(routing_id);
      } else {
        impl->DOMContentLoaded(routing_id);
      }
      return true;
    }
    case kTitleChanged: {
      std::string title;
      if (!r.Utf8(&title) || !r.Done()) return false;
      impl->TitleChanged(routing_id, std::move(title));
      return true;
    }
    case kDidFinishLoad: {
      base::Url url;
      if (!r.Url(&url) || !r.Done()) return false;
      impl->DidFinishLoad(routing_id, std::move(url));
      return true;
    }
    case kDidFailLoad: {
      base::Url url;
      int32_t error = 0;
      // An error of 0 or above is refused: a failed load has to report a negative one.
      if (!r.Url(&url) || !r.Error(&error) || !r.Done()) return false;
      impl->DidFailLoad(routing_id, std::move(url), error);
      return true;
    }
    case kFaviconURLs: {
      uint32_t count = 0;
      // Each entry takes at least 8 bytes: a count larger than that is a lie.
      if (!r.Value(&count) || count > r.in.size() / 8) return false;
      // The check above bounds this allocation by the bytes that really came: with 80 left, count
      // can be at most 10.
      std::vector<FaviconURL> urls(count);
      for (FaviconURL& icon : urls) {
        int32_t type = 0;
        // The range is checked on the plain integer, before the cast below makes it an icon type.
        // One bad entry refuses the whole list.
        if (!r.Url(&icon.icon_url) || !r.Value(&type) || type < 0 || type > kMaxFaviconIconType) {
          return false;
        }
        icon.icon_type = static_cast<FaviconIconType>(type);
      }
      if (!r.Done()) return false;
      impl->FaviconURLs(routing_id, std::move(urls));
      return true;
    }
    case kThemeColor: {
      bool present = false;
      std::optional<uint32_t> color;
      if (!r.Bool(&present)) return false;
      // The value is read only when the flag promises one; if the flag is false but bytes follow,
      // Done() refuses the message.
      if (present) {
        uint32_t value = 0;
        if (!r.Value(&value)) return false;
        color = value;
      }
      if (!r.Done()) return false;
      impl->ThemeColor(routing_id, color);
      return true;
    }
    case kTakeFocus: {
      bool reverse = false;
      if (!r.Bool(&reverse) || !r.Done()) return false;
      impl->TakeFocus(routing_id, reverse);
      return true;
    }
    case kConsole: {
      int32_t level = 0, line = 0;
      std::string text, source;
      // The level is checked against both ends of its range, so the implementation needs no check
      // of its own before using it.
      if (!r.Value(&level) || level < 0 || level > kMaxConsoleLevel || !r.Utf8(&text) ||
          !r.Value(&line) || line < 0 || !r.Utf8(&source) || !r.Done()) {
        return false;
      }
      impl->Console(routing_id, level, std::move(text), line, std::move(source));
      return true;
    }
    // A name this interface does not know is refused, not skipped.
    default:
      return false;
  }
}

}  // namespace platform::content
