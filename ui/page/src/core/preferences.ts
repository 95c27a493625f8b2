// The frame's two stored preferences: the preferred editing platform and the answers of
// Getting started. A missing, unparsable or otherwise shaped value reads as the default.
import { objectOrEmpty } from './validate';

export const PLATFORM_SETUP_KEY = 'ov-platform-setup-v1';
export const PERSONALISATION_KEY = 'ov-personalisation-v1';

export const PLATFORM_IDS = ['premiere', 'final-cut', 'davinci-resolve', 'recording'] as const;
export type PlatformId = (typeof PLATFORM_IDS)[number];
export const SOURCE_TYPE_IDS = ['video', 'audio', 'subtitles'] as const;
export type SourceTypeId = (typeof SOURCE_TYPE_IDS)[number];

export interface PlatformSetup {
  version: 1;
  completed: boolean;
  platform: PlatformId;
}

export interface Personalisation {
  version: 1;
  completed: boolean;
  platforms: PlatformId[];
  sources: SourceTypeId[];
}

export const DEFAULT_PLATFORM_SETUP: PlatformSetup = { version: 1, completed: false, platform: 'recording' };
export const DEFAULT_PERSONALISATION: Personalisation = { version: 1, completed: false, platforms: [], sources: [] };

function storedJson(storage: Storage | null, key: string): unknown {
  try {
    const text = storage?.getItem(key);
    return text == null ? undefined : JSON.parse(text);
  } catch {
    return undefined;
  }
}

function store(storage: Storage | null, key: string, value: unknown): void {
  try {
    storage?.setItem(key, JSON.stringify(value));
  } catch {
    // A refused write keeps the preference for this run only.
  }
}

function isOneOf<T extends string>(ids: readonly T[], value: unknown): value is T {
  return typeof value === 'string' && (ids as readonly string[]).includes(value);
}

function isListOf<T extends string>(ids: readonly T[], value: unknown): value is T[] {
  return Array.isArray(value) && value.every((item) => isOneOf(ids, item));
}

export function readPlatformSetup(storage: Storage | null): PlatformSetup {
  const value = objectOrEmpty.validate(storedJson(storage, PLATFORM_SETUP_KEY));
  if (value.version === 1 && typeof value.completed === 'boolean' && isOneOf(PLATFORM_IDS, value.platform)) {
    return { version: 1, completed: value.completed, platform: value.platform };
  }
  return { ...DEFAULT_PLATFORM_SETUP };
}

export function savePlatformSetup(storage: Storage | null, platform: PlatformId): PlatformSetup {
  const record: PlatformSetup = { version: 1, completed: true, platform };
  store(storage, PLATFORM_SETUP_KEY, record);
  return record;
}

export function readPersonalisation(storage: Storage | null): Personalisation {
  const value = objectOrEmpty.validate(storedJson(storage, PERSONALISATION_KEY));
  if (
    value.version === 1 &&
    typeof value.completed === 'boolean' &&
    isListOf(PLATFORM_IDS, value.platforms) &&
    isListOf(SOURCE_TYPE_IDS, value.sources)
  ) {
    return { version: 1, completed: value.completed, platforms: [...value.platforms], sources: [...value.sources] };
  }
  return { ...DEFAULT_PERSONALISATION, platforms: [], sources: [] };
}

export function savePersonalisation(
  storage: Storage | null,
  platforms: PlatformId[],
  sources: SourceTypeId[],
): Personalisation {
  const record: Personalisation = { version: 1, completed: true, platforms: [...platforms], sources: [...sources] };
  store(storage, PERSONALISATION_KEY, record);
  return record;
}
