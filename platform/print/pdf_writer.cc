/*
 * Turns a print record into the bytes of a PDF in two passes. The first pass shapes each block
 * with pango and assigns its lines to pages; the second draws the selected pages on a cairo
 * surface that streams into a byte vector. The passes share the layouts and the placed lines,
 * which refer to blocks by index, so page breaks are settled before anything is drawn. Body text
 * is measured in an unscaled layout space and scaled only while drawing. A tagged document gets
 * one more step, which reads the finished bytes and appends an amendment to them.
 */
#include "platform/print/pdf_writer.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <ctime>
#include <optional>
#include <memory>
#include <string_view>

#include "platform/print/names.h"

namespace platform::print {
namespace {

constexpr double kPointsPerInch = 72;
constexpr std::string_view kBodyFamily = "DejaVu Sans";
constexpr std::string_view kMonoFamily = "DejaVu Sans Mono";
// In page points: headers and footers are drawn after the body's scale is undone, so the job's
// scale does not change them.
constexpr double kHeaderFooterSize = 8;
// In layout space, so it shrinks and grows with the text: 18 becomes 9 points on paper at scale
// 0.5.
constexpr double kListIndent = 18;

// How one kind of block looks. Sizes and spacing are in layout space, so a 24-point heading prints
// at 12 points when the scale is 0.5.
struct BlockStyle {
  std::string_view family;
  double size;
  PangoWeight weight;
  PangoStyle style;
  double space_after;
  // The structure element a tagged document gives the block.
  const char* tag;
};

// Called in both passes of WritePdf, for measuring and again for drawing, so it must depend on the
// kind alone. The tag pointers are string literals and need no owner.
BlockStyle StyleOf(PrintBlockKind kind) {
  switch (kind) {
    case PrintBlockKind::kHeading1: return {kBodyFamily, 24, PANGO_WEIGHT_BOLD, PANGO_STYLE_NORMAL, 10, "H1"};
    case PrintBlockKind::kHeading2: return {kBodyFamily, 20, PANGO_WEIGHT_BOLD, PANGO_STYLE_NORMAL, 9, "H2"};
    case PrintBlockKind::kHeading3: return {kBodyFamily, 16, PANGO_WEIGHT_BOLD, PANGO_STYLE_NORMAL, 8, "H3"};
    case PrintBlockKind::kHeading4: return {kBodyFamily, 14, PANGO_WEIGHT_BOLD, PANGO_STYLE_NORMAL, 7, "H4"};
    case PrintBlockKind::kHeading5: return {kBodyFamily, 12, PANGO_WEIGHT_BOLD, PANGO_STYLE_NORMAL, 6, "H5"};
    case PrintBlockKind::kHeading6: return {kBodyFamily, 11, PANGO_WEIGHT_BOLD, PANGO_STYLE_NORMAL, 6, "H6"};
    case PrintBlockKind::kListItem: return {kBodyFamily, 11, PANGO_WEIGHT_NORMAL, PANGO_STYLE_NORMAL, 3, "LI"};
    case PrintBlockKind::kPreformatted: return {kMonoFamily, 10, PANGO_WEIGHT_NORMAL, PANGO_STYLE_NORMAL, 6, "Code"};
    case PrintBlockKind::kTableRow: return {kBodyFamily, 11, PANGO_WEIGHT_NORMAL, PANGO_STYLE_NORMAL, 2, "TR"};
    case PrintBlockKind::kAltText: return {kBodyFamily, 11, PANGO_WEIGHT_NORMAL, PANGO_STYLE_ITALIC, 6, "Figure"};
    case PrintBlockKind::kLink: return {kBodyFamily, 11, PANGO_WEIGHT_NORMAL, PANGO_STYLE_NORMAL, 6, "P"};
    // A number outside the enum is printed as a plain paragraph too, since the record comes from a
    // renderer.
    case PrintBlockKind::kParagraph:
    default: return {kBodyFamily, 11, PANGO_WEIGHT_NORMAL, PANGO_STYLE_NORMAL, 6, "P"};
  }
}

// Relies on the heading kinds being consecutive. WritePdf also uses their numbers, 1 to 6, as
// outline levels.
bool IsHeading(PrintBlockKind kind) {
  return kind >= PrintBlockKind::kHeading1 && kind <= PrintBlockKind::kHeading6;
}

// The pointer's type picks the overload, so one deleter serves several C handles. Pango's object
// types are separate structs that do not convert to GObject*, which is why they have deleters of
// their own below.
struct Deleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  void operator()(cairo_t* c) const { cairo_destroy(c); }
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
  void operator()(PangoAttrList* a) const { pango_attr_list_unref(a); }
  void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
  void operator()(GObject* o) const { g_object_unref(o); }
};
template <typename T>
using Owned = std::unique_ptr<T, Deleter>;
struct LayoutDeleter {
  void operator()(PangoLayout* l) const { g_object_unref(l); }
};
struct ContextDeleter {
  void operator()(PangoContext* c) const { g_object_unref(c); }
};
struct FontMapDeleter {
  void operator()(PangoFontMap* m) const { g_object_unref(m); }
};

// Cairo's write callback; the closure is the vector given when the surface was created. Cairo may
// call it until the surface is finished, so the vector must outlive the surface and is complete
// only after that.
cairo_status_t AppendToVector(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// A line placed on a page: its block's layout, its index there, where its
// baseline sits (layout space: points before scaling, from the content
// box's top left corner).
struct PlacedLine {
  // Indexes both record.blocks and the layouts, which run in parallel.
  size_t block;
  // 0 is the block's first line; a block carried over to another page goes on there with a higher
  // number.
  int line;
  double x;
  double baseline;
};

// The search resumes behind the inserted text, so a value that contains its own marker does not
// loop: replacing "ab" by "xab" in "ab ab" gives "xab xab" and ends. The marker must not be empty.
void ReplaceAll(std::string* text, std::string_view marker, std::string_view value) {
  for (size_t at = text->find(marker); at != std::string::npos; at = text->find(marker, at + value.size()))
    text->replace(at, marker.size(), value);
}

std::string ExpandTemplate(std::string_view text, int page, int pages, const PrintRecord& record,
                           const std::string& date) {
  std::string out(text);
  // One pass per marker; a value brought in is not searched again for the
  // marker it replaced.
  ReplaceAll(&out, kPageCountMarker, std::to_string(pages));
  ReplaceAll(&out, kPageNumberMarker, std::to_string(page));
  ReplaceAll(&out, kDateMarker, date);
  ReplaceAll(&out, kUrlMarker, record.url);
  // The order of the passes matters: a title marker inside the URL is still filled in here, while
  // a URL marker inside the title stays as written because its pass is over.
  ReplaceAll(&out, kTitleMarker, record.title);
  return out;
}

// An attribute value of cairo's tag syntax: single-quoted, with the quote
// and the backslash escaped.
std::string QuoteAttribute(std::string_view value) {
  std::string out = "'";
  for (char c : value) {
    // The text it's becomes 'it\'s', so a quote in a link target cannot end the value early and
    // have the rest read as further attributes.
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // The reentrant call fills a local struct; plain localtime shares one static buffer between
  // threads, and this work runs on a pool thread.
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

// Cairo writes a tagged document's structure tree but not the catalog
// entry that says the document is tagged (/MarkInfo). Adds it the way PDF
// amends a file: an incremental update with a new revision of the catalog,
// its cross-reference section and a trailer pointing to the previous one.
// Leaves the bytes as they are when they are not of the expected shape.
void MarkTagged(std::vector<uint8_t>* bytes) {
  // A view into the vector, valid only until the insert at the end of this function may move the
  // storage. What the update needs is copied into strings and numbers first.
  const std::string_view pdf(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // Reads the decimal number after the first key that starts in [from, to), skipping blanks and
  // line ends. For "/Root 5 0 R" it gives 5, the object number. No key or no digits gives nullopt.
  auto number_after = [&](std::string_view key, size_t from, size_t to) -> std::optional<long> {
    const size_t at = pdf.find(key, from);
    if (at == std::string_view::npos || at >= to) return std::nullopt;
    size_t i = at + key.size();
    while (i < pdf.size() && (pdf[i] == ' ' || pdf[i] == '\n' || pdf[i] == '\r')) ++i;
    long value = 0;
    bool any = false;
    for (; i < pdf.size() && pdf[i] >= '0' && pdf[i] <= '9'; ++i, any = true) value = value * 10 + (pdf[i] - '0');
    if (!any) return std::nullopt;
    return value;
  };
  // The search runs from the end because the trailer and startxref that count are the last ones in
  // the file.
  const size_t trailer = pdf.rfind("trailer");
  const size_t startxref = pdf.rfind("startxref");
  if (trailer == std::string_view::npos || startxref == std::string_view::npos || startxref < trailer) return;
  const std::optional<long> size = number_after("/Size", trailer, startxref);
  const std::optional<long> root = number_after("/Root", trailer, startxref);
  const std::optional<long> info = number_after("/Info", trailer, startxref);
  const std::optional<long> previous = number_after("startxref", startxref, pdf.size());
  // /Info may be missing and is then left out of the new trailer; the update cannot be built
  // without the other three.
  if (!size || !root || !previous) return;
  // The leading newline makes the whole object number match: looking for object 5 must not stop at
  // "15 0 obj".
  const std::string header = "\n" + std::to_string(*root) + " 0 obj";
  const size_t object = pdf.find(header);
  if (object == std::string_view::npos) return;
  const size_t open = pdf.find("<<", object);
  const size_t end = pdf.find("endobj", object);
  if (open == std::string_view::npos || end == std::string_view::npos || open > end) return;
  // The last ">>" before endobj closes the catalog itself, so dictionaries nested in it stay
  // whole.
  const size_t close = pdf.rfind(">>", end);
  if (close == std::string_view::npos || close < open) return;
  // Copied without its closing ">>", so that the new entry can be added before the dictionary is
  // closed again.
  const std::string catalog(pdf.substr(open, close - open));
  if (catalog.find("/MarkInfo") != std::string::npos) return;

  std::string update = "\n";
  // Offsets count from the start of the file and include the newline just added: after 1000
  // existing bytes the object starts at 1001.
  const size_t object_offset = bytes->size() + update.size();
  update += std::to_string(*root) + " 0 obj\n" + catalog + "   /MarkInfo << /Marked true >>\n>>\nendobj\n";
  const size_t xref_offset = bytes->size() + update.size();
  char entry[32];
  // A cross-reference entry has a fixed length of 20 bytes, with the space before the newline
  // being part of it. Offset 1001 is written as 0000001001.
  std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", object_offset);
  // The section covers a single object: the first number is where it starts, the 1 is how many
  // entries follow.
  update += "xref\n" + std::to_string(*root) + " 1\n" + entry;
  // /Size stays as it was, because the update reuses the catalog's number and adds no new one.
  update += "trailer\n<< /Size " + std::to_string(*size) + " /Root " + std::to_string(*root) + " 0 R";
  if (info) update += " /Info " + std::to_string(*info) + " 0 R";
  // /Prev leads readers to the older section, where the other objects are still found.
  update += " /Prev " + std::to_string(*previous) + " >>\nstartxref\n" + std::to_string(xref_offset) + "\n%%EOF\n";
  bytes->insert(bytes->end(), update.begin(), update.end());
}

}  // namespace

std::string_view PrintResultText(PrintResult result) {
  switch (result) {
    case PrintResult::kSuccess: return {};
    case PrintResult::kPageCountExceeded: return kPageCountExceededText;
    case PrintResult::kFrameGone: return kFrameGoneText;
    case PrintResult::kManagerGone: return kManagerGoneText;
    // Codes outside the enum get the general failure text as well.
    case PrintResult::kPrintFailed:
    default: return kPrintFailedText;
  }
}

PdfOutput WritePdf(const PrintRecord& record, const PdfParams& params) {
  // Starts out as kPrintFailed with no data, so the early returns on a cairo error need to set
  // nothing.
  PdfOutput output;
  double width = params.paper_width, height = params.paper_height;
  // Turns only the caller's paper. A document size read below replaces both sides and brings its
  // own orientation.
  if (params.landscape) std::swap(width, height);
  if (params.prefer_css_page_size && !record.page_size.empty()) {
    if (auto size = ParseCssPageSize(record.page_size)) std::tie(width, height) = *size;
  }
  width *= kPointsPerInch;
  height *= kPointsPerInch;
  // The margins keep their sides when the page is turned: the top margin is still at the top in
  // landscape.
  const double top = params.margin_top * kPointsPerInch, bottom = params.margin_bottom * kPointsPerInch;
  const double left = params.margin_left * kPointsPerInch, right = params.margin_right * kPointsPerInch;
  // A document size may leave the margins no room: print on the whole page.
  const bool margins_fit = left + right < width && top + bottom < height;
  const double box_left = margins_fit ? left : 0, box_top = margins_fit ? top : 0;
  const double box_width = margins_fit ? width - left - right : width;
  const double box_height = margins_fit ? height - top - bottom : height;
  const double scale = params.scale > 0 ? params.scale : 1;
  // Layout space: the content box before the scale is applied.
  const double layout_width = box_width / scale, layout_height = box_height / scale;

  // Declared before the surface so that it is destroyed after it: on an early return the surface
  // may still write its remaining output here.
  std::vector<uint8_t> bytes;
  Owned<cairo_surface_t> surface(cairo_pdf_surface_create_for_stream(&AppendToVector, &bytes, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return output;
  if (!record.title.empty())
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, record.title.c_str());
  Owned<cairo_t> cr(cairo_create(surface.get()));

  // A font map of the job's own: pango's default one belongs to a thread.
  std::unique_ptr<PangoFontMap, FontMapDeleter> font_map(pango_cairo_font_map_new());
  std::unique_ptr<PangoContext, ContextDeleter> context(pango_font_map_create_context(font_map.get()));
  {
    // Unhinted metrics: the lines measure on the page as they were laid out.
    Owned<cairo_font_options_t> font_options(cairo_font_options_create());
    cairo_font_options_set_hint_metrics(font_options.get(), CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(font_options.get(), CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context.get(), font_options.get());
  }

  // Lay every block out and place its lines on pages.
  std::vector<std::unique_ptr<PangoLayout, LayoutDeleter>> layouts;
  // Starts with one page, so pages.back() is valid from the first block on and a record without
  // blocks gives one blank page.
  std::vector<std::vector<PlacedLine>> pages(1);
  double y = 0;
  for (size_t i = 0; i < record.blocks.size(); ++i) {
    const PrintBlock& block = record.blocks[i];
    const BlockStyle style = StyleOf(block.kind);
    std::unique_ptr<PangoLayout, LayoutDeleter> layout(pango_layout_new(context.get()));
    Owned<PangoFontDescription> font(pango_font_description_new());
    pango_font_description_set_family(font.get(), std::string(style.family).c_str());
    // An absolute size makes one unit equal one layout point. The ordinary size would be converted
    // by pango's resolution, by default 96 per inch, turning 11 into about 14.7.
    pango_font_description_set_absolute_size(font.get(), style.size * PANGO_SCALE);
    pango_font_description_set_weight(font.get(), style.weight);
    pango_font_description_set_style(font.get(), style.style);
    pango_layout_set_font_description(layout.get(), font.get());
    const double indent = block.kind == PrintBlockKind::kListItem ? kListIndent : 0;
    // If the indent would leave one unit or less, the full width is used, so the wrap width does
    // not reach zero or go negative.
    const double line_width = layout_width - indent > 1 ? layout_width - indent : layout_width;
    pango_layout_set_width(layout.get(), static_cast<int>(line_width * PANGO_SCALE));
    // Breaks at words where it can and inside a word that is longer than the line, which would
    // otherwise run past the box.
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    std::string text = block.kind == PrintBlockKind::kListItem ? "\u2022 " + block.text : block.text;
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    if (block.kind == PrintBlockKind::kLink) {
      Owned<PangoAttrList> attributes(pango_attr_list_new());
      // The list takes ownership of the attribute, and the layout takes its own reference to the
      // list, so the list can be released at the end of this block.
      pango_attr_list_insert(attributes.get(), pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
      pango_attr_list_insert(attributes.get(), pango_attr_foreground_new(0, 0, 0xcccc));
      pango_layout_set_attributes(layout.get(), attributes.get());
    }

    // A break asked for at the top of a still empty page is ignored, so no blank page comes out,
    // not even at the start of the document.
    if (block.break_before && !pages.back().empty()) {
      pages.emplace_back();
      y = 0;
    }
    PangoLayoutIter* iter = pango_layout_get_iter(layout.get());
    int line = 0;
    // Pango gives even an empty text one line, so the body may run before the first check, and
    // each block gets at least one placed line.
    do {
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(iter, nullptr, &logical);
      const double line_height = static_cast<double>(logical.height) / PANGO_SCALE;
      // Pango counts the baseline from the top of the layout; taking off the line's own top makes
      // it relative to the line. With a top of 30 and a baseline of 42 the result is 12, which
      // holds on whichever page the line lands.
      const double baseline = static_cast<double>(pango_layout_iter_get_baseline(iter) - logical.y) / PANGO_SCALE;
      // A line taller than the page is still placed when the page is empty; breaking there would
      // only leave a blank page before it. With 734.4 units of height, a 13-unit line at 725 moves
      // to the next page.
      if (y + line_height > layout_height && !pages.back().empty()) {
        pages.emplace_back();
        y = 0;
      }
      pages.back().push_back({i, line, indent + static_cast<double>(logical.x) / PANGO_SCALE, y + baseline});
      y += line_height;
      ++line;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    // This may push y past the bottom. The next line then opens a page and y restarts at 0, so the
    // spacing is not carried over.
    y += style.space_after;
    // Kept for the drawing pass, one for each block in the same order, so that the block index
    // finds it.
    layouts.push_back(std::move(layout));
  }

  // The pages the ranges ask for, in document order, each once.
  const int page_count = static_cast<int>(pages.size());
  std::vector<bool> selected(pages.size(), params.page_ranges.empty());
  for (const PageRange& range : params.page_ranges) {
    // A start beyond the last page fails the whole job, while an end beyond it is cut back. With 5
    // pages, 4-9 prints 4 and 5, and 6-9 fails.
    if (range.from > page_count) {
      output.result = PrintResult::kPageCountExceeded;
      return output;
    }
    const int last = range.to == 0 || range.to > page_count ? page_count : range.to;
    // Overlapping ranges set the same flags again, which does no harm. The index relies on `from`
    // being at least 1.
    for (int p = range.from; p <= last; ++p) selected[p - 1] = true;
  }
  int printed = 0;
  for (bool s : selected) printed += s ? 1 : 0;

  // Taken once before the loop, so pages drawn around midnight show the same date.
  const std::string date = params.date.empty() ? Today() : params.date;
  const bool tagged = params.generate_tagged_pdf;
  // The stack of headings a later, deeper heading can still go under.
  std::vector<std::pair<int, int>> outline;  // (heading level, outline id)
  // The page's number in the written file, which the outline has to point to: if only page 3 is
  // selected, it is 1 there.
  int output_page = 0;
  for (size_t p = 0; p < pages.size(); ++p) {
    if (!selected[p]) continue;
    ++output_page;
    cairo_save(cr.get());
    // Moved before scaling, so the margin offset itself is not scaled.
    cairo_translate(cr.get(), box_left, box_top);
    cairo_scale(cr.get(), scale, scale);
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    const std::vector<PlacedLine>& lines = pages[p];
    // No step here: the inner loop moves l past the block's lines on this page, and takes at least
    // one.
    for (size_t l = 0; l < lines.size();) {
      const size_t block_index = lines[l].block;
      const PrintBlock& block = record.blocks[block_index];
      const BlockStyle style = StyleOf(block.kind);
      // True only where the block begins, so a heading split over two pages gets one outline
      // entry.
      const bool first_on_page = lines[l].line == 0;
      if (params.generate_document_outline && IsHeading(block.kind) && first_on_page) {
        const int level = static_cast<int>(block.kind);
        while (!outline.empty() && outline.back().first >= level) outline.pop_back();
        // Headings of the same or a deeper level have just been popped. After H1, H2, H3, a new H2
        // drops H3 and the old H2 and goes under H1; with nothing left it goes to the root.
        const int parent = outline.empty() ? CAIRO_PDF_OUTLINE_ROOT : outline.back().second;
        const std::string destination =
            "page=" + std::to_string(output_page) + " pos=[" + std::to_string(box_left) + " " +
            std::to_string(box_top + (lines[l].baseline - style.size) * scale) + "]";
        const int id = cairo_pdf_surface_add_outline(surface.get(), parent, block.text.c_str(),
                                                     destination.c_str(), CAIRO_PDF_OUTLINE_FLAG_OPEN);
        outline.emplace_back(level, id);
      }
      const bool link = block.kind == PrintBlockKind::kLink && !block.href.empty();
      // The link tag sits inside the block's tag, so they are closed in reverse order. A block
      // that continues on another page opens its tags again there.
      if (tagged) cairo_tag_begin(cr.get(), style.tag, "");
      const std::string link_attributes = link ? "uri=" + QuoteAttribute(block.href) : std::string();
      if (link) cairo_tag_begin(cr.get(), CAIRO_TAG_LINK, link_attributes.c_str());
      PangoLayout* layout = layouts[block_index].get();
      for (; l < lines.size() && lines[l].block == block_index; ++l) {
        // Pango draws a single line with its baseline at the current point, which is why the first
        // pass stored baselines and not line tops.
        cairo_move_to(cr.get(), lines[l].x, lines[l].baseline);
        pango_cairo_show_layout_line(cr.get(), pango_layout_get_line_readonly(layout, lines[l].line));
      }
      if (link) cairo_tag_end(cr.get(), CAIRO_TAG_LINK);
      if (tagged) cairo_tag_end(cr.get(), style.tag);
    }
    // Back to unscaled page points, which the header and footer positions are computed in.
    cairo_restore(cr.get());

    if (params.display_header_footer) {
      const std::string_view header =
          params.header_template.empty() ? kDefaultHeaderTemplate : std::string_view(params.header_template);
      const std::string_view footer =
          params.footer_template.empty() ? kDefaultFooterTemplate : std::string_view(params.footer_template);
      for (int which = 0; which < 2; ++which) {
        const std::string text =
            ExpandTemplate(which == 0 ? header : footer, static_cast<int>(p) + 1, printed, record, date);
        // A template can expand to nothing, for example a lone title marker with an empty title.
        if (text.empty()) continue;
        std::unique_ptr<PangoLayout, LayoutDeleter> layout(pango_layout_new(context.get()));
        Owned<PangoFontDescription> font(pango_font_description_new());
        pango_font_description_set_family(font.get(), std::string(kBodyFamily).c_str());
        pango_font_description_set_absolute_size(font.get(), kHeaderFooterSize * PANGO_SCALE);
        pango_layout_set_font_description(layout.get(), font.get());
        pango_layout_set_width(layout.get(), static_cast<int>(box_width * PANGO_SCALE));
        // Text that is too long is shortened in the middle instead of wrapping, which keeps both
        // of its ends and the height within the margin predictable.
        pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_MIDDLE);
        pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
        int text_height = 0;
        pango_layout_get_size(layout.get(), nullptr, &text_height);
        const double h = static_cast<double>(text_height) / PANGO_SCALE;
        // Centred in the top and the bottom margin.
        const double at = which == 0 ? (top - h) / 2 : height - bottom + (bottom - h) / 2;
        // Marks the text as page decoration, outside the document's content structure.
        if (tagged) cairo_tag_begin(cr.get(), "Artifact", "");
        // Here the point is the layout's top left corner. A 10-point text in a zero top margin
        // would start at -5 and is moved to 0.
        cairo_move_to(cr.get(), box_left, at > 0 ? at : 0);
        pango_cairo_show_layout(cr.get(), layout.get());
        if (tagged) cairo_tag_end(cr.get(), "Artifact");
      }
    }
    cairo_show_page(cr.get());
  }
  cr.reset();
  // Writes out what cairo still holds, including the trailer; the status is read again afterwards
  // because an error may appear only now.
  cairo_surface_finish(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return output;
  surface.reset();
  // Needs the finished file, since it searches for the trailer and counts offsets from the file's
  // length.
  if (tagged) MarkTagged(&bytes);
  output.result = PrintResult::kSuccess;
  output.data = std::move(bytes);
  output.page_count = printed;
  return output;
}

}  // namespace platform::print
