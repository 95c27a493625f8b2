# The local Premiere bridge's request parser under libFuzzer (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), in a build folder of its own: the seed corpus in the
# repository is replayed, then the fuzzer runs for a fixed time on a copy of it.

ORVANE_FUZZ_SECONDS="${ORVANE_FUZZ_SECONDS:-60}"

build_premiere_fuzzer() {
  local build="$ORVANE_BUILD_DIR/fuzz"
  cmake -S "$ORVANE_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORVANE_BUILD_PAGE=OFF -DORVANE_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link" \
    >/dev/null || return 1
  cmake --build "$build" --target premiere_request_fuzz >"$build.log" 2>&1 || { cat "$build.log" >&2; return 1; }
  printf '%s' "$build/bridges/premiere/premiere_request_fuzz"
}

# Prints "<passed> <failed>" for the two runs (replay, fuzzing); their output goes to $1.
run_premiere_fuzzer() {
  local log="$1" fuzzer corpus passed=0 failed=0
  if ! fuzzer="$(build_premiere_fuzzer 2>"$log")"; then
    echo "0 2"
    return
  fi
  corpus="$ORVANE_BUILD_DIR/fuzz/premiere-corpus"
  rm -rf "$corpus" && mkdir -p "$corpus"
  cp "$ORVANE_ROOT"/bridges/premiere/fuzz_corpus/*.txt "$corpus/"
  if "$fuzzer" "$ORVANE_ROOT"/bridges/premiere/fuzz_corpus/*.txt >>"$log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
  if "$fuzzer" -max_total_time="$ORVANE_FUZZ_SECONDS" -max_len=12288 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 "$corpus" >>"$log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
  echo "$passed $failed"
}
