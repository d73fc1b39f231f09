// The print panel: GTK's print dialog in a small window of its own, rendering the PDF with
// poppler. Everything here runs on the main thread.
#include <poppler.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "gtk_internal.h"

namespace zuvo::webshell::gtk {

namespace {

// The document keeps the bytes it reads from; they move into the GBytes without a copy.
GPtr<PopplerDocument> open_document(std::vector<std::uint8_t> pdf, GError** error) {
  // The vector lives on the heap because the bytes object frees it with its last reference. The
  // unref below therefore leaves it alive while the document still reads from it, and frees it
  // when opening failed.
  auto* owned = new std::vector<std::uint8_t>(std::move(pdf));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); },
                                             owned);
  PopplerDocument* document = poppler_document_new_from_bytes(bytes, nullptr, error);
  g_bytes_unref(bytes);
  return GPtr<PopplerDocument>::adopt(document);
}

class GtkPrint final : public PrintService {
 public:
  PdfFacts inspect_pdf(const std::vector<std::uint8_t>& pdf) override {
    GError* error = nullptr;
    // The parameter is const, so open_document receives a copy and the caller's bytes stay
    // untouched.
    const GPtr<PopplerDocument> document = open_document(pdf, &error);
    if (!document) {
      // An encrypted file sets both flags with a page count of 0; any other failure leaves both
      // false.
      const bool encrypted = error != nullptr && error->domain == POPPLER_ERROR && error->code == POPPLER_ERROR_ENCRYPTED;
      g_clear_error(&error);
      return PdfFacts{encrypted, encrypted, 0};
    }
    return PdfFacts{true, false, poppler_document_get_n_pages(document.get())};
  }

  // Returns 0 for a file that cannot be opened or has no pages, and then closed is not called.
  // Otherwise end calls it once the panel is finished. If the operation does not run
  // asynchronously, that happens before the id is returned.
  PanelId show_pdf(std::vector<std::uint8_t> pdf, const std::string& title,
                   std::function<void(Outcome)> closed) override {
    GError* error = nullptr;
    GPtr<PopplerDocument> document = open_document(std::move(pdf), &error);
    g_clear_error(&error);
    if (!document || poppler_document_get_n_pages(document.get()) <= 0) return 0;

    const PanelId id = next_++;
    auto panel = std::make_unique<Panel>();
    panel->owner = this;
    panel->id = id;
    panel->document = std::move(document);
    panel->closed = std::move(closed);
    panel->window = make_window(title);

    GtkPrintOperation* operation = gtk_print_operation_new();
    panel->operation = GPtr<GtkPrintOperation>::adopt(operation);
    gtk_print_operation_set_job_name(operation, title.c_str());
    gtk_print_operation_set_n_pages(operation, poppler_document_get_n_pages(panel->document.get()));
    // Poppler measures pages in points too, so draw_page can compare page and paper directly: A4
    // is about 595 by 842 on both sides.
    gtk_print_operation_set_unit(operation, GTK_UNIT_POINTS);
    gtk_print_operation_set_show_progress(operation, FALSE);
    // Lets the run below return while the dialog is still open; the panel then ends later, through
    // operation_done.
    gtk_print_operation_set_allow_async(operation, TRUE);
    gtk_print_operation_set_embed_page_setup(operation, TRUE);
    // The handlers get the bare panel pointer. It stays valid when the unique_ptr moves into the
    // map, since the Panel itself does not move.
    g_signal_connect(operation, "draw-page", G_CALLBACK(&GtkPrint::draw_page), panel.get());
    g_signal_connect(operation, "done", G_CALLBACK(&GtkPrint::operation_done), panel.get());

    Panel* shown = panel.get();
    // Stored before the run, because the operation can finish during it and end finds panels only
    // through the map.
    panels_.emplace(id, std::move(panel));
    const GtkPrintOperationResult result =
        gtk_print_operation_run(operation, GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG, GTK_WINDOW(shown->window), &error);
    g_clear_error(&error);
    // Without asynchronous support the panel has already come and gone.
    if (result != GTK_PRINT_OPERATION_RESULT_IN_PROGRESS) end(id);
    return id;
  }

  // Starts the cancellation but does not erase the panel: the "done" signal leads through
  // operation_done to end. That last step waits for an idle source, so the panel reference stays
  // valid here. An unknown or finished id is ignored.
  void close(PanelId id) override {
    const auto found = panels_.find(id);
    if (found == panels_.end()) return;
    Panel& panel = *found->second;
    gtk_widget_hide(panel.window);
    if (GtkDialog* dialog = print_dialog_of(panel.window)) {
      gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
    } else {
      // Past the dialog the operation is rendering or sending: stop that instead.
      gtk_print_operation_cancel(panel.operation.get());
    }
  }

 private:
  struct Panel {
    GtkPrint* owner = nullptr;
    PanelId id = 0;
    GPtr<PopplerDocument> document;
    GPtr<GtkPrintOperation> operation;
    GtkWidget* window = nullptr;
    std::function<void(Outcome)> closed;
    // The members are destroyed after this body, so the window goes while the document and the
    // operation still exist.
    ~Panel() {
      if (window) gtk_widget_destroy(window);
    }
  };

  static GtkWidget* make_window(const std::string& title) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), ("Print — " + title).c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 180);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    // Asks the window manager for no close button, since the panel holds a bare pointer to this
    // window and would not notice it being closed.
    gtk_window_set_deletable(GTK_WINDOW(window), FALSE);
    GtkWidget* label = gtk_label_new("Choose the printer and options in the print dialog.");
    gtk_container_add(GTK_CONTAINER(window), label);
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
    return window;
  }

  // Finds the operation's dialog by its traits: a visible dialog that is transient for the panel
  // window. Null means the dialog is not open. Only the list is freed, as it holds no references
  // to the windows.
  static GtkDialog* print_dialog_of(GtkWidget* window) {
    GtkDialog* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
      auto* candidate = GTK_WINDOW(item->data);
      if (GTK_IS_DIALOG(candidate) && gtk_window_get_transient_for(candidate) == GTK_WINDOW(window) &&
          gtk_widget_get_visible(GTK_WIDGET(candidate))) {
        found = GTK_DIALOG(candidate);
      }
    }
    g_list_free(toplevels);
    return found;
  }

  // Pages larger than the paper are reduced to fit, smaller ones keep their size; a page whose
  // orientation differs from the paper's is turned.
  static void draw_page(GtkPrintOperation*, GtkPrintContext* context, gint page_number, gpointer data) {
    auto* panel = static_cast<Panel*>(data);
    const GPtr<PopplerPage> page = GPtr<PopplerPage>::adopt(poppler_document_get_page(panel->document.get(), page_number));
    if (!page) return;
    double page_width = 0, page_height = 0;
    poppler_page_get_size(page.get(), &page_width, &page_height);
    const double paper_width = gtk_print_context_get_width(context);
    const double paper_height = gtk_print_context_get_height(context);
    // A page of 842 by 595 on paper of 595 by 842 is turned, and width and height become 595 and
    // 842. A square counts as portrait.
    const bool turn = (page_width > page_height) != (paper_width > paper_height);
    const double width = turn ? page_height : page_width;
    const double height = turn ? page_width : page_height;
    // The 1.0 keeps small pages from growing: 300 by 400 on 595 by 842 stays at 1, while 1190 by
    // 1684 is halved.
    const double scale = std::min({1.0, paper_width / width, paper_height / height});

    cairo_t* cr = gtk_print_context_get_cairo_context(context);
    cairo_save(cr);
    // Centres the scaled page: 300 by 400 on 595 by 842 starts at 147.5 and 221.
    cairo_translate(cr, (paper_width - width * scale) / 2, (paper_height - height * scale) / 2);
    cairo_scale(cr, scale, scale);
    if (turn) {
      // The quarter turn sends (x, y) to (-y, x), left of the origin, and the shift by page_height
      // brings it back. On a page of 842 by 595 the corner (0, 595) lands on (0, 0).
      cairo_translate(cr, page_height, 0);
      cairo_rotate(cr, M_PI / 2);
    }
    poppler_page_render_for_printing(page.get(), cr);
    cairo_restore(cr);
  }

  static void operation_done(GtkPrintOperation*, GtkPrintOperationResult, gpointer data) {
    auto* panel = static_cast<Panel*>(data);
    // The operation is still emitting this signal; it is released once the emission is over.
    const PanelId id = panel->id;
    GtkPrint* owner = panel->owner;
    // Carries the id instead of the panel, which may already be gone when the source runs. The
    // owner is a bare pointer, so the service must outlive the pending call.
    g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer p) -> gboolean {
      auto* call = static_cast<std::pair<GtkPrint*, PanelId>*>(p);
      call->first->end(call->second);
      return G_SOURCE_REMOVE;
    }, new std::pair<GtkPrint*, PanelId>(owner, id), [](gpointer p) { delete static_cast<std::pair<GtkPrint*, PanelId>*>(p); });
  }

  // Printed, saved to a file or cancelled: the panel is gone and its caller hears success.
  void end(PanelId id) {
    const auto found = panels_.find(id);
    // show_pdf and the idle source can both ask for the same id; the second finds nothing, so
    // closed is called once.
    if (found == panels_.end()) return;
    // Taken out of the map before anything else, so closed may open or close other panels without
    // meeting this one.
    std::unique_ptr<Panel> panel = std::move(found->second);
    panels_.erase(found);
    // Keeps a late signal from reaching the freed panel if something else still holds the
    // operation.
    g_signal_handlers_disconnect_by_data(panel->operation.get(), panel.get());
    auto closed = std::move(panel->closed);
    // Destroys the window before the callback runs; closed was moved out first because it would
    // have gone with the panel.
    panel.reset();
    if (closed) closed(Outcome::success());
  }

  // Starts at 1 because show_pdf returns 0 when no panel was opened.
  PanelId next_ = 1;
  std::unordered_map<PanelId, std::unique_ptr<Panel>> panels_;
};

}  // namespace

std::unique_ptr<PrintService> make_print_service(MainThread&) { return std::make_unique<GtkPrint>(); }

}  // namespace zuvo::webshell::gtk
