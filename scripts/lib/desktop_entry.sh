# Installs the desktop entry com.velquist.desktop for the current user, so the desktop
# hands orvane:// URLs (from the Premiere panel) to Orvane.
#
#   install_desktop_entry [executable]
#
# With an executable path the entry starts that file; without one it starts `orvane` from
# the search path. Registers the entry as the handler of x-scheme-handler/orvane.

install_desktop_entry() {
  local executable="${1:-orvane}"
  local root
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  local template="$root/shell/com.velquist.desktop.in"
  local applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
  local target="$applications/com.velquist.desktop"

  # The Exec key quotes an argument with spaces or reserved characters in double quotes,
  # escaping ", `, $ and \ with a backslash.
  local exec_value="$executable"
  if [[ "$executable" =~ [[:space:]\"\'\\\`\$\;\&\|\<\>\~\#\*\?\(\)] ]]; then
    local escaped="$executable"
    escaped="${escaped//\\/\\\\}"
    escaped="${escaped//\"/\\\"}"
    escaped="${escaped//\`/\\\`}"
    escaped="${escaped//\$/\\\$}"
    exec_value="\"$escaped\""
  fi
  # In a desktop entry's string value a backslash itself is written twice.
  exec_value="${exec_value//\\/\\\\}"

  mkdir -p "$applications"
  local temporary
  temporary="$(mktemp "$applications/.com.velquist.desktop.XXXXXX")"
  local line
  while IFS= read -r line || [ -n "$line" ]; do
    printf '%s\n' "${line//@EXEC@/$exec_value}"
  done <"$template" >"$temporary"
  chmod 0644 "$temporary"
  mv -f "$temporary" "$target"

  if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database "$applications" >/dev/null 2>&1 || true
  fi
  if command -v xdg-mime >/dev/null 2>&1; then
    xdg-mime default com.velquist.desktop x-scheme-handler/orvane >/dev/null 2>&1 || true
  fi
}
