// Checks of values that come from outside the page (stored documents, native answers,
// the service) before anything relies on their members. A validator takes `unknown` and
// returns the value typed, or throws a `ValidationError` that names the first member
// that breaks the rules by its path ("versions[2].cuts[0].start").
import type { JsonValue } from '../model';

/** A JSON object: not null, not a list. */
function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** What a value had to be: the readers of a problem turn it into their own words. */
export type Expected = 'text' | 'number' | 'boolean' | 'list' | 'object' | 'listed value' | 'JSON';

/** Missing (absent where a value is needed), or present with a value of another kind. */
export type Problem = { missing: true } | { missing: false; expected: Expected };

export type PathStep = string | number;

/** "plans[0].cuts[2].quote": member names joined by dots, list positions in brackets. */
export function pathText(path: readonly PathStep[]): string {
  return path.reduce<string>((text, step) => {
    if (typeof step === 'number') return `${text}[${step}]`;
    return text === '' ? step : `${text}.${step}`;
  }, '');
}

export class ValidationError extends Error {
  constructor(
    readonly problem: Problem,
    readonly path: readonly PathStep[] = [],
  ) {
    const where = path.length === 0 ? 'the value' : pathText(path);
    super(problem.missing ? `${where} is missing` : `${where} is not ${problem.expected}`);
    this.name = 'ValidationError';
  }

  /** The same problem one step further down, for the container that holds the value. */
  within(step: PathStep): ValidationError {
    return new ValidationError(this.problem, [step, ...this.path]);
  }
}

export interface Validator<T> {
  /** The value typed as `T`; throws a `ValidationError` when it is not one. */
  validate(value: unknown): T;
}

export type Validated<V> = V extends Validator<infer T> ? T : never;

/** Lets `undefined` (an absent member) through; inside `object` the member becomes optional. */
export interface OptionalValidator<T> extends Validator<T | undefined> {
  readonly optional: true;
}

function inside<T>(step: PathStep, check: () => T): T {
  try {
    return check();
  } catch (error) {
    throw error instanceof ValidationError ? error.within(step) : error;
  }
}

function kindCheck<T>(expected: Expected, accepts: (value: unknown) => value is T): Validator<T> {
  return {
    validate(value) {
      if (accepts(value)) return value;
      throw new ValidationError(value === undefined ? { missing: true } : { missing: false, expected });
    },
  };
}

export const string = kindCheck('text', (value): value is string => typeof value === 'string');
/** A finite number: NaN and the infinities are not numbers a document or an answer can mean. */
export const number = kindCheck('number', (value): value is number => typeof value === 'number' && Number.isFinite(value));
export const boolean = kindCheck('boolean', (value): value is boolean => typeof value === 'boolean');
/** Any value at all, absent included: for members whose content is not this reader's concern. */
export const anything: Validator<unknown> = { validate: (value) => value };

/** What JSON can carry: null, true or false, finite numbers, text, and lists and objects of these. */
export const json: Validator<JsonValue> = {
  validate(value) {
    if (value === null || typeof value === 'boolean' || typeof value === 'string') return value;
    if (typeof value === 'number' && Number.isFinite(value)) return value;
    if (Array.isArray(value)) {
      for (const [index, element] of value.entries()) inside(index, () => json.validate(element));
      return value as JsonValue[];
    }
    if (isRecord(value)) {
      for (const [key, member] of Object.entries(value)) inside(key, () => json.validate(member));
      return value as { [key: string]: JsonValue };
    }
    throw new ValidationError(value === undefined ? { missing: true } : { missing: false, expected: 'JSON' });
  },
};

type Literal = string | number | boolean | null;

/** One of the values given, compared with `===`. */
export function literal<const L extends readonly Literal[]>(...values: L): Validator<L[number]> {
  return kindCheck('listed value', (value): value is L[number] => values.some((listed) => listed === value));
}

export interface ArrayOptions {
  /** `drop` leaves out the items that fail instead of refusing the whole list. */
  failingItems?: 'refuse' | 'drop';
}

export function arrayOf<T>(item: Validator<T>, options: ArrayOptions = {}): Validator<T[]> {
  const list = kindCheck('list', (value): value is unknown[] => Array.isArray(value));
  return {
    validate(value) {
      const items = list.validate(value);
      const checked: T[] = [];
      let changed = false;
      for (const [index, element] of items.entries()) {
        try {
          const result = inside(index, () => item.validate(element));
          checked.push(result);
          changed ||= result !== element;
        } catch (error) {
          if (options.failingItems !== 'drop' || !(error instanceof ValidationError)) throw error;
          changed = true;
        }
      }
      // A list whose items all came through as they were is handed back as it is.
      return changed ? checked : (items as T[]);
    },
  };
}

type Shape = Record<string, Validator<unknown>>;
type OptionalKeys<S extends Shape> = { [K in keyof S]: S[K] extends OptionalValidator<unknown> ? K : never }[keyof S];
type Flatten<T> = { [K in keyof T]: T[K] };
export type ObjectOf<S extends Shape> = Flatten<
  { [K in Exclude<keyof S, OptionalKeys<S>>]: Validated<S[K]> } & { [K in OptionalKeys<S>]?: Validated<S[K]> }
>;

/**
 * An object (not null, not a list) whose named members pass their validators, checked in
 * the order named. The members not named are kept as they are (and not typed).
 */
export function object<S extends Shape>(shape: S): Validator<ObjectOf<S>> {
  return objectChecked(shape, 'keep');
}

/** Like `object`, but the value holds only the named members (absent optional ones stay absent). */
export function objectOnly<S extends Shape>(shape: S): Validator<ObjectOf<S>> {
  return objectChecked(shape, 'drop');
}

/** Like `object`, with the members not named checked by `others` (and typed by it). */
export function objectWith<S extends Shape, O>(shape: S, others: Validator<O>): Validator<ObjectOf<S> & { [member: string]: O }> {
  return objectChecked(shape, others);
}

function objectChecked<S extends Shape, T>(shape: S, others: 'keep' | 'drop' | Validator<unknown>): Validator<T> {
  const record = kindCheck('object', isRecord);
  return {
    validate(value) {
      const members = record.validate(value);
      // The members to set on the value handed back: every named one when the others are
      // dropped, else only those a validator changed.
      const set: [string, unknown][] = [];
      for (const [key, member] of Object.entries(shape)) {
        const present = Object.hasOwn(members, key);
        const stored = present ? members[key] : undefined;
        const checked = inside(key, () => member.validate(stored));
        if (checked === undefined && !present) continue;
        if (others === 'drop' || checked !== stored) set.push([key, checked]);
      }
      if (typeof others === 'object') {
        for (const [key, stored] of Object.entries(members)) {
          if (Object.hasOwn(shape, key)) continue;
          const checked = inside(key, () => others.validate(stored));
          if (checked !== stored) set.push([key, checked]);
        }
      }
      // An object whose members all came through as they were is handed back as it is.
      if (others !== 'drop' && set.length === 0) return members as T;
      const result: Record<string, unknown> = others === 'drop' ? {} : { ...members };
      for (const [key, checked] of set) result[key] = checked;
      return result as T;
    },
  };
}

export function optional<T>(inner: Validator<T>): OptionalValidator<T> {
  return { optional: true, validate: (value) => (value === undefined ? undefined : inner.validate(value)) };
}

export function nullable<T>(inner: Validator<T>): Validator<T | null> {
  return { validate: (value) => (value === null ? null : inner.validate(value)) };
}

/** The accepted value passed through `convert`: for branded numbers and similar retypings. */
export function map<T, U>(inner: Validator<T>, convert: (value: T) => U): Validator<U> {
  return { validate: (value) => convert(inner.validate(value)) };
}

/**
 * The value when `inner` accepts it, else a fresh `fallback()`: for answers whose odd
 * members count as absent.
 */
export function withDefault<T, D>(inner: Validator<T>, fallback: () => D): Validator<T | D> {
  return {
    validate(value) {
      try {
        return inner.validate(value);
      } catch (error) {
        if (error instanceof ValidationError) return fallback();
        throw error;
      }
    },
  };
}

/**
 * An object as `inner` reads it; any other value as `inner` reads an empty object: for
 * answers whose odd shape reads as empty, each member then taking its own default.
 */
export function orEmpty<T>(inner: Validator<T>): Validator<T> {
  return { validate: (value) => inner.validate(isRecord(value) ? value : {}) };
}

/** The value as `validator` types it; a value it refuses fails with `sentence`, the text the user sees. */
export function readOrThrow<T>(validator: Validator<T>, value: unknown, sentence: string): T {
  try {
    return validator.validate(value);
  } catch (error) {
    if (error instanceof ValidationError) throw new Error(sentence, { cause: error });
    throw error;
  }
}
