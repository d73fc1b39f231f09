/*
 * Opens PDF bytes held in memory and copies out the text of each page and the list of fonts, so
 * that tests can check a report as a reader would see it. The poppler objects are released before
 * returning, and the result holds plain strings that outlive them.
 */
#pragma once
// A PDF read back through poppler: each page's text and the fonts it uses.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <poppler.h>

namespace lc::reports::test_support {

struct PdfRead {
  std::vector<std::string> pages;
  struct Font {
    std::string name;
    bool embedded;
    std::string file; // set when poppler found it on the system
  };
  std::vector<Font> fonts;

  std::string all() const {
    std::string s;
    for (const auto &p : pages)
      s += p + "\n";
    return s;
  }
};

inline PdfRead read_pdf(const std::string &bytes) {
  GBytes *data = g_bytes_new(bytes.data(), bytes.size());
  GError *error = nullptr;
  PopplerDocument *doc = poppler_document_new_from_bytes(data, nullptr, &error);
  g_bytes_unref(data);
  // A file that does not open is recorded as a test failure and yields an empty result, so the
  // caller's later checks still run.
  if (!doc) {
    ADD_FAILURE() << "poppler could not open the PDF: "
                  << (error ? error->message : "?");
    if (error)
      g_error_free(error);
    return {};
  }
  PdfRead read;
  for (int i = 0; i < poppler_document_get_n_pages(doc); ++i) {
    PopplerPage *page = poppler_document_get_page(doc, i);
    char *text = poppler_page_get_text(page);
    read.pages.emplace_back(text ? text : "");
    g_free(text);
    g_object_unref(page);
  }
  PopplerFontInfo *info = poppler_font_info_new(doc);
  PopplerFontsIter *iter = nullptr;
  while (poppler_font_info_scan(info, 100, &iter)) {
    // Fonts are scanned 100 pages at a time, and a batch without fonts leaves the iterator null
    // while the scan goes on.
    if (!iter)
      continue;
    do {
      const char *name = poppler_fonts_iter_get_name(iter);
      const char *file = poppler_fonts_iter_get_file_name(iter);
      read.fonts.push_back({name ? name : "",
                            poppler_fonts_iter_is_embedded(iter) != 0,
                            file ? file : ""});
    } while (poppler_fonts_iter_next(iter));
    poppler_fonts_iter_free(iter);
    iter = nullptr;
  }
  poppler_font_info_free(info);
  g_object_unref(doc);
  return read;
}

} // namespace lc::reports::test_support
