// A frame as the printer sees it: its visible text, block by block, in
// document order. The renderer's print helper makes it; the PDF writer
// lays it out. Nothing here is trusted: it came from a renderer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::print {

enum class PrintBlockKind : int32_t {
  kHeading1 = 1,
  kHeading2 = 2,
  kHeading3 = 3,
  kHeading4 = 4,
  kHeading5 = 5,
  kHeading6 = 6,
  kParagraph = 7,
  kListItem = 8,
  kPreformatted = 9,
  // The row's cells, joined by tabs.
  kTableRow = 10,
  // An image's alternative text.
  kAltText = 11,
  // A link standing as a block of its own; `href` is its target.
  kLink = 12,
};
inline constexpr int32_t kMaxPrintBlockKind = 12;

struct PrintBlock {
  PrintBlockKind kind = PrintBlockKind::kParagraph;
  std::string text;
  std::string href;
  // The element asked for a new page before it (break-before: page).
  bool break_before = false;
};

struct PrintRecord {
  std::string title;
  std::string url;
  // The document's own page size (its @page size value), as written.
  std::string page_size;
  std::vector<PrintBlock> blocks;
};

}  // namespace platform::print
