/*
 * Follows a print job from text and numbers to PDF bytes: range text is parsed, PdfOptions are
 * checked and turned into PdfParams, and WritePdf lays out a PrintRecord under such params. The
 * writer tests fill PdfParams by hand, so BuildPdfParams plays no part in their results. Refusals
 * are compared with named error constants, and PDFs are judged by their result, their page count
 * and literal markers in their raw bytes.
 */
#include "platform/print/pdf_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/print/names.h"
#include "platform/print/pdf_params.h"

namespace platform::print {
namespace {

std::string Text(const PdfOutput& out) { return std::string(out.data.begin(), out.data.end()); }

// Moves on by one character after a hit, so overlapping matches count too: "aa" is found twice in
// "aaa".
size_t Count(const std::string& haystack, std::string_view needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// No block asks for a new page, so pages break only where the text runs out of room.
PrintRecord Paragraphs(int count) {
  PrintRecord record;
  record.title = "Report";
  record.url = "https://example.test/report";
  for (int i = 0; i < count; ++i)
    record.blocks.push_back({PrintBlockKind::kParagraph,
                             "Paragraph " + std::to_string(i) + " with enough words to fill some of a line.", "",
                             false});
  return record;
}

// A second number of 0 means an open end: "4-" gives {4, 0}, while "-2" starts at page 1. Blank
// text succeeds with an empty list, and a number too long for 32 bits is refused as bad syntax.
TEST(PageRangesTest, ParsesAndRefuses) {
  struct Case {
    std::string_view text;
    std::vector<PageRange> ranges;
    std::string_view error;
  } cases[] = {
      {"", {}, ""},
      {"  ", {}, ""},
      {"2-3", {{2, 3}}, ""},
      {"1, 4-", {{1, 1}, {4, 0}}, ""},
      {"-2", {{1, 2}}, ""},
      {"3-1", {}, kPageRangeOrderError},
      {"x", {}, kPageRangeSyntaxError},
      {"0", {}, kPageRangeSyntaxError},
      {"1,,2", {}, kPageRangeSyntaxError},
      {"-", {}, kPageRangeSyntaxError},
      {"99999999999", {}, kPageRangeSyntaxError},
  };
  for (const Case& c : cases) {
    std::string error;
    auto ranges = ParsePageRanges(c.text, &error);
    // An empty error marks a case that must parse; the assertion stops the test before an empty
    // result is dereferenced.
    if (c.error.empty()) {
      ASSERT_TRUE(ranges) << c.text << ": " << error;
      EXPECT_EQ(*ranges, c.ranges) << c.text;
    } else {
      EXPECT_FALSE(ranges) << c.text;
      EXPECT_EQ(error, c.error) << c.text;
    }
  }
}

TEST(PdfParamsTest, RefusesBadNumbers) {
  // Static, because a lambda that converts to a plain function pointer can capture nothing but may
  // still name a static local.
  static const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    void (*set)(PdfOptions&);
    std::string_view error;
  } cases[] = {
      {[](PdfOptions& o) { o.paper_width = 0; }, kPaperWidthError},
      {[](PdfOptions& o) { o.paper_width = nan; }, kPaperWidthError},
      {[](PdfOptions& o) { o.paper_height = -1; }, kPaperHeightError},
      {[](PdfOptions& o) { o.paper_height = 1e9; }, kPaperTooLargeError},
      {[](PdfOptions& o) { o.margin_top = -0.1; }, kMarginError},
      {[](PdfOptions& o) { o.margin_left = nan; }, kMarginError},
      {[](PdfOptions& o) { o.margin_left = 5; o.margin_right = 4; }, kMarginsTooLargeError},
      // Landscape: the 11 inches run across, so 9 inches of side margins fit.
      {[](PdfOptions& o) { o.landscape = true; o.margin_left = 5; o.margin_right = 4; }, ""},
      {[](PdfOptions& o) { o.scale = 5; }, kScaleError},
      {[](PdfOptions& o) { o.scale = 0.05; }, kScaleError},
      {[](PdfOptions& o) { o.page_ranges = "3-1"; }, kPageRangeOrderError},
  };
  for (const Case& c : cases) {
    std::string error;
    PdfOptions options;
    c.set(options);
    auto params = BuildPdfParams(options, &error);
    // Compared on success as well, so accepted options must leave the error empty.
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(params.has_value(), c.error.empty()) << c.error;
  }
}

// Sizes come back as width and height in inches: A4 is 210 / 25.4, about 8.268 wide.
TEST(PdfParamsTest, CssPageSizes) {
  auto a4 = ParseCssPageSize("A4");
  ASSERT_TRUE(a4);
  EXPECT_NEAR(a4->first, 8.268, 0.01);
  auto wide = ParseCssPageSize("letter landscape");
  ASSERT_TRUE(wide);
  EXPECT_EQ(*wide, std::make_pair(11.0, 8.5));
  auto mm = ParseCssPageSize("100mm 50mm");
  ASSERT_TRUE(mm);
  EXPECT_NEAR(mm->first, 100 / 25.4, 1e-9);
  // "nanin" and "1e9in" are a number with a valid unit, so the value itself has to be checked
  // after parsing.
  for (std::string_view bad : {"", "auto", "A4 A5", "10 20", "-1in", "nanin", "1e9in", "landscape portrait"})
    EXPECT_FALSE(ParseCssPageSize(bad)) << bad;
}

TEST(PdfWriterTest, PaginatesSelectsAndTags) {
  PdfParams params;
  PdfOutput all = WritePdf(Paragraphs(100), params);
  ASSERT_EQ(all.result, PrintResult::kSuccess);
  ASSERT_GT(all.page_count, 1);
  EXPECT_EQ(Text(all).rfind("%PDF-", 0), 0u);
  // "/Type /Page" is also the start of "/Type /Pages", the page tree node, so the character after
  // it is part of the search.
  EXPECT_EQ(Count(Text(all), "/Type /Page\n") + Count(Text(all), "/Type /Page "), static_cast<size_t>(all.page_count));

  // Both ends are included, and page_count reports the pages written, not those laid out.
  params.page_ranges = {{2, 3}};
  PdfOutput two = WritePdf(Paragraphs(100), params);
  ASSERT_EQ(two.result, PrintResult::kSuccess);
  EXPECT_EQ(two.page_count, 2);

  // Starts one page past the end, so nothing is selected; that has a result of its own instead of
  // an empty PDF.
  params.page_ranges = {{all.page_count + 1, 0}};
  EXPECT_EQ(WritePdf(Paragraphs(100), params).result, PrintResult::kPageCountExceeded);

  // A larger scale takes more pages; landscape letter holds fewer lines.
  PdfParams big;
  // Starts from the defaults, because `params` still holds the range that fails above.
  big.scale = 2;
  EXPECT_GT(WritePdf(Paragraphs(100), big).page_count, all.page_count);
}

// Writes one record twice, first with the default flags and then with both set, so the structure
// tree and the outline can be traced to the flags.
TEST(PdfWriterTest, TagsOutlineAndLinks) {
  PrintRecord record;
  record.blocks = {{PrintBlockKind::kHeading1, "Chapter", "", false},
                   {PrintBlockKind::kHeading2, "Section", "", false},
                   // A quote in the target must not end cairo's attribute early.
                   {PrintBlockKind::kLink, "a link", "https://example.test/it's", false},
                   {PrintBlockKind::kParagraph, "next page", "", true}};
  PdfParams plain;
  PdfOutput untagged = WritePdf(record, plain);
  ASSERT_EQ(untagged.result, PrintResult::kSuccess);
  // The last block's `true` starts a new page, which makes two pages out of four short blocks.
  EXPECT_EQ(untagged.page_count, 2);
  EXPECT_EQ(Text(untagged).find("/StructTreeRoot"), std::string::npos);
  EXPECT_EQ(Text(untagged).find("/Outlines"), std::string::npos);
  EXPECT_NE(Text(untagged).find("it's"), std::string::npos);

  PdfParams tagged;
  tagged.generate_tagged_pdf = true;
  tagged.generate_document_outline = true;
  PdfOutput out = WritePdf(record, tagged);
  ASSERT_EQ(out.result, PrintResult::kSuccess);
  EXPECT_NE(Text(out).find("/StructTreeRoot"), std::string::npos);
  EXPECT_NE(Text(out).find("/Outlines"), std::string::npos);
}

TEST(PdfWriterTest, EmptyRecordIsOneBlankPage) {
  PdfOutput out = WritePdf({}, {});
  ASSERT_EQ(out.result, PrintResult::kSuccess);
  EXPECT_EQ(out.page_count, 1);
}

}  // namespace
}  // namespace platform::print
