#!/usr/bin/env bash
# Builds what the real-window update test (update.test.mjs) installs and serves, in
# <build>/update-test:
#   keys/update.pub, keys/update.key   a minisign key pair made here on the first run
#   orvane-0.1.11.tar.gz               the update package of the program built as 0.1.11
#   orvane-0.1.11.tar.gz.minisig       its signature, made by scripts/install as a release is
#   build/                             the same program built as 0.1.10, which the test
#                                      installs into its homes with scripts/install
# The program carries the public key and the updater's test overrides (the loopback
# manifest and its certificate come from the environment). Both versions share one build
# folder, so the second build only redoes what the version reaches; only the program is
# built, without debug information.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/common.sh"

out="$ORVANE_BUILD_DIR/update-test"
folder="$out/build"
mkdir -p "$out/keys" "$folder"
if [ ! -f "$out/keys/update.pub" ] || [ ! -f "$out/keys/update.key" ]; then
  minisign -G -W -f -p "$out/keys/update.pub" -s "$out/keys/update.key" >/dev/null
fi
key="$(base64 -w0 "$out/keys/update.pub")"
# The packages carry a copy of the resource folder that setup made for the main build.
rm -rf "$folder/resources"
cp -a "$ORVANE_BUILD_DIR/resources" "$folder/resources"

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
for version in 0.1.11 0.1.10; do
  cmake -S "$ORVANE_ROOT" -B "$folder" -G Ninja -DORVANE_WERROR=$werror -DORVANE_VERSION="$version" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
    -DORVANE_UPDATE_PUBLIC_KEY="$key" -DORVANE_UPDATER_TEST_OVERRIDES=ON \
    -DORVANE_SERVICE_URL="$ORVANE_SERVICE_URL" >/dev/null
  if ! cmake --build "$folder" --target orvane -- -j"$(nproc)" >"$out/build.log" 2>&1; then
    grep -E 'error:|FAILED' "$out/build.log" | head -40 >&2 || true
    say "The $version test build failed (the whole output: $out/build.log)."
    exit 1
  fi
  if [ "$version" = 0.1.11 ]; then
    # Packing stages the version folder inside an installation: a scratch one here.
    rm -rf "$out/scratch"
    XDG_DATA_HOME="$out/scratch" ORVANE_BUILD_DIR="$folder" \
      "$ORVANE_ROOT/scripts/install" --no-build --package "$out/orvane-$version.tar.gz" --sign "$out/keys/update.key"
    rm -rf "$out/scratch"
  fi
done
