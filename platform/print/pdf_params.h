// The parameters of one print-to-PDF job, built from the caller's options
// (all optional; the defaults are a letter page with 0.4-inch margins at
// scale 1), and the page-range text's parser.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::print {

// Pages counted from 1; `to` 0 means "to the last page".
struct PageRange {
  int32_t from = 1;
  int32_t to = 0;
  friend bool operator==(const PageRange&, const PageRange&) = default;
};

struct PdfParams {
  // Inches, before landscape turns the page.
  double paper_width = 8.5;
  double paper_height = 11;
  double margin_top = 0.4;
  double margin_bottom = 0.4;
  double margin_left = 0.4;
  double margin_right = 0.4;
  double scale = 1;
  bool landscape = false;
  bool display_header_footer = false;
  // Kept in the job; backgrounds are not drawn.
  bool print_background = false;
  std::string header_template;
  std::string footer_template;
  // Empty: every page.
  std::vector<PageRange> page_ranges;
  bool prefer_css_page_size = false;
  bool generate_tagged_pdf = false;
  bool generate_document_outline = false;
  // The job's document cookie (the caller's).
  int32_t document_cookie = 0;
  // The date the {date} marker shows; empty: today's.
  std::string date;
};

// Every option as the caller gave it; absent ones take the defaults.
struct PdfOptions {
  std::optional<bool> landscape;
  std::optional<bool> display_header_footer;
  std::optional<bool> print_background;
  std::optional<double> scale;
  std::optional<double> paper_width;
  std::optional<double> paper_height;
  std::optional<double> margin_top;
  std::optional<double> margin_bottom;
  std::optional<double> margin_left;
  std::optional<double> margin_right;
  std::optional<std::string> page_ranges;
  std::optional<std::string> header_template;
  std::optional<std::string> footer_template;
  std::optional<bool> prefer_css_page_size;
  std::optional<bool> generate_tagged_pdf;
  std::optional<bool> generate_document_outline;
};

// The parameters, or nullopt with `error` set to one of the option errors
// of names.h.
std::optional<PdfParams> BuildPdfParams(const PdfOptions& options, std::string* error);

// "1-3, 5, 8-" style text: comma-separated pages or ranges, either end of
// a range may be left out. nullopt with `error` set when it does not parse
// or a range runs backwards. An empty (or all-blank) text: every page.
std::optional<std::vector<PageRange>> ParsePageRanges(std::string_view text, std::string* error);

// A CSS page size ("A4", "letter landscape", "210mm 297mm", "8.5in 11in")
// in inches; nullopt for anything else (then the caller's paper holds).
std::optional<std::pair<double, double>> ParseCssPageSize(std::string_view text);

}  // namespace platform::print
