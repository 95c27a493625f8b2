// The operating system named in the dialog's texts: Linux with the machine's architecture,
// as the web engine reports it ("Linux x86_64").
const ARCHITECTURES: Record<string, string> = {
  x86_64: 'x86-64',
  amd64: 'x86-64',
  aarch64: 'ARM64',
  arm64: 'ARM64',
};

export function systemName(platform: string = typeof navigator === 'undefined' ? '' : navigator.platform): string {
  const machine = platform.trim().split(/\s+/).pop()?.toLowerCase() ?? '';
  const architecture = ARCHITECTURES[machine];
  return architecture ? `Linux (${architecture})` : 'Linux';
}
