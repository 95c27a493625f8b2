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

# Configures and builds the native targets and the embedded page, in ORVANE_BUILD_DIR or
# the folder given first; further arguments go to the configuration. It says what it builds
# while it builds (scripts/lib/build_progress) and nothing when all is up to date; the whole
# output of the last build is in <folder>/build.log. ORVANE_BUILD_TITLE names the build;
# ORVANE_SOURCE_DIR the project to build (the tests give a small one of their own).
build_orvane() {
  local folder="${1:-$ORVANE_BUILD_DIR}"
  [ $# -gt 0 ] && shift
  local title="${ORVANE_BUILD_TITLE:-Building Orvane (the first build takes a few minutes)…}"
  local werror=OFF
  [ "${CI:-}" = "true" ] && werror=ON
  local progress=(--log "$folder/build.log" --title "$title" --stage "Building the page")
  # A first configuration takes a while of its own: the build is said to start with it.
  if [ ! -f "$folder/CMakeCache.txt" ]; then
    say "$title"
    progress+=(--announced)
  fi
  cmake -S "${ORVANE_SOURCE_DIR:-$ORVANE_ROOT}" -B "$folder" -G Ninja -DORVANE_WERROR=$werror \
    -DORVANE_SERVICE_URL="$ORVANE_SERVICE_URL" "$@" >/dev/null || { say "Configuring the build failed."; return 1; }
  # The build's failure is the pipe's, also where the caller stops at the first failure.
  local -
  set -o pipefail
  # With its reasons (-d explain), ninja tells before any step ends whether it has work.
  if ! cmake --build "$folder" -- -d explain -j"$(nproc)" 2>&1 | "$ORVANE_ROOT/scripts/lib/build_progress" "${progress[@]}"; then
    say "The build failed; its whole log is in $folder/build.log."
    return 1
  fi
}
