/*
 * Runs the shell's backend calls in memory. Posted work waits in a locked queue until drain() runs
 * it on the calling thread, and delayed work waits until fire_delayed(). create_windows() fills
 * the window map that later lookups use, and run() is no real loop: it drains, calls the test's
 * hook, drains again and returns the exit code.
 */
#include "fake_backend.h"

#include <stdexcept>

namespace zuvo::webshell::fake {

FakeMenu::FakeMenu(std::vector<MenuItemSpec> s) : specs(std::move(s)) {
  for (const auto& spec : specs) {
    // An item without an id stays in specs but gets no handle, so item() cannot find it.
    if (spec.id.empty()) continue;
    auto item = std::make_shared<Item>();
    item->text = spec.text;
    items.emplace(spec.id, item);
  }
}

std::shared_ptr<MenuItemHandle> FakeMenu::item(std::string_view id) {
  auto it = items.find(id);
  return it == items.end() ? nullptr : it->second;
}

bool FakeTray::set_menu(std::unique_ptr<NativeMenu> m) {
  menu = std::move(m);
  ++menu_installs;
  return true;
}

void FakeBackend::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(work));
}

void FakeBackend::drain() {
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return;
      // The work is moved out under the lock but called after it is released, because the mutex is
      // not recursive and the work may itself call post().
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work();
  }
}

void FakeBackend::fire_delayed() {
  // The list is taken aside first, so work that calls post_delayed() adds to a fresh list and
  // waits for the next firing instead of disturbing this loop.
  auto due = std::move(delayed);
  delayed.clear();
  for (auto& [delay, work] : due) work();
  drain();
}

void FakeBackend::create_windows(const BackendSetup& setup) {
  // Only the host's address is kept, so the host must outlive every use of it through this
  // backend.
  host = &setup.host;
  for (const auto& w : setup.config.windows) {
    auto win = std::make_unique<FakeWindow>(w.label);
    win->visible = w.visible;
    windows.emplace(w.label, std::move(win));
  }
}

Window* FakeBackend::window(std::string_view label) { return fake_window(label); }

FakeWindow* FakeBackend::fake_window(std::string_view label) {
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : it->second.get();
}

int FakeBackend::run() {
  drain();
  if (during_run) during_run(*this);
  drain();
  // A negative code means exit() was not given one, and run() then reports 0; after exit(3) it
  // returns 3.
  return exit_code < 0 ? 0 : exit_code;
}

std::unique_ptr<NativeMenu> FakeBackend::build_menu(const std::vector<MenuItemSpec>& items) {
  return std::make_unique<FakeMenu>(items);
}

std::shared_ptr<TrayIcon> FakeBackend::create_tray(const TrayIconSpec& spec, std::unique_ptr<NativeMenu> menu) {
  // Thrown before anything is stored, so a tray made earlier stays in place.
  if (tray_failure) throw std::runtime_error(*tray_failure);
  tray = std::make_shared<FakeTray>();
  tray->menu = std::move(menu);
  tray->tooltip = spec.tooltip;
  tray_id = spec.id;
  tray_spec = spec;
  return tray;
}

std::shared_ptr<TrayIcon> FakeBackend::tray_by_id(std::string_view id) {
  return tray && id == tray_id ? tray : nullptr;
}

void FakeBackend::build_menu_bar(const std::vector<SubmenuSpec>& submenus, const AboutInfo& a) {
  if (menu_build_failure) throw std::runtime_error(*menu_build_failure);
  menu_bar = submenus;
  about = a;
}

void FakeBackend::install_menu_bar() {
  if (menu_install_failure) throw std::runtime_error(*menu_install_failure);
  menu_bar_installed = true;
}

}  // namespace zuvo::webshell::fake
