# Sourced by desktop suites inside `desktop_session`: `recording_browser SCHEME...` makes the
# desktop's default handler of each scheme a recorder, so the addresses the app hands the
# system browser land one a line in $work/opened.txt.
recording_browser() {
  local scheme mime="" defaults="[Default Applications]\n"
  mkdir -p "$XDG_DATA_HOME/applications"
  cat >"$work/browser.sh" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$1" >> "$work/opened.txt"
SCRIPT
  chmod +x "$work/browser.sh"
  for scheme in "$@"; do
    mime+="x-scheme-handler/$scheme;"
    defaults+="x-scheme-handler/$scheme=zuvo-test-browser.desktop\n"
  done
  cat >"$XDG_DATA_HOME/applications/zuvo-test-browser.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Test browser
Exec=$work/browser.sh %u
MimeType=$mime
ENTRY
  printf "$defaults" >"$XDG_CONFIG_HOME/mimeapps.list"
}
