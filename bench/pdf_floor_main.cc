// The floor of printing to PDF: the lines a PDF of the runtime's holds,
// already laid out (pages split by form feeds, as pdftotext gives them),
// drawn again on cairo's PDF surface with cairo's own text calls, nothing
// else. Prints one JSON line: the milliseconds of each run.
//
//   pdf_floor LINES_FILE RUNS [WIDTH HEIGHT]
#include <cairo-pdf.h>
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

cairo_status_t Discard(void* closure, const unsigned char*, unsigned int length) {
  *static_cast<size_t*>(closure) += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: pdf_floor LINES_FILE RUNS [WIDTH HEIGHT]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  std::vector<std::vector<std::string>> pages(1);
  std::string line;
  for (char c : all.str()) {
    if (c == '\f') {
      if (!line.empty()) pages.back().push_back(line);
      line.clear();
      pages.emplace_back();
    } else if (c == '\n') {
      pages.back().push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  while (!pages.empty() && pages.back().empty()) pages.pop_back();
  const int runs = std::atoi(argv[2]);
  const double width = argc > 4 ? std::atof(argv[3]) : 612, height = argc > 4 ? std::atof(argv[4]) : 792;
  const double margin = 28.8, size = 11, step = 13;
  std::printf("{\"pages\":%zu,\"times\":[", pages.size());
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    size_t bytes = 0;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(&Discard, &bytes, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    for (const std::vector<std::string>& page : pages) {
      double y = margin + size;
      for (const std::string& text : page) {
        cairo_move_to(cr, margin, y);
        cairo_show_text(cr, text.c_str());
        y += step;
      }
      cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s%.3f", run ? "," : "", ms);
  }
  std::printf("]}\n");
  return 0;
}
