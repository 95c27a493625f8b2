// The frame's two stored preferences: the preferred editing platform and the answers of
// Getting started. A missing, unparsable or otherwise shaped value reads as the default.
import { storedValue, storeValue } from './storedValue';
import * as valid from './validate';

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

const PLATFORM_SETUP = valid.objectOnly({
  version: valid.literal(1),
  completed: valid.boolean,
  platform: valid.literal(...PLATFORM_IDS),
});

const PERSONALISATION = valid.objectOnly({
  version: valid.literal(1),
  completed: valid.boolean,
  platforms: valid.arrayOf(valid.literal(...PLATFORM_IDS)),
  sources: valid.arrayOf(valid.literal(...SOURCE_TYPE_IDS)),
});

export function readPlatformSetup(storage: Storage | null): PlatformSetup {
  return storedValue(storage, PLATFORM_SETUP_KEY, PLATFORM_SETUP) ?? { ...DEFAULT_PLATFORM_SETUP };
}

export function savePlatformSetup(storage: Storage | null, platform: PlatformId): PlatformSetup {
  const record: PlatformSetup = { version: 1, completed: true, platform };
  // A refused write keeps the preference for this run only.
  storeValue(storage, PLATFORM_SETUP_KEY, record);
  return record;
}

export function readPersonalisation(storage: Storage | null): Personalisation {
  return storedValue(storage, PERSONALISATION_KEY, PERSONALISATION) ?? { ...DEFAULT_PERSONALISATION, platforms: [], sources: [] };
}

export function savePersonalisation(
  storage: Storage | null,
  platforms: PlatformId[],
  sources: SourceTypeId[],
): Personalisation {
  const record: Personalisation = { version: 1, completed: true, platforms: [...platforms], sources: [...sources] };
  storeValue(storage, PERSONALISATION_KEY, record);
  return record;
}
