# The throwaway system users of the native tests (tests/support/test_users.hpp): the user
# of the application and another local user. Made when missing, with no login shell and no
# home of their own; the tests give them folders under the build's test homes or /tmp.
# Everything here needs root, so it goes through sudo when the script is not root.

test_users=(orvane-test orvane-test-peer)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

ensure_test_users() {
  local user
  for user in "${test_users[@]}"; do
    id -u "$user" >/dev/null 2>&1 && continue
    as_root useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" || return 1
  done
}

# Runs a command as the unprivileged test user, all groups dropped but its own.
as_test_user() {
  as_root setpriv --reuid="${test_users[0]}" --regid="${test_users[0]}" --init-groups --reset-env -- \
    env PATH="$PATH" "$@"
}

# The test user must reach the checkout and its build: a clone under a private folder (a
# home of mode 0700, say) is closed to it. Each folder on the way that it cannot pass
# through is opened for passing only (o+x), never for listing or writing.
open_way_for_test_user() {
  local folder="$1" way="" part
  local IFS=/
  for part in $folder; do
    [ -z "$part" ] && continue
    way="$way/$part"
    if ! as_test_user test -x "$way" 2>/dev/null; then
      say "letting ${test_users[0]} pass through $way (o+x) to reach the build"
      as_root chmod o+x "$way" || return 1
    fi
  done
}
