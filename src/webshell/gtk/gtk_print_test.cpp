// The GTK print panel against the real toolkit and renderer; run under Xvfb.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "gtk_internal.h"

namespace zuvo::webshell::gtk {
namespace {

// Runs posted work at once on the calling thread, so whatever the service posts has finished by
// the time post returns.
class NoMain : public MainThread {
 public:
  void post(std::function<void()> work) override { work(); }
};

// A PDF built from its objects with a correct cross-reference table.
std::vector<std::uint8_t> make_pdf(const std::vector<std::string>& objects, const std::string& trailer_extra = "") {
  std::string text = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, because a cross-reference entry must point at the
    // object's own "N 0 obj" line. The first object therefore starts at 9, the length of the
    // header line.
    offsets.push_back(text.size());
    text += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = text.size();
  // One more entry than there are objects, since entry 0 is the head of the free list.
  text += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char line[32];
    // Each entry must be exactly 20 bytes, which is why a space stands before the newline. Offset
    // 9 becomes "0000000009 00000 n " and its newline.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    text += line;
  }
  // The root reference is fixed at object 1, so callers must pass the catalog first.
  text += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailer_extra +
          " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<std::uint8_t> pages_pdf(int count) {
  std::string kids;
  // Object 2 is held empty until the loop has gathered the page references, so the pages are
  // numbered from 3. A count of 2 gives the kids "3 0 R 4 0 R ", and 0 gives an empty list.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  for (int i = 0; i < count; ++i) {
    kids += std::to_string(3 + i) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>";
  return make_pdf(objects);
}

// Encrypted with a user password: its check values match no empty password.
std::vector<std::uint8_t> locked_pdf() {
  // The encryption dictionary is object 4, and it takes effect only because the extra trailer text
  // points to it.
  return make_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                   "<< /Filter /Standard /V 1 /R 2 /O <" + std::string(64, '1') + "> /U <" + std::string(64, '2') +
                       "> /P -4 >>"},
                  "/Encrypt 4 0 R /ID [<" + std::string(32, 'a') + "> <" + std::string(32, 'a') + ">]");
}

GtkWindow* find_window(const std::string& title) {
  GtkWindow* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    // An untitled window yields null here, which must not reach the string comparison.
    const gchar* t = gtk_window_get_title(GTK_WINDOW(item->data));
    if (t != nullptr && title == t && gtk_widget_get_visible(GTK_WIDGET(item->data))) found = GTK_WINDOW(item->data);
  }
  // Frees the list alone; the windows in it belong to the toolkit.
  g_list_free(toplevels);
  return found;
}

// Finds the dialog by its parent window, so the tests do not depend on the toolkit's own title for
// it.
GtkDialog* print_dialog_for(GtkWindow* parent) {
  GtkDialog* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    if (GTK_IS_DIALOG(item->data) && gtk_window_get_transient_for(GTK_WINDOW(item->data)) == parent &&
        gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      found = GTK_DIALOG(item->data);
    }
  }
  g_list_free(toplevels);
  return found;
}

// Runs the event loop until `done` holds or ten seconds pass.
bool spin_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Does not block when no event is waiting, so the deadline is still checked in a quiet loop.
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

class GtkPrintTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The checking form returns false without a display, where plain gtk_init would end the
    // process.
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  }
  void SetUp() override {
    if (gdk_display_get_default() == nullptr) GTEST_SKIP() << "no display";
  }
  NoMain main;
  // Declared after main because it is built from it, and so it is destroyed first.
  std::unique_ptr<PrintService> print = make_print_service(main);
};

TEST_F(GtkPrintTest, InspectionTellsReadableLockedAndEmptyDocuments) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> pdf;
    PdfFacts facts;
  };
  const std::string garbage = "%PDF-1.4\nthis is not a document";
  const Case cases[] = {
      {"two pages", pages_pdf(2), {true, false, 2}},
      {"no pages", pages_pdf(0), {true, false, 0}},
      {"locked", locked_pdf(), {true, true, 0}},
      {"garbage", std::vector<std::uint8_t>(garbage.begin(), garbage.end()), {false, false, 0}},
  };
  for (const auto& c : cases) {
    // A locked document counts as opened, with its page count reported as 0; only garbage fails to
    // open.
    const PdfFacts facts = print->inspect_pdf(c.pdf);
    EXPECT_EQ(facts.opened, c.facts.opened) << c.what;
    EXPECT_EQ(facts.locked, c.facts.locked) << c.what;
    EXPECT_EQ(facts.pages, c.facts.pages) << c.what;
  }
  // Id 0 means that no panel was opened.
  EXPECT_EQ(print->show_pdf(locked_pdf(), "Locked", [](Outcome) {}), 0u);
}

TEST_F(GtkPrintTest, PanelInItsOwnWindowEndsWhenClosedOrCancelled) {
  for (const bool user_cancels : {false, true}) {
    // A counter and not a flag, so that a second callback would show.
    int ended = 0;
    const auto id = print->show_pdf(pages_pdf(1), "Shift A", [&](Outcome outcome) {
      EXPECT_TRUE(outcome.ok);
      ++ended;
    });
    ASSERT_NE(id, 0u);
    GtkWindow* window = nullptr;
    // The window and its dialog may appear only after some turns of the event loop, so each is
    // polled for and kept by the predicate itself.
    ASSERT_TRUE(spin_until([&] { return (window = find_window("Print — Shift A")) != nullptr; }));
    GtkDialog* dialog = nullptr;
    ASSERT_TRUE(spin_until([&] { return (dialog = print_dialog_for(window)) != nullptr; }));
    if (user_cancels) {
      gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
    } else {
      print->close(id);
    }
    ASSERT_TRUE(spin_until([&] { return ended == 1; }));
    EXPECT_EQ(find_window("Print — Shift A"), nullptr);
    print->close(id);  // gone: nothing happens
    // Lets events that are still queued run, so a late second callback would be counted before the
    // last check.
    spin_until([] { return !g_main_context_pending(nullptr); });
    EXPECT_EQ(ended, 1);
  }
}

}  // namespace
}  // namespace zuvo::webshell::gtk
