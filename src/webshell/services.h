// Services that command sets use. Each is an interface: the GTK backend
// implements them for the real shell, tests hand in doubles.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace zuvo::webshell {

// Runs work on the main thread; safe to call from any thread.
class MainThread {
 public:
  virtual ~MainThread() = default;
  virtual void post(std::function<void()> work) = 0;
};

// Sends events to the page's listeners ("zuvo://menu" and the like).
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(const std::string& event, const nlohmann::json& payload) = 0;
  virtual void emit_to(const std::string& window, const std::string& event, const nlohmann::json& payload) = 0;
};

struct FileFilter {
  std::string name;                     // "PDF document"
  std::vector<std::string> extensions;  // without dots: {"pdf"}
};

struct SaveDialogRequest {
  std::string title;
  std::optional<std::filesystem::path> folder;  // where the dialog starts
  std::string suggested_name;
  std::vector<FileFilter> filters;
};

struct FolderDialogRequest {
  std::string title;
  std::optional<std::filesystem::path> folder;
};

// Chosen path, or nothing when the user cancelled.
using PathChoice = std::function<void(std::optional<std::filesystem::path>)>;

// Native file dialogs. Call on the main thread; `done` runs on the main thread.
class DialogService {
 public:
  virtual ~DialogService() = default;
  virtual void save_file(const SaveDialogRequest& request, PathChoice done) = 0;
  virtual void pick_folder(const FolderDialogRequest& request, PathChoice done) = 0;
};

struct Outcome {
  bool ok = true;
  std::string error;  // the system's description when !ok
  static Outcome success() { return {}; }
  static Outcome failure(std::string e) { return {false, std::move(e)}; }
};

// Hands addresses and files to the operating system. Any thread.
class OpenerService {
 public:
  virtual ~OpenerService() = default;
  virtual Outcome open_url(const std::string& url) = 0;
  virtual Outcome open_path(const std::filesystem::path& path) = 0;
  virtual Outcome reveal_path(const std::filesystem::path& path) = 0;  // show it in the file manager
};

// The desktop's notification service. Any thread.
class NotificationService {
 public:
  virtual ~NotificationService() = default;
  virtual bool available() = 0;  // a notification server answers on this desktop
  virtual Outcome notify(const std::string& title, const std::string& body) = 0;
};

// What the print renderer makes of a PDF before any panel is shown.
struct PdfFacts {
  bool opened = false;  // false: not a PDF the renderer can read
  bool locked = false;  // encrypted: it cannot be read without a password
  int pages = 0;
};

// The system print panel for one PDF, in a window of its own titled "Print — " + title.
// Call on the main thread; `closed` runs on the main thread once the panel is gone
// (printed or cancelled: success). `show_pdf` answers 0 when no print operation can
// be prepared for the document.
class PrintService {
 public:
  virtual ~PrintService() = default;
  using PanelId = std::uint64_t;
  virtual PdfFacts inspect_pdf(const std::vector<std::uint8_t>& pdf) = 0;
  virtual PanelId show_pdf(std::vector<std::uint8_t> pdf, const std::string& title,
                           std::function<void(Outcome)> closed) = 0;
  virtual void close(PanelId panel) = 0;  // no-op for a panel that is gone
};

// A file the user picked in a save dialog. `path` is what the dialog answered
// and the page sends back; `folder` and `name` are where it really lies, every
// link resolved at the moment of the pick; the folder's device and inode tell
// a folder swapped in later from the one that was picked.
struct PickedFile {
  std::filesystem::path path;
  std::filesystem::path folder;
  std::string name;
  std::uint64_t folder_device = 0, folder_inode = 0;
};

// Files the page may write through the file-system commands: empty at start,
// grown only by files the user picked in a save dialog, for the rest of the run.
class FileScope {
 public:
  void allow(PickedFile file) {
    std::lock_guard lock(mutex_);
    const auto key = file.path.lexically_normal();
    allowed_.insert_or_assign(key, std::move(file));
  }
  std::optional<PickedFile> find(const std::filesystem::path& path) const {
    std::lock_guard lock(mutex_);
    const auto it = allowed_.find(path.lexically_normal());
    if (it == allowed_.end()) return std::nullopt;
    return it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::filesystem::path, PickedFile> allowed_;
};

// Everything a command set may use, handed to its factory at registration.
struct ShellServices {
  MainThread& main;
  EventSink& events;
  DialogService& dialogs;
  OpenerService& opener;
  PrintService& print;
  FileScope& file_scope;
};

}  // namespace zuvo::webshell
