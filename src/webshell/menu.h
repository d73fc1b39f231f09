// Menus as data: the tray menu and the menu bar are built from these tables by
// the backend, so their content is tested without a display.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuvo::webshell {

enum class StandardItem { none, about, hide, hide_others, show_all, undo, redo, cut, copy, paste, select_all,
                          fullscreen, minimize, zoom, close_window };

struct MenuItemSpec {
  enum class Kind { item, separator, standard } kind = Kind::item;
  std::string id;
  std::string text;
  std::string accelerator;  // "CmdOrCtrl+Shift+F" style; empty for none
  bool enabled = true;
  StandardItem standard = StandardItem::none;

  static MenuItemSpec item(std::string id, std::string text, std::string accelerator = {}, bool enabled = true) {
    return {Kind::item, std::move(id), std::move(text), std::move(accelerator), enabled, StandardItem::none};
  }
  static MenuItemSpec separator() { return {Kind::separator, {}, {}, {}, true, StandardItem::none}; }
  static MenuItemSpec standard_item(StandardItem which, std::string text = {}) {
    return {Kind::standard, {}, std::move(text), {}, true, which};
  }
};

struct SubmenuSpec {
  std::string title;
  std::vector<MenuItemSpec> items;
};

struct AboutInfo {
  std::string name, version, comment, notice;
};

class MenuItemHandle {
 public:
  virtual ~MenuItemHandle() = default;
  virtual bool set_text(const std::string& text) = 0;
};

class NativeMenu {
 public:
  virtual ~NativeMenu() = default;
  virtual std::shared_ptr<MenuItemHandle> item(std::string_view id) = 0;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual bool set_menu(std::unique_ptr<NativeMenu> menu) = 0;
  virtual bool set_tooltip(const std::string& tooltip) = 0;
  virtual bool set_title(const std::optional<std::string>& title) = 0;
};

struct TrayIconSpec {
  std::string id;
  std::vector<unsigned char> template_png;  // monochrome, drawn in the menu bar's colour
  std::string tooltip;
  std::string activate_id;  // the menu id a left click on the icon stands for
};

}  // namespace zuvo::webshell
