/*
 * Checks two ways of finding a type: from the extension, through a built-in table and the system's
 * list, and from the first bytes of the content. The sniffer is tested on two levels.
 * IdentifyUnknownMimeType judges the bytes alone, while SniffMimeType also weighs the URL, a type
 * hint and whether more bytes could change the answer.
 */
#include <gtest/gtest.h>

#include "platform/net/mime_sniffer.h"
#include "platform/net/mime_util.h"

namespace platform::net {
namespace {

TEST(MimeUtilTest, ExtensionTable) {
  struct Case {
    std::string_view extension;
    std::string_view expected;  // Empty: unknown.
  } cases[] = {
      {"html", "text/html"},     {"HTM", "text/html"},         {"js", "text/javascript"},
      {"mjs", "text/javascript"}, {"css", "text/css"},         {"json", "application/json"},
      {"wasm", "application/wasm"}, {"webp", "image/webp"},    {"woff2", "font/woff2"},
      {"svg", "image/svg+xml"},  {"Png", "image/png"},         {"mp4", "video/mp4"},
      {"pdf", "application/pdf"},
      // From the system list.
      {"odt", "application/vnd.oasis.opendocument.text"},
      {"", ""},                  {"no-such-extension", ""},
  };
  for (const Case& c : cases) {
    std::string mime;
    // The return value alone tells known from unknown. The string is compared just for known
    // extensions, so the test says nothing about what it holds after a failure.
    EXPECT_EQ(GetMimeTypeFromExtension(c.extension, &mime), !c.expected.empty()) << c.extension;
    if (!c.expected.empty()) EXPECT_EQ(mime, c.expected) << c.extension;
  }
  std::string mime;
  // The extension is taken from the last component: .vesk belongs to a directory and is passed
  // over, and README has none although its path contains a dot.
  EXPECT_TRUE(GetMimeTypeFromFile(base::FilePath("/app.vesk/lib/Index.HTML"), &mime));
  EXPECT_EQ(mime, "text/html");
  EXPECT_FALSE(GetMimeTypeFromFile(base::FilePath("/a.d/README"), &mime));
  std::string extension;
  // Both js and mjs lead to this type, so the way back has to settle on one of them.
  EXPECT_TRUE(GetPreferredExtensionForMimeType("text/javascript", &extension));
  EXPECT_EQ(extension, "js");
}

TEST(MimeSnifferTest, UnknownTypeTable) {
  using namespace std::string_view_literals;
  struct Case {
    // Rows with zero bytes use sv literals. From a plain literal the view would end at the first
    // zero, and the icon row would be empty.
    std::string_view content;
    // Two ftyp rows differ in their brands: mp42 is taken for MP4, while isom with avc1 is not
    // and, with its control bytes, ends as application/octet-stream. Among control characters,
    // tab, line ends and escape leave a text plain, but one \x01 makes it binary.
    std::string_view expected;
  } cases[] = {
      {" \n<!doctype html><p>", "text/html"},
      {"<HTML>", "text/html"},
      {"<script>x</script>", "text/html"},
      {"<!-- c -->", "text/html"},
      {"<br/>", "text/plain"},  // "/" does not end a tag name here.
      {"<htmlx>", "text/plain"},
      {"\t<?xml version=\"1.0\"?>", "text/xml"},
      {"%PDF-1.7", "application/pdf"},
      {"%!PS-Adobe-3.0", "application/postscript"},
      {"\xEF\xBB\xBFhi", "text/plain"},
      {"\xFF\xFEh\0i\0"sv, "text/plain"},
      {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"sv, "image/png"},
      {"GIF89a", "image/gif"},
      {"\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"BM", "image/bmp"},
      {"RIFF\x10\0\0\0WEBPVP8 "sv, "image/webp"},
      {"\0\0\1\0\1\0"sv, "image/x-icon"},
      {"RIFF\x10\0\0\0WAVEfmt "sv, "audio/wave"},
      {"ID3\x03", "audio/mpeg"},
      {"OggS\0\2"sv, "application/ogg"},
      {"\0\0\0\x18" "ftypmp42\0\0\0\0mp42isom"sv, "video/mp4"},
      {"\0\0\0\x18" "ftypisom\0\0\0\0isomavc1"sv, "application/octet-stream"},
      {"\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm"sv, "video/webm"},
      {"\x1F\x8B\x08\0"sv, "application/x-gzip"},
      {"PK\x03\x04", "application/zip"},
      {"plain text,\r\n\twith\x1B escapes", "text/plain"},
      {"", "text/plain"},
      {"text then \x01 a binary byte", "application/octet-stream"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IdentifyUnknownMimeType(c.content, true), c.expected) << c.content;
}

TEST(MimeSnifferTest, FileUrlsAreNotSniffedAsPagesUnlessForced) {
  const base::Url file("file:///tmp/no-extension");
  const base::Url app("app://host/no-extension");
  std::string result;
  // The same bytes are tried from two schemes. From a file URL they stay text unless the caller
  // forces the matter, while from the app scheme they are a page.
  SniffMimeType("<html><script>", file, "", ForceSniffFileUrlsForHtml::kDisabled, &result);
  EXPECT_EQ(result, "text/plain");
  SniffMimeType("<html><script>", file, "", ForceSniffFileUrlsForHtml::kEnabled, &result);
  EXPECT_EQ(result, "text/html");
  SniffMimeType("<html><script>", app, "", ForceSniffFileUrlsForHtml::kDisabled, &result);
  EXPECT_EQ(result, "text/html");
  // A known hint stands; an unknown one is sniffed. More bytes could change
  // the answer of a short sample.
  EXPECT_TRUE(SniffMimeType("<html>", app, "image/png", ForceSniffFileUrlsForHtml::kDisabled,
                            &result));
  EXPECT_EQ(result, "image/png");
  // False means that the type is not settled yet: six bytes are a short sample, although result
  // already holds the best answer so far. The image/png hint above was settled at once.
  EXPECT_FALSE(SniffMimeType("GIF89a", app, "application/unknown",
                             ForceSniffFileUrlsForHtml::kDisabled, &result));
  EXPECT_EQ(result, "image/gif");
  // Only the first 1024 bytes count.
  std::string late_binary(kMaxBytesToSniff, 'a');
  // The letters fill the sniffed part exactly, so this byte, which would make the content binary,
  // falls just outside it. A full sample is also final, hence the true below.
  late_binary += '\x01';
  EXPECT_TRUE(SniffMimeType(late_binary, app, "", ForceSniffFileUrlsForHtml::kDisabled, &result));
  EXPECT_EQ(result, "text/plain");
}

}  // namespace
}  // namespace platform::net
