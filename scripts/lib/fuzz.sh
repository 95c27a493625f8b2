# The readers of outside input under libFuzzer (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), in a build folder of their own: each target's seed corpus in
# the repository is replayed, then the target runs for a fixed time on a copy of it.

ORVANE_FUZZ_SECONDS="${ORVANE_FUZZ_SECONDS:-30}"

# Each target: its name, its seed corpus (from the root) and the longest input it is given.
ORVANE_FUZZERS=(
  "premiere_request_fuzz bridges/premiere/fuzz_corpus 12288"
  "http_head_fuzz base/net/fuzz_corpus 8192"
  "probe_report_fuzz media/inspection/fuzz_corpus 16384"
  "word_timings_fuzz media/alignment/fuzz_corpus 16384"
  "project_reader_fuzz app/projects/fuzz_corpus 16384"
)

# Builds every target; prints the folder that holds them.
build_fuzzers() {
  local build="$ORVANE_BUILD_DIR/fuzz" targets=() entry
  for entry in "${ORVANE_FUZZERS[@]}"; do targets+=("${entry%% *}"); done
  cmake -S "$ORVANE_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORVANE_BUILD_PAGE=OFF -DORVANE_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link" \
    >/dev/null || return 1
  cmake --build "$build" --target "${targets[@]}" >"$build.log" 2>&1 || { cat "$build.log" >&2; return 1; }
  printf '%s' "$build/fuzzers"
}

# Prints "<passed> <failed>": two runs per target (replay, fuzzing); their output goes to $1.
run_fuzzers() {
  local log="$1" folder entry name seeds max_len corpus passed=0 failed=0
  : >"$log"
  if ! folder="$(build_fuzzers 2>>"$log")"; then
    echo "0 $((2 * ${#ORVANE_FUZZERS[@]}))"
    return
  fi
  for entry in "${ORVANE_FUZZERS[@]}"; do
    read -r name seeds max_len <<<"$entry"
    echo "== $name" >>"$log"
    corpus="$ORVANE_BUILD_DIR/fuzz/corpus/$name"
    rm -rf "$corpus" && mkdir -p "$corpus"
    cp "$ORVANE_ROOT/$seeds"/* "$corpus/"
    if "$folder/$name" "$ORVANE_ROOT/$seeds"/* >>"$log" 2>&1; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      echo "$name: a seed of $seeds fails" >&2
    fi
    if (cd "$ORVANE_BUILD_DIR/fuzz" && "$folder/$name" -max_total_time="$ORVANE_FUZZ_SECONDS" \
        -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus") >>"$log" 2>&1; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      echo "$name: fuzzing found a fault (crash input in $ORVANE_BUILD_DIR/fuzz)" >&2
    fi
  done
  echo "$passed $failed"
}
