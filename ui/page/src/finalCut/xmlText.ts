// Text as it goes into a Final Cut Pro XML document.
import { escapeXml } from '../model';

/**
 * The value as text with the five XML special characters replaced ("&apos;" for the
 * apostrophe). A character XML cannot represent (a control character, a lone surrogate)
 * becomes U+FFFD, so a passage name never makes the document unreadable for Final Cut.
 */
export function escapeFcpXml(value: unknown): string {
  return escapeXml(String(value));
}

/**
 * The file URL of a recording: each part between slashes percent-encoded as a URI
 * component (UTF-8, upper-case hexadecimal; letters, digits and - _ . ! ~ * ' ( ) kept).
 */
export function mediaFileUrl(path: string): string {
  return `file://${path.split('/').map(encodeURIComponent).join('/')}`;
}
