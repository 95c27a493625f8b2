// Texts fixed when the page is built; unset ones take their defaults.
const env = import.meta.env as Record<string, string | undefined>;

export const VERSION_LABEL = env.VITE_ORVANE_VERSION_LABEL || __APP_VERSION__;
export const BUILD_LABEL = env.VITE_ORVANE_BUILD_LABEL || 'local';

export function buildLabelText(version: string = VERSION_LABEL, build: string = BUILD_LABEL): string {
  return `Demo · ${version} · ${build}`;
}
