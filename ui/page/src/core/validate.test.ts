import { describe, expect, it } from 'vitest';
import {
  anything,
  arrayOf,
  json,
  literal,
  nullable,
  number,
  object,
  objectOnly,
  objectWith,
  optional,
  pathText,
  string,
  ValidationError,
  withDefault,
  type Problem,
  type Validator,
} from './validate';

const cut = object({ name: string, start: number, end: optional(number) });
const story = object({
  title: string,
  versions: arrayOf(object({ id: string, cuts: arrayOf(cut), processing: optional(nullable(object({ stage: string }))) })),
});

/** Where and why `validator` refuses `value`; null when it accepts it. */
function refusal(validator: Validator<unknown>, value: unknown): { where: string; problem: Problem } | null {
  try {
    validator.validate(value);
    return null;
  } catch (error) {
    if (!(error instanceof ValidationError)) throw error;
    return { where: pathText(error.path), problem: error.problem };
  }
}

const missing = { missing: true } as const;
const notA = (expected: string) => ({ missing: false, expected });

describe('the problem a nested value is refused with', () => {
  const version = (cuts: unknown[]) => ({ id: 'v', cuts });
  it.each([
    ['a list where the story is', [], '', notA('object')],
    ['no title', { versions: [] }, 'title', missing],
    ['a title of another kind', { title: null, versions: [] }, 'title', notA('text')],
    ['versions that are no list', { title: 'S', versions: {} }, 'versions', notA('list')],
    ['a version that is no object', { title: 'S', versions: [version([]), 'v'] }, 'versions[1]', notA('object')],
    ['a cut without start, deep inside', { title: 'S', versions: [version([]), version([]), version([{ name: 'a', start: 1 }, { name: 'b' }])] }, 'versions[2].cuts[1].start', missing],
    ['an infinite start', { title: 'S', versions: [version([{ name: 'a', start: Infinity }])] }, 'versions[0].cuts[0].start', notA('number')],
    ['an optional end that is null', { title: 'S', versions: [version([{ name: 'a', start: 1, end: null }])] }, 'versions[0].cuts[0].end', notA('number')],
    ['a nullable processing record of another kind', { title: 'S', versions: [{ ...version([]), processing: 'busy' }] }, 'versions[0].processing', notA('object')],
    ['a processing record without its stage', { title: 'S', versions: [{ ...version([]), processing: {} }] }, 'versions[0].processing.stage', missing],
  ])('%s: %j', (_name, value, where, problem) => {
    expect(refusal(story, value)).toEqual({ where, problem });
  });

  it('the first member in the order named is the one reported', () => {
    expect(refusal(story, { versions: 3, title: 4 })).toEqual({ where: 'title', problem: notA('text') });
  });
});

describe('absent (optional) and null (nullable) are different permissions', () => {
  it.each([
    ['optional', optional(number), { accepts: [undefined, 2], refuses: [null] }],
    ['nullable', nullable(number), { accepts: [null, 2], refuses: [undefined] }],
    ['optional and nullable', optional(nullable(number)), { accepts: [undefined, null, 2], refuses: ['2'] }],
  ] as const)('%s', (_name, validator, { accepts, refuses }) => {
    for (const value of accepts) expect(refusal(validator, value)).toBeNull();
    for (const value of refuses) expect(refusal(validator, value)).not.toBeNull();
  });

  it('an absent optional member stays absent, a present one is kept', () => {
    expect(Object.keys(cut.validate({ name: 'a', start: 1 }))).toEqual(['name', 'start']);
    expect(objectOnly({ a: optional(string), b: nullable(string) }).validate({ b: null, c: 1 })).toStrictEqual({ b: null });
  });
});

describe('what comes back', () => {
  it('a value that passes as it is comes back as the same object, unknown members and all', () => {
    const stored = { title: 'S', versions: [{ id: 'v', cuts: [{ name: 'a', start: 1, note: 'kept' }] }], extra: [1] };
    expect(story.validate(stored)).toBe(stored);
  });

  it('objectOnly leaves out the members it does not name', () => {
    expect(objectOnly({ name: string }).validate({ name: 'a', secret: 'b' })).toStrictEqual({ name: 'a' });
  });

  it('a list that drops its failing items keeps the order of the others, and still refuses a non-list', () => {
    const words = arrayOf(object({ text: string }), { failingItems: 'drop' });
    expect(words.validate([{ text: 'a' }, null, { text: 2 }, { text: 'b', start: 1 }])).toEqual([{ text: 'a' }, { text: 'b', start: 1 }]);
    expect(refusal(words, { text: 'a' })).toEqual({ where: '', problem: notA('list') });
  });

  it('defaults replace what is absent or of another kind, inside a changed copy', () => {
    const status = objectOnly({ state: withDefault(string, () => ''), seen: withDefault(literal(true), () => false) });
    expect(status.validate({ state: 7, seen: 'yes' })).toStrictEqual({ state: '', seen: false });
    const answer = { state: 'Connected', seen: true };
    expect(status.validate(answer)).toStrictEqual(answer);
    const fresh = withDefault(arrayOf(string), () => [] as string[]);
    expect(fresh.validate(1)).not.toBe(fresh.validate(1));
  });

  it('members the shape does not name pass the check given for them, by their own path', () => {
    const response = objectWith({ words: arrayOf(anything) }, json);
    expect(refusal(response, { words: [], version: 'v1', facts: { at: [1, null, 'x'] } })).toBeNull();
    expect(refusal(response, { words: [], facts: { at: [1, undefined] } })).toEqual({ where: 'facts.at[1]', problem: missing });
    expect(refusal(response, { words: [], rate: NaN })).toEqual({ where: 'rate', problem: notA('JSON') });
  });
});
