/*
 * Feeds buffered input to a Beast parser and turns its progress into steps: the head first, then
 * pieces of body, then the end or an error. Append only queues bytes; Next consumes them, and Eof
 * settles what a close means for the state reached. Call Next until it wants more input before
 * calling Eof, since input left over in an unfinished response is an error there. Done and failed
 * states are final.
 */
#include "platform/net/service/response_reader.h"

#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>

#include "platform/net/net_errors.h"

namespace platform::net::service {

namespace http = boost::beast::http;

// With buffer_body the parser writes the body straight into memory the caller supplies and holds
// none of it.
struct ResponseReader::Parser {
  http::response_parser<http::buffer_body> parser;
};

ResponseReader::ResponseReader(bool head_request) : head_request_(head_request) { Reset(); }

ResponseReader::~ResponseReader() = default;

// A Beast parser reads a single message, so each interim answer needs a new one, with the limits
// and the skip flag set again before any input.
void ResponseReader::Reset() {
  parser_ = std::make_unique<Parser>();
  parser_->parser.header_limit(static_cast<std::uint32_t>(kMaxHeaderBytes));
  // Bodies stream through; their size is the reader's business.
  parser_->parser.body_limit(boost::none);
  if (head_request_) parser_->parser.skip(true);
}

void ResponseReader::Append(std::string_view bytes) {
  received_ += bytes.size();
  pending_.append(bytes);
}

// Failure is sticky, but later calls report ERR_INVALID_RESPONSE, so the caller must keep the
// first code.
ResponseReader::Step ResponseReader::Fail(int error) {
  failed_ = true;
  Step step;
  step.kind = Step::kError;
  step.error = error;
  return step;
}

// Judges by the head alone; whether the body was read to its end is told by kDone.
bool ResponseReader::keep_alive() const { return head_done_ && parser_->parser.keep_alive(); }

ResponseReader::Step ResponseReader::Next(char* out, size_t room) {
  if (failed_) return Fail(ERR_INVALID_RESPONSE);
  if (done_) return Step{Step::kDone};
  auto& p = parser_->parser;
  boost::system::error_code ec;
  if (!p.is_header_done()) {
    if (pending_.empty()) return Step{};
    const size_t used = p.put(boost::asio::buffer(pending_.data(), pending_.size()), ec);
    pending_.erase(0, used);
    if (ec == http::error::need_more) {
      // Beast wants the head whole in one buffer; what it has not taken is
      // bounded by the limit it enforces.
      if (pending_.size() > kMaxHeaderBytes) return Fail(ERR_RESPONSE_HEADERS_TOO_BIG);
      return Step{};
    }
    if (ec == http::error::header_limit) return Fail(ERR_RESPONSE_HEADERS_TOO_BIG);
    if (ec == http::error::need_buffer) ec = {};
    if (ec) return Fail(ERR_INVALID_RESPONSE);
    if (!p.is_header_done()) return Step{};
    const auto& head = p.get();
    const int status = static_cast<int>(head.result_int());
    if (head.version() < 10 || head.version() > 11) return Fail(ERR_INVALID_RESPONSE);
    // 101 is excluded because it is a final answer: the stream changes protocol after it.
    if (status >= 100 && status < 200 && status != 101) {
      // An interim answer: the real one follows on the same stream.
      std::string rest = std::move(pending_);
      Reset();
      pending_ = std::move(rest);
      return Next(out, room);
    }
    status_ = status;
    // Version 11 gives "HTTP/1.1". No blank line is added after the fields.
    raw_headers_ = "HTTP/1." + std::to_string(head.version() % 10) + " " +
                   std::to_string(status) + " " + std::string(head.reason()) + "\r\n";
    for (const auto& field : head) {
      raw_headers_ += std::string(field.name_string()) + ": " + std::string(field.value()) + "\r\n";
    }
    head_done_ = true;
    // With no body to come, kHeaders is still reported now and kDone by the next call.
    if (p.is_done()) done_ = true;
    return Step{Step::kHeaders};
  }
  if (p.is_done()) {
    done_ = true;
    return Step{Step::kDone};
  }
  if (pending_.empty() || room == 0) return Step{};
  p.get().body().data = out;
  p.get().body().size = room;
  const size_t used = p.put(boost::asio::buffer(pending_.data(), pending_.size()), ec);
  pending_.erase(0, used);
  // Beast lowers size to the room left: 4096 offered and 3096 left means 1000 bytes written.
  const size_t produced = room - p.get().body().size;
  if (ec == http::error::need_buffer) ec = {};
  if (ec == http::error::need_more) ec = {};
  if (ec == http::error::bad_chunk || ec == http::error::bad_chunk_extension)
    return Fail(ERR_INVALID_CHUNKED_ENCODING);
  if (ec) return Fail(ERR_INVALID_RESPONSE);
  if (produced > 0) {
    Step step{Step::kBody};
    step.body_bytes = produced;
    return step;
  }
  if (p.is_done()) {
    done_ = true;
    return Step{Step::kDone};
  }
  // Framing only (a chunk header, say): more input needed, or more of it
  // is pending and the caller asks again.
  if (used == 0) return Step{};
  // Each repeat has consumed at least one byte, so the recursion ends.
  return Next(out, room);
}

ResponseReader::Step ResponseReader::Eof() {
  if (failed_) return Fail(ERR_INVALID_RESPONSE);
  if (done_) return Step{Step::kDone};
  auto& p = parser_->parser;
  // An interim answer counts as received input, so a close after it is not an empty response.
  if (!p.is_header_done()) return Fail(received_ == 0 ? ERR_EMPTY_RESPONSE : ERR_INVALID_RESPONSE);
  if (!pending_.empty()) return Fail(ERR_INVALID_RESPONSE);
  boost::system::error_code ec;
  // Succeeds for a body that runs to the close; the checks below name the framing that was cut
  // short.
  p.put_eof(ec);
  if (!ec && p.is_done()) {
    done_ = true;
    return Step{Step::kDone};
  }
  if (p.chunked()) return Fail(ERR_INCOMPLETE_CHUNKED_ENCODING);
  if (p.content_length()) return Fail(ERR_CONTENT_LENGTH_MISMATCH);
  return Fail(ERR_INVALID_RESPONSE);
}

}  // namespace platform::net::service
