/*
 * Turns loosely given print options into checked PdfParams, working in inches. BuildPdfParams
 * copies the plain switches and templates, then checks paper, margins, scale and page ranges in
 * that order, stopping at the first bad one with its reason in `error`. It passes the page-range
 * text to ParsePageRanges, which writes to the same `error`. ParseCssPageSize stands apart: it
 * reads a CSS-like page size into a width and height and reports failure only as nullopt. The
 * functions keep no state between calls.
 */
#include "platform/print/pdf_params.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/print/names.h"

namespace platform::print {
namespace {

constexpr double kMaxPaperInches = 200;
constexpr double kMinScale = 0.1;
constexpr double kMaxScale = 2;

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// A page number: digits only, at least 1, no wider than int32.
std::optional<int32_t> PageNumber(std::string_view text) {
  text = Trim(text);
  if (text.empty()) return std::nullopt;
  // This check comes first because from_chars would accept a leading minus sign; it also refuses
  // inner spaces, as in "1 2".
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for int32 comes back as an error code, so 2147483648 is refused rather than
  // wrapped.
  if (ec != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
  return value;
}

}  // namespace

// Splits on commas into inclusive ranges, kept in the order given, neither merged nor sorted. A
// last page of 0 means an open end: "1-3, 5, 8-" gives {1,3}, {5,5}, {8,0}, and "-4" gives {1,4}.
// Blank text gives an empty list, not an error. `error` must not be null, since failures write
// through it unchecked.
std::optional<std::vector<PageRange>> ParsePageRanges(std::string_view text, std::string* error) {
  std::vector<PageRange> ranges;
  if (Trim(text).empty()) return ranges;
  size_t start = 0;
  // The test is <= so that a trailing comma still yields one last, empty part: for "1," start
  // becomes 2, the text's size, and that part fails as a syntax error. Without a further comma,
  // start goes past the size and ends the loop.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string_view part = Trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                    : comma - start));
    start = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
    PageRange range;
    size_t dash = part.find('-');
    if (dash == std::string_view::npos) {
      std::optional<int32_t> page = PageNumber(part);
      if (!page) return *error = kPageRangeSyntaxError, std::nullopt;
      range = {*page, *page};
    } else {
      std::string_view from = Trim(part.substr(0, dash)), to = Trim(part.substr(dash + 1));
      if (from.empty() && to.empty()) return *error = kPageRangeSyntaxError, std::nullopt;
      std::optional<int32_t> first = from.empty() ? std::optional<int32_t>(1) : PageNumber(from);
      // Zero can only come from a missing end here, because PageNumber refuses a typed 0; the
      // order check below relies on that.
      std::optional<int32_t> last = to.empty() ? std::optional<int32_t>(0) : PageNumber(to);
      if (!first || !last) return *error = kPageRangeSyntaxError, std::nullopt;
      if (*last != 0 && *last < *first) return *error = kPageRangeOrderError, std::nullopt;
      range = {*first, *last};
    }
    ranges.push_back(range);
  }
  return ranges;
}

std::optional<PdfParams> BuildPdfParams(const PdfOptions& options, std::string* error) {
  PdfParams params;
  params.landscape = options.landscape.value_or(false);
  params.display_header_footer = options.display_header_footer.value_or(false);
  params.print_background = options.print_background.value_or(false);
  params.prefer_css_page_size = options.prefer_css_page_size.value_or(false);
  params.generate_tagged_pdf = options.generate_tagged_pdf.value_or(false);
  params.generate_document_outline = options.generate_document_outline.value_or(false);
  params.header_template = options.header_template.value_or("");
  params.footer_template = options.footer_template.value_or("");

  // An absent value leaves the default already in `params`. The finite test is needed for NaN,
  // which would pass both comparisons.
  auto paper = [&](const std::optional<double>& value, double* out, std::string_view message) {
    if (!value) return true;
    if (!std::isfinite(*value) || *value <= 0) return *error = message, false;
    if (*value > kMaxPaperInches) return *error = kPaperTooLargeError, false;
    *out = *value;
    return true;
  };
  if (!paper(options.paper_width, &params.paper_width, kPaperWidthError) ||
      !paper(options.paper_height, &params.paper_height, kPaperHeightError))
    return std::nullopt;

  for (auto [value, out] : {std::pair{&options.margin_top, &params.margin_top},
                            std::pair{&options.margin_bottom, &params.margin_bottom},
                            std::pair{&options.margin_left, &params.margin_left},
                            std::pair{&options.margin_right, &params.margin_right}}) {
    if (!*value) continue;
    if (!std::isfinite(**value) || **value < 0) return *error = kMarginError, std::nullopt;
    *out = **value;
  }
  // Landscape turns the paper; the margins stay where they are.
  const double width = params.landscape ? params.paper_height : params.paper_width;
  const double height = params.landscape ? params.paper_width : params.paper_height;
  // Runs after all four margins are set, so defaults count too. Equality is refused as well:
  // margins of 4.25 and 4.25 on a page 8.5 wide leave nothing. Only these local sizes are swapped;
  // `params` keeps the paper as given, with the landscape flag beside it.
  if (params.margin_left + params.margin_right >= width || params.margin_top + params.margin_bottom >= height)
    return *error = kMarginsTooLargeError, std::nullopt;

  if (options.scale) {
    if (!std::isfinite(*options.scale) || *options.scale < kMinScale || *options.scale > kMaxScale)
      return *error = kScaleError, std::nullopt;
    params.scale = *options.scale;
  }
  if (options.page_ranges) {
    std::optional<std::vector<PageRange>> ranges = ParsePageRanges(*options.page_ranges, error);
    if (!ranges) return std::nullopt;
    params.page_ranges = std::move(*ranges);
  }
  return params;
}

// Accepts one named size or one or two lengths, with at most one orientation word in any position,
// ignoring case. An orientation alone is refused, since it gives no size.
std::optional<std::pair<double, double>> ParseCssPageSize(std::string_view text) {
  struct Named {
    std::string_view name;
    double width, height;
  };
  static constexpr Named kSizes[] = {
      {"a5", 5.827, 8.268}, {"a4", 8.268, 11.693}, {"a3", 11.693, 16.535}, {"b5", 6.929, 9.843},
      {"b4", 9.843, 13.898}, {"letter", 8.5, 11},  {"legal", 8.5, 14},     {"ledger", 11, 17},
  };
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      // The clear after the move matters: a moved-from string has no specified content.
      if (!word.empty()) words.push_back(std::move(word)), word.clear();
    } else {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  if (words.empty() || words.size() > 3) return std::nullopt;

  std::optional<bool> landscape;
  std::optional<std::pair<double, double>> size;
  std::vector<double> lengths;
  for (const std::string& w : words) {
    if (w == "landscape" || w == "portrait") {
      if (landscape) return std::nullopt;
      landscape = w == "landscape";
      continue;
    }
    bool named = false;
    for (const Named& n : kSizes) {
      if (w == n.name) {
        if (size || !lengths.empty()) return std::nullopt;
        size = std::pair{n.width, n.height};
        named = true;
      }
    }
    if (named) continue;
    // A length: a number and one of the absolute units.
    struct Unit {
      std::string_view name;
      double inches;
    };
    static constexpr Unit kUnits[] = {{"in", 1}, {"cm", 1 / 2.54}, {"mm", 1 / 25.4}, {"pt", 1.0 / 72}, {"px", 1.0 / 96}};
    bool parsed = false;
    for (const Unit& unit : kUnits) {
      // The size test demands at least one character before the unit, so a bare "mm" is not a
      // length.
      if (w.size() <= unit.name.size() || w.compare(w.size() - unit.name.size(), unit.name.size(), unit.name) != 0)
        continue;
      const std::string number = w.substr(0, w.size() - unit.name.size());
      char* end = nullptr;
      const double value = std::strtod(number.c_str(), &end);
      // strtod must consume the whole number, which refuses "1.5x" before a unit; it also reads
      // "inf" and "nan", hence the finite test. "210mm" becomes 210 / 25.4, about 8.268 inches.
      if (end != number.c_str() + number.size() || !std::isfinite(value) || value <= 0) return std::nullopt;
      lengths.push_back(value * unit.inches);
      parsed = true;
      break;
    }
    // Refuses unknown words and a length after a named size; the opposite order is caught where
    // the name matches.
    if (!parsed || size) return std::nullopt;
  }
  if (!lengths.empty()) {
    if (lengths.size() > 2) return std::nullopt;
    // A single length makes a square page.
    size = std::pair{lengths[0], lengths.size() == 2 ? lengths[1] : lengths[0]};
  }
  if (!size) return std::nullopt;
  if (size->first > kMaxPaperInches || size->second > kMaxPaperInches) return std::nullopt;
  // An orientation turns the page so that its long side runs its way.
  if (landscape) {
    const bool wide = size->first > size->second;
    // "a4 landscape" starts as 8.268 by 11.693, not wide, so the sides swap. With no orientation
    // word, the sides stay in the order written.
    if (*landscape != wide) std::swap(size->first, size->second);
  }
  return size;
}

}  // namespace platform::print
