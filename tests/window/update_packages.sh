#!/usr/bin/env bash
# Makes what the real-window update test installs and serves, in <build>/update-test:
# a minisign key pair made here (keys/), and the update packages orvane-0.1.10.tar.gz and
# orvane-0.1.11.tar.gz of the program built with that key and with the updater's test
# overrides (the loopback manifest and its certificate come from the environment). One
# build folder serves both versions, so switching between them rebuilds only what the
# version reaches.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/common.sh"

out="$ORVANE_BUILD_DIR/update-test"
folder="$out/build"
mkdir -p "$out/keys" "$folder" "$out/scratch"
if [ ! -f "$out/keys/update.pub" ]; then
  minisign -G -W -f -p "$out/keys/update.pub" -s "$out/keys/update.key" >/dev/null
fi
key="$(base64 -w0 "$out/keys/update.pub")"
# The packages carry the resource folder that setup made for the main build.
ln -sfn "$ORVANE_BUILD_DIR/resources" "$folder/resources"

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
for version in 0.1.11 0.1.10; do
  cmake -S "$ORVANE_ROOT" -B "$folder" -G Ninja -DORVANE_WERROR=$werror -DORVANE_VERSION="$version" \
    -DORVANE_UPDATE_PUBLIC_KEY="$key" -DORVANE_UPDATER_TEST_OVERRIDES=ON \
    -DORVANE_SERVICE_URL="$ORVANE_SERVICE_URL" >/dev/null
  cmake --build "$folder" --target orvane -- -j"${ORVANE_JOBS:-3}" | grep -E 'error|warning|FAILED' || true
  [ "${PIPESTATUS[0]}" -eq 0 ] || { say "The $version test build failed."; exit 1; }
  env HOME="$out/scratch" XDG_DATA_HOME="$out/scratch" ORVANE_BUILD_DIR="$folder" \
    "$ORVANE_ROOT/scripts/install" --no-build --package "$out/orvane-$version.tar.gz"
done
