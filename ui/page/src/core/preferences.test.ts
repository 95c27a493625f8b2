import { describe, expect, it } from 'vitest';
import { memoryStorage } from './testSupport';
import {
  PERSONALISATION_KEY,
  PLATFORM_SETUP_KEY,
  readPersonalisation,
  readPlatformSetup,
  savePersonalisation,
  savePlatformSetup,
} from './preferences';

const NOT_CHOSEN = { version: 1, completed: false, platform: 'recording' };
const NOT_PERSONALISED = { version: 1, completed: false, platforms: [], sources: [] };

describe('the platform preference', () => {
  it.each([
    { name: 'nothing stored', stored: undefined, expected: NOT_CHOSEN },
    { name: 'a chosen platform', stored: '{"version":1,"completed":true,"platform":"final-cut"}', expected: { version: 1, completed: true, platform: 'final-cut' } },
    { name: 'an unknown platform', stored: '{"version":1,"completed":true,"platform":"avid"}', expected: NOT_CHOSEN },
    { name: 'version 2', stored: '{"version":2,"completed":true,"platform":"premiere"}', expected: NOT_CHOSEN },
    { name: 'completed as text', stored: '{"version":1,"completed":"yes","platform":"premiere"}', expected: NOT_CHOSEN },
    { name: 'unparsable text', stored: '{"version":1', expected: NOT_CHOSEN },
    { name: 'a list', stored: '[1]', expected: NOT_CHOSEN },
    { name: 'null', stored: 'null', expected: NOT_CHOSEN },
  ])('$name reads as $expected.platform', ({ stored, expected }) => {
    const storage = memoryStorage(stored === undefined ? {} : { [PLATFORM_SETUP_KEY]: stored });
    expect(readPlatformSetup(storage)).toEqual(expected);
  });

  it('is always stored as completed', () => {
    const storage = memoryStorage();
    savePlatformSetup(storage, 'davinci-resolve');
    expect(storage.getItem(PLATFORM_SETUP_KEY)).toBe('{"version":1,"completed":true,"platform":"davinci-resolve"}');
  });
});

describe('the Getting-started answers', () => {
  it.each([
    { name: 'nothing stored', stored: undefined, expected: NOT_PERSONALISED },
    {
      name: 'stored answers',
      stored: '{"version":1,"completed":true,"platforms":["premiere","recording"],"sources":["video","subtitles"]}',
      expected: { version: 1, completed: true, platforms: ['premiere', 'recording'], sources: ['video', 'subtitles'] },
    },
    { name: 'an unknown source type', stored: '{"version":1,"completed":true,"platforms":[],"sources":["film"]}', expected: NOT_PERSONALISED },
    { name: 'platforms that are not a list', stored: '{"version":1,"completed":true,"platforms":"premiere","sources":[]}', expected: NOT_PERSONALISED },
    { name: 'a missing completed flag', stored: '{"version":1,"platforms":[],"sources":[]}', expected: NOT_PERSONALISED },
    { name: 'unparsable text', stored: 'nope', expected: NOT_PERSONALISED },
  ])('$name', ({ stored, expected }) => {
    const storage = memoryStorage(stored === undefined ? {} : { [PERSONALISATION_KEY]: stored });
    expect(readPersonalisation(storage)).toEqual(expected);
  });

  it('is stored as completed with the chosen lists', () => {
    const storage = memoryStorage();
    savePersonalisation(storage, ['recording'], ['audio']);
    expect(storage.getItem(PERSONALISATION_KEY)).toBe('{"version":1,"completed":true,"platforms":["recording"],"sources":["audio"]}');
  });
});
