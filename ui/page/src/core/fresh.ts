// Where the document code takes the current time and new identifiers from, so that
// tests can fix both.

export interface Freshness {
  /** The current time as ISO-8601 UTC text. */
  now(): string;
  /** A random version-4 UUID. */
  uuid(): string;
}

export const systemFreshness: Freshness = {
  now: () => new Date().toISOString(),
  uuid: () => crypto.randomUUID(),
};
