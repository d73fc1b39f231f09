/*
 * Shows native save and folder choosers, and hands addresses, files and folders to the desktop's
 * default applications. Both dialog methods set up a chooser and give it to run_chooser, which
 * returns at once and later passes on the chosen path, or nothing on cancel. The opener works
 * synchronously and reports an Outcome; revealing an item first asks the file manager over the
 * session bus and falls back on opening a folder.
 */
#include <gio/gio.h>

#include "gtk_internal.h"
#include "webshell/dialog_folder.h"

namespace zuvo::webshell::gtk {
namespace {

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    // Extensions are expected without a dot: "png" becomes the pattern "*.png".
    for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

std::optional<std::filesystem::path> known_folder(const gchar* path) {
  // GLib returns null for a special folder that is not configured.
  if (path == nullptr || *path == '\0') return std::nullopt;
  return std::filesystem::path(path);
}

void open_in_start_folder(GtkFileChooser* chooser, const std::optional<std::filesystem::path>& asked) {
  const auto start = dialog_start_folder(asked, known_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS)),
                                         known_folder(g_get_home_dir()));
  // Without a start folder the chooser keeps its own default.
  if (start) gtk_file_chooser_set_current_folder(chooser, start->c_str());
}

// Keeps the native dialog alive until it answers, then hands the choice on.
void run_chooser(GtkFileChooserNative* dialog, PathChoice done) {
  // The signal carries only a pointer, so the callback moves to the heap; the response handler
  // takes it back and frees it.
  auto* ctx = new PathChoice(std::move(done));
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                     std::unique_ptr<PathChoice> choice(static_cast<PathChoice*>(data));
                     std::optional<std::filesystem::path> picked;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                         picked = std::filesystem::path(name);
                         g_free(name);
                       }
                     }
                     // Drops the reference that creating the dialog gave. The picked path is
                     // already a copy, so the callback needs nothing from the dialog.
                     g_object_unref(d);
                     (*choice)(std::move(picked));
                   }),
                   ctx);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

class GtkDialogs final : public DialogService {
 public:
  // The parent is a function, asked afresh for each dialog, so the window need not be known when
  // the service is built.
  explicit GtkDialogs(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

  void save_file(const SaveDialogRequest& request, PathChoice done) override {
    GtkFileChooserNative* d = gtk_file_chooser_native_new(request.title.c_str(), parent_(),
                                                          GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    auto* chooser = GTK_FILE_CHOOSER(d);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    open_in_start_folder(chooser, request.folder);
    // Sets the text of the name field; the file need not exist yet.
    if (!request.suggested_name.empty()) gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
    add_filters(chooser, request.filters);
    run_chooser(d, std::move(done));
  }

  void pick_folder(const FolderDialogRequest& request, PathChoice done) override {
    GtkFileChooserNative* d = gtk_file_chooser_native_new(request.title.c_str(), parent_(),
                                                          GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Choose", "_Cancel");
    open_in_start_folder(GTK_FILE_CHOOSER(d), request.folder);
    run_chooser(d, std::move(done));
  }

 private:
  std::function<GtkWindow*()> parent_;
};

Outcome launch_uri(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return Outcome::success();
  return Outcome::failure(error_text(error));
}

Outcome launch_path(const std::filesystem::path& path) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (!uri) return Outcome::failure(error_text(error));
  Outcome out = launch_uri(uri);
  g_free(uri);
  return out;
}

class GtkOpener final : public OpenerService {
 public:
  Outcome open_url(const std::string& url) override { return launch_uri(url); }
  Outcome open_path(const std::filesystem::path& path) override { return launch_path(path); }
  // The file manager's own "show this item" call where one answers, else its folder.
  Outcome reveal_path(const std::filesystem::path& path) override {
    GError* error = nullptr;
    // Without an address in the environment GLib might try to start a bus of its own, so the bus
    // is skipped then.
    GDBusConnection* bus = g_getenv("DBUS_SESSION_BUS_ADDRESS") ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error)
                                                                 : nullptr;
    // Having no bus is no failure of the call, and the error must be null again before it is
    // reused below.
    if (error) g_clear_error(&error);
    if (bus) {
      gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
      if (uri) {
        const gchar* uris[] = {uri, nullptr};
        // Blocks the caller for at most 3000 milliseconds while the file manager answers.
        GVariant* result = g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &error);
        g_free(uri);
        g_object_unref(bus);
        if (result) {
          g_variant_unref(result);
          return Outcome::success();
        }
        // No file manager took the call, so the folder is opened instead.
        g_clear_error(&error);
      } else {
        g_object_unref(bus);
      }
    }
    // A folder is opened itself, while "/tmp/a.pdf" opens "/tmp".
    return launch_path(std::filesystem::is_directory(path) ? path : path.parent_path());
  }
};

}  // namespace

std::unique_ptr<DialogService> make_dialog_service(std::function<GtkWindow*()> parent) {
  return std::make_unique<GtkDialogs>(std::move(parent));
}
std::unique_ptr<OpenerService> make_opener_service() { return std::make_unique<GtkOpener>(); }

}  // namespace zuvo::webshell::gtk
