// A backend without a display: windows, tray and menus are records that tests
// inspect, main-thread work runs when the test drains it.
#pragma once

#include <deque>
#include <mutex>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webshell/backend.h"

namespace zuvo::webshell::fake {

// A window as plain fields. Setters write the field a test reads back, and many also append a word
// to log, so the order of calls can be checked. Queries return the fields as they stand, whether a
// setter or the test itself wrote them.
struct FakeWindow final : Window {
  explicit FakeWindow(std::string l) : label_(std::move(l)) {}
  const std::string& label() const override { return label_; }

  bool set_title(const std::string& t) override { title = t; log.push_back("title"); return ok; }
  bool show() override { visible = true; log.push_back("show"); return ok; }
  bool hide() override { visible = false; log.push_back("hide"); return ok; }
  bool unminimize() override { minimized = false; log.push_back("unminimize"); return ok; }
  bool set_focus() override { focused = true; log.push_back("focus"); return ok; }
  // The word logged depends on the direction, so entering and leaving can be told apart in the
  // log.
  bool set_fullscreen(bool on) override { fullscreen = on; log.push_back(on ? "fullscreen" : "leave-fullscreen"); return ok; }
  std::optional<bool> is_visible() override { return visible; }
  std::optional<bool> is_minimized() override { return minimized; }
  std::optional<bool> is_maximized() override { return maximized; }
  std::optional<bool> is_fullscreen() override { return fullscreen; }
  std::optional<PhysicalPosition> outer_position() override { return position; }
  std::optional<PhysicalSize> inner_size() override { return size; }
  bool set_min_size_logical(double w, double h) override { min_size = {w, h}; return ok; }
  // Kept apart from size: inner_size() does not change after this call, because no scaling from
  // logical to physical pixels is done here.
  bool set_size_logical(double w, double h) override { logical_size = {w, h}; return ok; }
  // The moved flag tells a position that was set from the starting one, even when both are 100,
  // 100.
  bool set_outer_position(PhysicalPosition p) override { position = p; moved = true; return ok; }
  std::optional<MonitorInfo> current_monitor() override { return monitor; }
  std::optional<MonitorInfo> primary_monitor() override { return primary; }
  std::vector<MonitorInfo> available_monitors() override { return monitors; }
  std::optional<bool> is_focused() override { return focused; }
  std::optional<double> scale_factor() override { return scale; }
  bool set_inner_size(PhysicalSize s) override { size = s; log.push_back("size"); return ok; }
  bool minimize() override { minimized = true; log.push_back("minimize"); return ok; }
  bool maximize() override { maximized = true; log.push_back("maximize"); return ok; }
  bool unmaximize() override { maximized = false; log.push_back("unmaximize"); return ok; }
  // Only logged: the window stays in the backend's map, and its visibility does not change.
  bool request_close() override { log.push_back("close"); return ok; }
  bool start_dragging() override { log.push_back("drag"); return ok; }
  void place_title_bar_buttons(int, int) override { log.push_back("buttons"); }

  std::string label_;
  // What the bool setters return. With false they report failure, yet the fields and the log are
  // still updated, so a test can see that the call was made.
  bool ok = true;
  std::string title;
  bool visible = false, minimized = false, maximized = false, fullscreen = false, focused = false, moved = false;
  // Resetting an optional field makes its query answer nothing, which lets a test play a window
  // whose position or size is unknown.
  std::optional<PhysicalPosition> position = PhysicalPosition{100, 100};
  std::optional<PhysicalSize> size = PhysicalSize{1480, 940};
  std::optional<std::pair<double, double>> min_size, logical_size;
  // Empty at first, so the monitor queries find no monitor until a test fills these in.
  std::optional<MonitorInfo> monitor, primary;
  std::vector<MonitorInfo> monitors;
  std::optional<double> scale = 1.0;
  std::vector<std::string> log;
};

// Keeps the specs as given, plus one shared item for each id. A handle from item() and the map
// point to the same Item, so text set through the handle shows up in items, while specs keeps the
// original text.
struct FakeMenu final : NativeMenu {
  struct Item final : MenuItemHandle {
    std::string text;
    bool set_text(const std::string& t) override { text = t; return true; }
  };
  explicit FakeMenu(std::vector<MenuItemSpec> s);
  std::shared_ptr<MenuItemHandle> item(std::string_view id) override;
  std::vector<MenuItemSpec> specs;
  // The transparent comparison lets item() search with a string_view without building a string
  // first.
  std::map<std::string, std::shared_ptr<Item>, std::less<>> items;
};

struct FakeTray final : TrayIcon {
  bool set_menu(std::unique_ptr<NativeMenu> m) override;
  bool set_tooltip(const std::string& t) override { tooltip = t; return true; }
  bool set_title(const std::optional<std::string>& t) override { title = t; ++title_changes; return true; }
  std::unique_ptr<NativeMenu> menu;
  // The cast is unchecked, so it holds only for menus made as FakeMenu, as build_menu() does;
  // without a menu it gives null.
  FakeMenu* fake_menu() const { return static_cast<FakeMenu*>(menu.get()); }
  std::string tooltip;
  std::optional<std::string> title;
  // Count calls, not differences, so setting the same title twice adds 2. The menu handed to
  // create_tray() is stored directly and leaves menu_installs at 0.
  int menu_installs = 0, title_changes = 0;
};

// Answers at once: the callback runs before save_file() or pick_folder() returns. The choice is
// not used up, so later dialogs get the same answer until the test changes it, and an empty one
// passes on no path.
struct FakeDialogs final : DialogService {
  void save_file(const SaveDialogRequest&, PathChoice done) override { done(next_choice); }
  void pick_folder(const FolderDialogRequest&, PathChoice done) override { done(next_choice); }
  std::optional<std::filesystem::path> next_choice;
};

// Addresses and paths opened share one list in the order of the calls; revealed paths have their
// own. Nothing is launched, and each call succeeds.
struct FakeOpener final : OpenerService {
  Outcome open_url(const std::string& u) override { opened.push_back(u); return Outcome::success(); }
  Outcome open_path(const std::filesystem::path& p) override { opened.push_back(p.string()); return Outcome::success(); }
  Outcome reveal_path(const std::filesystem::path& p) override { revealed.push_back(p.string()); return Outcome::success(); }
  std::vector<std::string> opened, revealed;
};

struct FakePrint final : PrintService {
  // The same facts come back whatever the bytes are, so a test need not supply a real PDF.
  PdfFacts inspect_pdf(const std::vector<std::uint8_t>&) override { return PdfFacts{true, false, 1}; }
  PanelId show_pdf(std::vector<std::uint8_t>, const std::string&, std::function<void(Outcome)> closed) override {
    panels.push_back(std::move(closed));
    // The id is the new length of the list, so the first panel is 1 and its callback is panels[0].
    // The callback does not run by itself; the test calls it to end the panel.
    return panels.size();
  }
  // Leaves the list alone, so the ids of other panels still match their places.
  void close(PanelId) override {}
  std::vector<std::function<void(Outcome)>> panels;
};

struct FakeNotifications final : NotificationService {
  bool available() override { return server; }
  Outcome notify(const std::string& title, const std::string& body) override {
    // With server set to false the message is not recorded, so shown holds only what was accepted.
    if (!server) return Outcome::failure("no notification server");
    shown.emplace_back(title, body);
    return Outcome::success();
  }
  bool server = true;
  std::vector<std::pair<std::string, std::string>> shown;
};

// Owns the windows and the services and shares the tray with its callers. Everything is public
// except the work queue and its mutex, so a test can prepare failures and answers beforehand and
// inspect the records afterwards.
class FakeBackend final : public Backend {
 public:
  void post(std::function<void()> work) override;
  void drain();  // runs posted work, including work posted meanwhile
  void post_delayed(std::chrono::milliseconds delay, std::function<void()> work) override {
    delayed.emplace_back(delay, std::move(work));
  }
  void fire_delayed();  // runs the delayed work as if its time had come
  // The delay is kept for a test to check; no clock is consulted, and firing runs the entries in
  // the order they were added, not by delay.
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> delayed;

  void create_windows(const BackendSetup& setup) override;
  Window* window(std::string_view label) override;
  FakeWindow* fake_window(std::string_view label);
  int run() override;
  // Only records the request. Work already queued still runs, because neither drain() nor run()
  // looks at the exited flag.
  void exit(int code) override { exit_code = code; exited = true; }
  // The script is not run, only stored beside the label of its window.
  void evaluate_script(std::string_view window, const std::string& script) override {
    scripts.emplace_back(std::string(window), script);
  }

  std::unique_ptr<NativeMenu> build_menu(const std::vector<MenuItemSpec>& items) override;
  std::shared_ptr<TrayIcon> create_tray(const TrayIconSpec& spec, std::unique_ptr<NativeMenu> menu) override;
  std::shared_ptr<TrayIcon> tray_by_id(std::string_view id) override;
  void build_menu_bar(const std::vector<SubmenuSpec>& submenus, const AboutInfo& about) override;
  void install_menu_bar() override;

  DialogService& dialogs() override { return dialogs_; }
  OpenerService& opener() override { return opener_; }
  PrintService& print() override { return print_; }
  NotificationService& notifications() override { return notifications_; }

  // Null until create_windows() has been called; not owned.
  BackendHost* host = nullptr;
  std::function<void(FakeBackend&)> during_run;  // a test's look inside the running loop
  std::map<std::string, std::unique_ptr<FakeWindow>, std::less<>> windows;
  std::shared_ptr<FakeTray> tray;
  std::string tray_id;
  TrayIconSpec tray_spec;
  // While one of these holds a text, the matching call throws a runtime_error with it and leaves
  // its records untouched.
  std::optional<std::string> tray_failure, menu_build_failure, menu_install_failure;
  std::vector<SubmenuSpec> menu_bar;
  AboutInfo about;
  bool menu_bar_installed = false;
  std::vector<std::pair<std::string, std::string>> scripts;
  int exit_code = -1;
  bool exited = false;
  FakeDialogs dialogs_;
  FakeOpener opener_;
  FakePrint print_;
  FakeNotifications notifications_;

 private:
  // Guards queue_ alone, so post() may come from another thread; the public records have no lock.
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace zuvo::webshell::fake
