import { describe, expect, it } from 'vitest';
import { storedValue, storeValue } from './storedValue';
import { memoryStorage } from './testSupport';
import * as valid from './validate';

const KEY = 'ov-example-v1';
const POINT = valid.object({ x: valid.number });

function refusing(operation: 'getItem' | 'setItem'): Storage {
  const storage = memoryStorage({ [KEY]: '{"x":1}' });
  storage[operation] = () => {
    throw new DOMException('refused', operation === 'setItem' ? 'QuotaExceededError' : 'SecurityError');
  };
  return storage;
}

describe('reading a stored value', () => {
  it.each<{ name: string; storage: Storage | null; expected: unknown }>([
    { name: 'a value the validator takes', storage: memoryStorage({ [KEY]: '{"x":1}' }), expected: { x: 1 } },
    { name: 'nothing stored', storage: memoryStorage(), expected: undefined },
    { name: 'text that is no JSON', storage: memoryStorage({ [KEY]: '{"x":' }), expected: undefined },
    { name: 'a value the validator refuses', storage: memoryStorage({ [KEY]: '{"x":"1"}' }), expected: undefined },
    { name: 'JSON null', storage: memoryStorage({ [KEY]: 'null' }), expected: undefined },
    { name: 'storage that refuses reading', storage: refusing('getItem'), expected: undefined },
    { name: 'no storage', storage: null, expected: undefined },
  ])('$name', ({ storage, expected }) => {
    expect(storedValue(storage, KEY, POINT)).toEqual(expected);
  });

  it('lets a failure other than a refused value through', () => {
    const broken = {
      validate: () => {
        throw new TypeError('a fault of the reader');
      },
    };
    expect(() => storedValue(memoryStorage({ [KEY]: '1' }), KEY, broken)).toThrow(TypeError);
  });
});

describe('storing a value', () => {
  it('stores compact JSON and says so', () => {
    const storage = memoryStorage();
    expect(storeValue(storage, KEY, { x: 1, list: [1, 2] })).toBe(true);
    expect(storage.getItem(KEY)).toBe('{"x":1,"list":[1,2]}');
  });

  it('says so, without failing, when storage is full or missing, and leaves what was stored', () => {
    const full = refusing('setItem');
    expect(storeValue(full, KEY, { x: 2 })).toBe(false);
    expect(full.getItem(KEY)).toBe('{"x":1}');
    expect(storeValue(null, KEY, { x: 2 })).toBe(false);
  });
});
