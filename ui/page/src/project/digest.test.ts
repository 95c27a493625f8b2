import { describe, expect, it } from 'vitest';
import { projectDigest } from './digest';

async function browserDigest(text: string): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text)));
  return [...digest].map((byte) => byte.toString(16).padStart(2, '0')).join('');
}

describe('the digest of a project.json', () => {
  // Lengths around the block and padding edges, text outside ASCII, and a document of some size.
  it.each([
    { text: '' },
    { text: 'abc' },
    { text: 'x'.repeat(55) },
    { text: 'x'.repeat(56) },
    { text: 'x'.repeat(64) },
    { text: '{"name":"Café – ☕ 𝄞"}' },
    { text: JSON.stringify({ plans: Array.from({ length: 400 }, (_, i) => ({ id: `v-${i}`, title: 'Passage ' + i })) }, null, 2) },
  ])('is SHA-256 of the UTF-8 bytes of a text of $text.length characters', async ({ text }) => {
    expect(projectDigest(text)).toBe(await browserDigest(text));
  });
});
