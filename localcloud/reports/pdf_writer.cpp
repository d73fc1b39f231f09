// The PDF copy: landscape A4 pages drawn with cairo, text laid out and shaped
// by pango in the shipped fonts, so it stays real, selectable text.
//
// Every row is one line high, so where the pages break follows from the
// document alone: a first pass counts the pages without drawing, the second
// draws them knowing "Page n of N".
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include "reports/report_fonts.hpp"
#include "reports/report_text.hpp"
#include "reports/report_writers.hpp"

namespace lc::reports {
namespace {

constexpr double kPageWidth = 841.89; // A4 landscape, in points
constexpr double kPageHeight = 595.28;
constexpr double kMargin = 32;
constexpr double kContentWidth = kPageWidth - 2 * kMargin;
constexpr double kContentTop = 78;
constexpr double kContentBottom = kPageHeight - 40;

constexpr double kSectionGap = 10;
constexpr double kHeadingHeight = 24;
constexpr double kFactHeight = 36;
constexpr int kFactsPerRow = 5;
constexpr double kTableTitleHeight = 20;
constexpr double kHeaderRowHeight = 17;
constexpr double kRowHeight = 14;
constexpr double kNoteHeight = 18;
constexpr double kTableGap = 10;
constexpr double kCellPad = 4;

const char *const kTextFamilies =
    "Manrope, Noto Sans Devanagari, Noto Sans Tamil";
const char *const kFigureFamilies = "JetBrains Mono, Manrope";

struct Rgb {
  double r, g, b;
};
constexpr Rgb kInk{0.106, 0.141, 0.188};
constexpr Rgb kMuted{0.42, 0.447, 0.502};
constexpr Rgb kBrand{0.114, 0.306, 0.847};
constexpr Rgb kRule{0.847, 0.871, 0.902};
constexpr Rgb kBand{0.953, 0.961, 0.973};

// A font map of the build's own over a fontconfig that knows only the shipped
// folder: nothing is shared between two builds on two threads, and a font the
// folder lacks can never be replaced by one of the system's.
class PrivateFonts {
public:
  PrivateFonts() : config_(FcConfigCreate()) {
    std::string dir = report_fonts_folder().string();
    // The user's usual cache folder, so the shipped folder is scanned once and
    // not on every build.
    if (!config_ ||
        !FcConfigParseAndLoadFromMemory(
            config_.get(),
            reinterpret_cast<const FcChar8 *>(
                "<fontconfig><cachedir "
                "prefix=\"xdg\">fontconfig</cachedir></fontconfig>"),
            FcFalse) ||
        !FcConfigAppFontAddDir(config_.get(),
                               reinterpret_cast<const FcChar8 *>(dir.c_str())))
      fail(dir);
    FcFontSet *fonts = FcConfigGetFonts(config_.get(), FcSetApplication);
    if (!fonts || fonts->nfont == 0)
      fail(dir);
    map_.reset(pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT));
    if (!map_ || !PANGO_IS_FC_FONT_MAP(map_.get()))
      fail(dir);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map_.get()), config_.get());
  }

  PangoFontMap *map() const { return map_.get(); }

private:
  [[noreturn]] static void fail(const std::string &dir) {
    throw std::runtime_error("The report fonts could not be loaded from " +
                             dir + ".");
  }
  struct DestroyConfig {
    void operator()(FcConfig *c) const { FcConfigDestroy(c); }
  };
  struct Unref {
    void operator()(gpointer p) const { g_object_unref(p); }
  };
  std::unique_ptr<FcConfig, DestroyConfig> config_;
  std::unique_ptr<PangoFontMap, Unref> map_;
};

enum class Align { Left, Right };

// One reusable layout per kind of text: setting a new text keeps the shaping
// caches warm across thousands of cells.
class TextStyle {
public:
  TextStyle(PangoContext *context, const char *families, double size, bool bold)
      : layout_(pango_layout_new(context)) {
    PangoFontDescription *desc = pango_font_description_from_string(families);
    pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
    pango_font_description_set_weight(desc, bold ? PANGO_WEIGHT_BOLD
                                                 : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout_, desc);
    pango_font_description_free(desc);
    // A ligature's letters would live only in an ActualText span, which
    // PDF.js's text layer skips ("Knitting" reads "Kniing"); one glyph per
    // letter keeps search and copy whole.
    PangoAttrList *features = pango_attr_list_new();
    pango_attr_list_insert(features,
                           pango_attr_font_features_new("liga 0, clig 0"));
    pango_layout_set_attributes(layout_, features);
    pango_attr_list_unref(features);
    pango_layout_set_single_paragraph_mode(layout_, TRUE);
    pango_layout_set_ellipsize(layout_, PANGO_ELLIPSIZE_END);
    pango_layout_set_text(layout_, "Ag", -1);
    int w = 0, h = 0;
    pango_layout_get_size(layout_, &w, &h);
    line_height_ = static_cast<double>(h) / PANGO_SCALE;
    baseline_ =
        static_cast<double>(pango_layout_get_baseline(layout_)) / PANGO_SCALE;
  }
  ~TextStyle() { g_object_unref(layout_); }
  TextStyle(const TextStyle &) = delete;
  TextStyle &operator=(const TextStyle &) = delete;

  // Draws one line in the box, centred on its height, cut short with "…". The
  // baseline stays where a Latin line would put it: a name in a taller
  // script's face sits on the same line as its neighbours.
  void draw(cairo_t *cr, const std::string &text, double x, double y,
            double width, double height, Align align, Rgb ink) {
    pango_layout_set_text(layout_, text.c_str(), static_cast<int>(text.size()));
    pango_layout_set_width(
        layout_, static_cast<int>(std::max(width, 1.0) * PANGO_SCALE));
    pango_layout_set_alignment(
        layout_, align == Align::Right ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
    double baseline =
        static_cast<double>(pango_layout_get_baseline(layout_)) / PANGO_SCALE;
    cairo_set_source_rgb(cr, ink.r, ink.g, ink.b);
    cairo_move_to(cr, x,
                  y + (height - line_height_) / 2 + baseline_ - baseline);
    pango_cairo_show_layout(cr, layout_);
  }

  double text_width(const std::string &text) {
    pango_layout_set_width(layout_, -1);
    pango_layout_set_text(layout_, text.c_str(), static_cast<int>(text.size()));
    int w = 0, h = 0;
    pango_layout_get_size(layout_, &w, &h);
    return static_cast<double>(w) / PANGO_SCALE;
  }

private:
  PangoLayout *layout_;
  double line_height_ = 0;
  double baseline_ = 0;
};

cairo_status_t append_bytes(void *closure, const unsigned char *data,
                            unsigned int length) {
  static_cast<std::string *>(closure)->append(
      reinterpret_cast<const char *>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Set up before any text is measured. Unhinted metrics: the page is measured
// the same on every machine.
PangoContext *text_context(PangoFontMap *map, cairo_t *cr) {
  PangoContext *context = pango_font_map_create_context(map);
  cairo_font_options_t *options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_cairo_context_set_resolution(context, 72);
  pango_cairo_update_context(cr, context);
  return context;
}

// The drawing side of the second pass.
class Painter {
public:
  Painter(const ReportDocument &doc, std::string &out,
          const PrivateFonts &fonts)
      : doc_(doc), surface_(cairo_pdf_surface_create_for_stream(
                       append_bytes, &out, kPageWidth, kPageHeight)),
        cr_(cairo_create(surface_)), context_(text_context(fonts.map(), cr_)),
        brand_(context_, kTextFamilies, 17, true),
        title_(context_, kTextFamilies, 17, true),
        subtitle_(context_, kTextFamilies, 9.5, false),
        small_(context_, kTextFamilies, 8, false),
        heading_(context_, kTextFamilies, 12.5, true),
        table_title_(context_, kTextFamilies, 10, true),
        column_(context_, kTextFamilies, 7.5, true),
        cell_(context_, kTextFamilies, 8, false),
        figure_(context_, kFigureFamilies, 7.5, false),
        fact_value_(context_, kTextFamilies, 11.5, true),
        fact_figure_(context_, kFigureFamilies, 11.5, true) {
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE,
                                   doc.title.c_str());
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR,
                                   "ZUVO");
  }
  ~Painter() {
    if (cr_)
      cairo_destroy(cr_);
    if (surface_)
      cairo_surface_destroy(surface_);
    g_object_unref(context_);
  }
  Painter(const Painter &) = delete;
  Painter &operator=(const Painter &) = delete;

  // Ends the file; a failed write surfaces here, not as a short file.
  void finish() {
    cairo_destroy(cr_);
    cr_ = nullptr;
    cairo_surface_finish(surface_);
    cairo_status_t status = cairo_surface_status(surface_);
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    if (status != CAIRO_STATUS_SUCCESS)
      throw std::runtime_error(std::string("The PDF could not be written: ") +
                               cairo_status_to_string(status));
  }

  void page_header() {
    double brand_w = brand_.text_width("ZUVO");
    brand_.draw(cr_, "ZUVO", kMargin, 22, brand_w + 2, 24, Align::Left, kBrand);
    std::string generated =
        "Generated " + local_time_text(doc_.generated_local_ms);
    double right_w = kContentWidth * 0.3;
    small_.draw(cr_, generated, kPageWidth - kMargin - right_w, 26, right_w, 16,
                Align::Right, kMuted);
    double title_x = kMargin + brand_w + 12;
    title_.draw(cr_, doc_.title, title_x, 22,
                kPageWidth - kMargin - right_w - title_x - 8, 24, Align::Left,
                kInk);
    std::string line = doc_.factory_name;
    if (!doc_.scope_line.empty())
      line += (line.empty() ? "" : "  \u00b7  ") + doc_.scope_line;
    subtitle_.draw(cr_, line, kMargin, 46, kContentWidth, 16, Align::Left,
                   kMuted);
    rule(kMargin, 66, kContentWidth);
  }

  void page_footer(int page, int pages) {
    rule(kMargin, kPageHeight - 32, kContentWidth);
    small_.draw(cr_, doc_.zone_label, kMargin, kPageHeight - 28,
                kContentWidth / 2, 14, Align::Left, kMuted);
    small_.draw(cr_,
                "Page " + std::to_string(page) + " of " + std::to_string(pages),
                kMargin + kContentWidth / 2, kPageHeight - 28,
                kContentWidth / 2, 14, Align::Right, kMuted);
    cairo_show_page(cr_);
  }

  void heading(const std::string &text, double y) {
    heading_.draw(cr_, text, kMargin, y, kContentWidth, kHeadingHeight,
                  Align::Left, kInk);
  }

  void fact(const Fact &f, double x, double y, double width) {
    small_.draw(cr_, f.label, x, y + 2, width - 8, 12, Align::Left, kMuted);
    TextStyle &style = is_figure(f.value.kind) ? fact_figure_ : fact_value_;
    style.draw(cr_, cell_text(f.value), x, y + 14, width - 8, 18, Align::Left,
               kInk);
  }

  void table_title(const std::string &text, double y) {
    table_title_.draw(cr_, text, kMargin, y + 2, kContentWidth,
                      kTableTitleHeight - 2, Align::Left, kInk);
  }

  void note(const std::string &text, double y) {
    small_.draw(cr_, text, kMargin, y, kContentWidth, kNoteHeight, Align::Left,
                kMuted);
  }

  void header_row(const std::vector<std::string> &columns,
                  const std::vector<double> &widths,
                  const std::vector<bool> &figures, double y) {
    fill(kMargin, y, kContentWidth, kHeaderRowHeight, kBand);
    double x = kMargin;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      column_.draw(cr_, columns[c], x + kCellPad, y, widths[c] - 2 * kCellPad,
                   kHeaderRowHeight, figures[c] ? Align::Right : Align::Left,
                   kMuted);
      x += widths[c];
    }
  }

  void row(const std::vector<Cell> &cells, const std::vector<double> &widths,
           const std::vector<bool> &figures, double y, bool shaded) {
    if (shaded)
      fill(kMargin, y, kContentWidth, kRowHeight, kBand);
    double x = kMargin;
    for (std::size_t c = 0; c < widths.size(); ++c) {
      const Cell &cell = c < cells.size() ? cells[c] : missing_;
      bool mono = is_figure(cell.kind) || cell.kind == Cell::Kind::Time;
      (mono ? figure_ : cell_)
          .draw(cr_, cell_text(cell), x + kCellPad, y, widths[c] - 2 * kCellPad,
                kRowHeight, figures[c] ? Align::Right : Align::Left, kInk);
      x += widths[c];
    }
  }

private:
  void rule(double x, double y, double width) {
    cairo_set_source_rgb(cr_, kRule.r, kRule.g, kRule.b);
    cairo_set_line_width(cr_, 0.75);
    cairo_move_to(cr_, x, y);
    cairo_line_to(cr_, x + width, y);
    cairo_stroke(cr_);
  }
  void fill(double x, double y, double w, double h, Rgb c) {
    cairo_set_source_rgb(cr_, c.r, c.g, c.b);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_fill(cr_);
  }

  const ReportDocument &doc_;
  cairo_surface_t *surface_;
  cairo_t *cr_;
  PangoContext *context_;
  TextStyle brand_, title_, subtitle_, small_, heading_, table_title_, column_,
      cell_, figure_, fact_value_, fact_figure_;
  Cell missing_;
};

// A column is a figure column when its first known cell is a figure.
std::vector<bool> figure_columns(const Table &table) {
  std::vector<bool> figures(table.columns.size(), false);
  for (std::size_t c = 0; c < figures.size(); ++c)
    for (const auto &row : table.rows)
      if (c < row.size() && row[c].kind != Cell::Kind::Missing) {
        figures[c] = is_figure(row[c].kind);
        break;
      }
  return figures;
}

// Each column as wide as its texts need; the room left over goes to the text
// columns, so figures stay close to the names they belong to. Too wide a
// table shrinks as a whole.
std::vector<double> column_widths(const Table &table,
                                  const std::vector<bool> &figures) {
  constexpr double kCharWidth = 5.0; // an average character at the body size
  std::vector<double> widths = column_lengths(table, 40);
  double total = 0, text_total = 0;
  for (std::size_t c = 0; c < widths.size(); ++c) {
    widths[c] = widths[c] * kCharWidth + 2 * kCellPad;
    total += widths[c];
    if (!figures[c])
      text_total += widths[c];
  }
  if (total >= kContentWidth || text_total == 0) {
    for (double &w : widths)
      w = w / total * kContentWidth;
    return widths;
  }
  double spare = kContentWidth - total;
  for (std::size_t c = 0; c < widths.size(); ++c)
    if (!figures[c])
      widths[c] += spare * widths[c] / text_total;
  return widths;
}

// Walks the document down the pages; with no painter it only counts them.
class Flow {
public:
  Flow(const ReportDocument &doc, bool has_excel_copy, Painter *painter,
       int pages)
      : doc_(doc), copy_(has_excel_copy), p_(painter), pages_(pages) {}

  int run() {
    if (p_)
      p_->page_header();
    for (const Section &s : doc_.sections)
      section(s);
    if (p_)
      p_->page_footer(page_, pages_);
    return page_;
  }

private:
  void section(const Section &s) {
    double first =
        s.facts.empty()
            ? (s.tables.empty() ? kNoteHeight : table_start(s.tables[0]))
            : kFactHeight;
    if (y_ > kContentTop)
      y_ += kSectionGap;
    need(kHeadingHeight + first);
    if (p_)
      p_->heading(s.heading, y_);
    y_ += kHeadingHeight;
    if (s.facts.empty() && s.tables.empty()) {
      if (p_)
        p_->note(s.empty_text, y_);
      y_ += kNoteHeight;
      return;
    }
    double fact_width = kContentWidth / kFactsPerRow;
    for (std::size_t i = 0; i < s.facts.size(); i += kFactsPerRow) {
      need(kFactHeight);
      for (std::size_t k = i; k < std::min(i + kFactsPerRow, s.facts.size());
           ++k)
        if (p_)
          p_->fact(s.facts[k],
                   kMargin + static_cast<double>(k - i) * fact_width, y_,
                   fact_width);
      y_ += kFactHeight;
    }
    for (const Table &t : s.tables)
      table(t);
  }

  // The gap, the title and the first row: a title never ends a page.
  static double table_start(const Table &t) {
    return kTableGap / 2 + kTableTitleHeight +
           (t.rows.empty() ? kNoteHeight : kHeaderRowHeight + kRowHeight);
  }

  void table(const Table &t) {
    need(table_start(t));
    if (y_ > kContentTop)
      y_ += kTableGap / 2;
    if (p_)
      p_->table_title(t.title, y_);
    y_ += kTableTitleHeight;
    if (t.rows.empty()) {
      if (p_)
        p_->note(t.empty_text, y_);
      y_ += kNoteHeight;
      return;
    }
    std::vector<double> widths;
    std::vector<bool> figures;
    if (p_) {
      figures = figure_columns(t);
      widths = column_widths(t, figures);
      p_->header_row(t.columns, widths, figures, y_);
    }
    y_ += kHeaderRowHeight;
    std::size_t shown =
        t.detail ? std::min(t.rows.size(), kPdfDetailRowLimit) : t.rows.size();
    for (std::size_t r = 0; r < shown; ++r) {
      if (y_ + kRowHeight > kContentBottom) {
        new_page();
        if (p_)
          p_->header_row(t.columns, widths, figures, y_);
        y_ += kHeaderRowHeight;
      }
      if (p_)
        p_->row(t.rows[r], widths, figures, y_, r % 2 == 1);
      y_ += kRowHeight;
    }
    if (shown < t.rows.size()) {
      need(kNoteHeight);
      std::string more =
          grouped_number(static_cast<double>(t.rows.size() - shown), 0);
      if (p_)
        p_->note("\u2026 and " + more + " more rows" +
                     (copy_ ? " in the Excel copy." : "."),
                 y_);
      y_ += kNoteHeight;
    }
  }

  void need(double height) {
    if (y_ + height > kContentBottom && y_ > kContentTop)
      new_page();
  }

  void new_page() {
    if (p_) {
      p_->page_footer(page_, pages_);
      ++page_;
      p_->page_header();
    } else {
      ++page_;
    }
    y_ = kContentTop;
  }

  const ReportDocument &doc_;
  bool copy_;
  Painter *p_;
  int pages_;
  int page_ = 1;
  double y_ = kContentTop;
};

} // namespace

std::string write_pdf(const ReportDocument &doc, bool has_excel_copy) {
  int pages = Flow(doc, has_excel_copy, nullptr, 0).run();
  PrivateFonts fonts;
  std::string out;
  {
    Painter painter(doc, out, fonts);
    Flow(doc, has_excel_copy, &painter, pages).run();
    painter.finish();
  }
  return out;
}

} // namespace lc::reports
