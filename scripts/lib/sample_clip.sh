# The sample interview clip of the resources: the three sentences of the sample transcript
# spoken by espeak-ng inside their cues (1-7 s, 9-15 s, 17-23 s) over a generated picture,
# 24 s long. A clip made by an earlier recipe is made again.

ORVANE_SAMPLE_RECIPE="speech-1"

make_sample_clip() {
  local sample_folder="$1"
  local sample="$sample_folder/Orvane-Sample.mp4" stamp="$sample_folder/.recipe"
  if [ -s "$sample" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$ORVANE_SAMPLE_RECIPE" ]; then
    return 0
  fi
  say "Generating the sample clip"
  local work
  work="$(mktemp -d)"
  espeak-ng -w "$work/1.wav" "I started with one question. Could a garden bring our street together?"
  espeak-ng -w "$work/2.wav" "At first, only two neighbours helped. Then the children planted sunflowers."
  espeak-ng -w "$work/3.wav" "Now we meet here every weekend. The garden gave us more than vegetables."
  # Each sentence starts half a second into its cue.
  ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=24" \
    -i "$work/1.wav" -i "$work/2.wav" -i "$work/3.wav" \
    -filter_complex "[1:a]adelay=1500:all=1[a1];[2:a]adelay=9500:all=1[a2];[3:a]adelay=17500:all=1[a3];[a1][a2][a3]amix=inputs=3:normalize=0:duration=longest,aresample=48000,apad=whole_dur=24,atrim=0:24[a]" \
    -map 0:v -map "[a]" -ac 2 -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac \
    "$sample.part.mp4"
  rm -rf "$work"
  mv "$sample.part.mp4" "$sample"
  printf '%s' "$ORVANE_SAMPLE_RECIPE" >"$stamp"
}
