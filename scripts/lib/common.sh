# Shared by the scripts: paths and small helpers.
ORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
ORVANE_BUILD_DIR="${ORVANE_BUILD_DIR:-$ORVANE_ROOT/build}"
# The page calls the hosted story service at this address; by default the stand-in that
# the run command starts on loopback (tools/story-service).
ORVANE_STAND_IN_SERVICE_PORT=47851
ORVANE_SERVICE_URL_GIVEN="${ORVANE_SERVICE_URL:-}"
ORVANE_SERVICE_URL="${ORVANE_SERVICE_URL:-http://127.0.0.1:$ORVANE_STAND_IN_SERVICE_PORT}"
ORVANE_CACHE_DIR="${ORVANE_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/orvane-build}"

say() { printf '%s\n' "$*" >&2; }

# Configures (once) and builds the native targets and the embedded page, in
# ORVANE_BUILD_DIR or the folder given first; further arguments go to the configuration.
build_orvane() {
  local folder="${1:-$ORVANE_BUILD_DIR}"
  [ $# -gt 0 ] && shift
  local werror=OFF
  [ "${CI:-}" = "true" ] && werror=ON
  cmake -S "$ORVANE_ROOT" -B "$folder" -G Ninja -DORVANE_WERROR=$werror \
    -DORVANE_SERVICE_URL="$ORVANE_SERVICE_URL" "$@" >/dev/null
  cmake --build "$folder" -- -j"$(nproc)" | grep -E 'error|warning|FAILED' || true
  [ "${PIPESTATUS[0]}" -eq 0 ] || { say "The build failed."; return 1; }
}
