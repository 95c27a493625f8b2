// Values the page keeps in its storage as JSON text under a key of their own. Page storage
// may be missing, may refuse reading or writing (a full quota, storage turned off) and may
// hold what an older or broken page wrote, so reading never fails and writing says whether
// it stuck: what the user did stays in memory either way, and the writer decides whether the
// user must hear of it.
import { ValidationError, type Validator } from './validate';

/**
 * The value stored under `key` as `validator` reads it; undefined when nothing is stored,
 * storage is missing or refuses reading, the text is no JSON or the validator refuses it.
 */
export function storedValue<T>(storage: Storage | null, key: string, validator: Validator<T>): T | undefined {
  let value: unknown;
  try {
    const text = storage?.getItem(key) ?? null;
    if (text === null) return undefined;
    value = JSON.parse(text);
  } catch {
    return undefined;
  }
  try {
    return validator.validate(value);
  } catch (error) {
    if (error instanceof ValidationError) return undefined;
    throw error;
  }
}

/** Stores `value` as compact JSON under `key`; false when there is no storage or it refused the write. */
export function storeValue(storage: Storage | null, key: string, value: unknown): boolean {
  if (!storage) return false;
  try {
    storage.setItem(key, JSON.stringify(value));
    return true;
  } catch {
    return false;
  }
}
