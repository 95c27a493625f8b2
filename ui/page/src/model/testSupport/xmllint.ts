// Reading Final Cut Pro 7 documents back with libxml2's xmllint, a parser we did not write.

import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export class XmlFile {
  readonly path: string;

  constructor(text: string) {
    const folder = mkdtempSync(join(tmpdir(), 'fcp7-'));
    this.path = join(folder, 'document.xml');
    writeFileSync(this.path, text, 'utf8');
  }

  /** The parser's complaints, or the empty text when the document is well-formed. */
  wellFormedErrors(): string {
    const result = spawnSync('xmllint', ['--noout', this.path], { encoding: 'utf8' });
    return result.status === 0 ? '' : result.stderr || `xmllint exited with ${result.status}`;
  }

  /** The string value of an XPath expression. */
  value(expression: string): string {
    // xmllint ends what it prints with one line feed of its own.
    return execFileSync('xmllint', ['--xpath', `string(${expression})`, this.path], { encoding: 'utf8' }).replace(/\n$/, '');
  }

  number(expression: string): number {
    return Number(execFileSync('xmllint', ['--xpath', expression, this.path], { encoding: 'utf8' }));
  }

  /** The texts of an XPath node set of text nodes holding plain numbers, in document order. */
  numbers(expression: string): number[] {
    const result = spawnSync('xmllint', ['--xpath', expression, this.path], { encoding: 'utf8' });
    if (result.status !== 0) return [];
    return result.stdout.split('\n').filter((line) => line !== '').map(Number);
  }
}
