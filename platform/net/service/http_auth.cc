/*
 * Turns the challenge lines of a 401 or 407 into one parsed challenge, and that challenge plus a
 * user name and password into the header value that answers it. ChooseAuthChallenge parses each
 * line into a fresh HttpAuthChallenge and drops those that do not parse or ask for a Digest
 * variant not computed here. BuildAuthorization relies on that filtering: it takes the nonce,
 * algorithm and qop as already checked, so a Digest challenge should reach it only through
 * ChooseAuthChallenge. No state is kept between calls; the caller supplies the cnonce.
 */
#include "platform/base/md5.h"
#include "platform/net/service/http_auth.h"


#include "platform/base/base64.h"
#include "platform/base/strings.h"
#include "platform/net/http_util.h"

namespace platform::net::service {
namespace {

std::string Md5Hex(std::string_view text) { return base::MD5HexDigest(text); }

bool IsTokenChar(char c) {
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos ||
         (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "Scheme a=b, c="d"": false when it does not read as one challenge.
bool ParseChallenge(std::string_view value, HttpAuthChallenge* out) {
  size_t i = 0;
  while (i < value.size() && value[i] == ' ') ++i;
  size_t start = i;
  while (i < value.size() && IsTokenChar(value[i])) ++i;
  if (i == start) return false;
  out->scheme = base::ToLowerASCII(value.substr(start, i - start));
  out->text = std::string(base::TrimWhitespaceASCII(value.substr(i)));
  while (i < value.size()) {
    while (i < value.size() && (value[i] == ' ' || value[i] == ',')) ++i;
    if (i >= value.size()) break;
    start = i;
    while (i < value.size() && IsTokenChar(value[i])) ++i;
    // Each parameter must be name=value. A line holding two challenges, such as Basic realm="a",
    // Digest nonce="b", fails here, because the token Digest is followed by a space and not by an
    // equals sign.
    if (i == start || i >= value.size() || value[i] != '=') return false;
    std::string name = base::ToLowerASCII(value.substr(start, i - start));
    ++i;
    std::string param;
    if (i < value.size() && value[i] == '"') {
      ++i;
      bool closed = false;
      while (i < value.size()) {
        char c = value[i++];
        // A backslash makes the next character literal, so an escaped quote does not end the
        // value.
        if (c == '\\' && i < value.size()) {
          param += value[i++];
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          param += c;
        }
      }
      if (!closed) return false;
    } else {
      // An unquoted value ends at the first non-token character. For uri=/a it is empty, and the
      // next pass then fails on the slash.
      start = i;
      while (i < value.size() && IsTokenChar(value[i])) ++i;
      param = std::string(value.substr(start, i - start));
    }
    // A repeated parameter keeps its last value.
    out->params[name] = std::move(param);
  }
  return true;
}

bool CanAnswerDigest(const HttpAuthChallenge& challenge) {
  if (!challenge.params.count("nonce")) return false;
  auto algorithm = challenge.params.find("algorithm");
  if (algorithm != challenge.params.end()) {
    const std::string name = base::ToLowerASCII(algorithm->second);
    if (name != "md5" && name != "md5-sess") return false;
  }
  auto qop = challenge.params.find("qop");
  // No qop at all selects the older response formula without nc and cnonce. A qop that is present
  // must offer auth: "auth-int, auth" passes, while "auth-int" alone or an empty list does not.
  if (qop == challenge.params.end()) return true;
  for (std::string_view option : base::SplitStringPiece(qop->second, ",", base::TRIM_WHITESPACE,
                                                        base::SPLIT_WANT_NONEMPTY)) {
    if (base::ToLowerASCII(option) == "auth") return true;
  }
  return false;
}

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::optional<HttpAuthChallenge> ChooseAuthChallenge(const std::vector<std::string>& values) {
  std::optional<HttpAuthChallenge> basic;
  for (const std::string& value : values) {
    HttpAuthChallenge challenge;
    if (!ParseChallenge(value, &challenge)) continue;
    // Digest returns at once, even after an earlier Basic, which is only remembered until all
    // lines are seen.
    if (challenge.scheme == "digest" && CanAnswerDigest(challenge)) return challenge;
    if (challenge.scheme == "basic" && !basic) basic = std::move(challenge);
  }
  return basic;
}

std::optional<std::string> BuildAuthorization(const HttpAuthChallenge& challenge,
                                              const AuthCredentials& credentials,
                                              std::string_view method, std::string_view uri,
                                              std::string_view cnonce) {
  const std::string user = base::UTF16ToUTF8(credentials.username);
  const std::string password = base::UTF16ToUTF8(credentials.password);
  if (!IsValidHeaderValue(user) || !IsValidHeaderValue(password)) return std::nullopt;
  if (challenge.scheme == "basic") return "Basic " + base::Base64Encode(user + ":" + password);
  if (challenge.scheme != "digest") return std::nullopt;
  const std::string realm = challenge.realm();
  // Throws if the nonce is absent; CanAnswerDigest has required it.
  const std::string& nonce = challenge.params.at("nonce");
  auto param = [&](const char* name) {
    auto it = challenge.params.find(name);
    return it == challenge.params.end() ? std::string() : it->second;
  };
  const std::string algorithm = param("algorithm");
  const bool sess = base::ToLowerASCII(algorithm) == "md5-sess";
  const bool qop = challenge.params.count("qop") > 0;
  const std::string nc = "00000001";
  std::string ha1 = Md5Hex(user + ":" + realm + ":" + password);
  // The session variant hashes the first digest again with both nonces, so the cnonce matters here
  // even without qop.
  if (sess) ha1 = Md5Hex(ha1 + ":" + nonce + ":" + std::string(cnonce));
  const std::string ha2 = Md5Hex(std::string(method) + ":" + std::string(uri));
  // The nc, cnonce and qop hashed here must equal those written to the header below, or the server
  // computes a different response.
  const std::string response =
      qop ? Md5Hex(ha1 + ":" + nonce + ":" + nc + ":" + std::string(cnonce) + ":auth:" + ha2)
          : Md5Hex(ha1 + ":" + nonce + ":" + ha2);
  std::string out = "Digest username=" + Quoted(user) + ", realm=" + Quoted(realm) +
                    ", nonce=" + Quoted(nonce) + ", uri=" + Quoted(uri) +
                    ", response=" + Quoted(response);
  // Goes out unquoted in the server's own spelling; CanAnswerDigest admits only md5 and md5-sess,
  // in any letter case.
  if (!algorithm.empty()) out += ", algorithm=" + algorithm;
  // Tested by presence, so an empty opaque is still echoed.
  if (challenge.params.count("opaque")) out += ", opaque=" + Quoted(param("opaque"));
  if (qop) out += ", qop=auth, nc=" + nc + ", cnonce=" + Quoted(cnonce);
  return out;
}

}  // namespace platform::net::service
