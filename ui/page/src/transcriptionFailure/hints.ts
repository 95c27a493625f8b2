// The hint under a failed transcription's sentence, by the failure's category.
export function failureHint(category: string): string {
  switch (category) {
    case 'model':
      return 'Download a fresh copy of the transcriber, then Orvane will retry this same Premiere clip.';
    case 'memory':
      return 'Keep this project open, close other apps, then retry this same recording.';
    case 'audio':
      return 'Try another audio track or choose a different recording. Your Premiere project and return path are kept.';
    case 'runtime':
      return 'Install the latest Orvane update. This project and its Premiere return path are kept.';
    case 'unfinished':
      return 'Orvane was closed before the transcript was ready. Try again to transcribe this recording.';
    case 'no-speech':
      return 'Choose another recording, or add a subtitle transcript to continue.';
    default:
      return 'Try the same recording again. If it fails again, export diagnostics for support.';
  }
}
