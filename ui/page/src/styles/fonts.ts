// The two web fonts come from the public font service through a stylesheet link of their
// own, added after the page's own stylesheet. Nothing waits for it: without a network the
// link simply fails and the system fonts of the font lists stand in.
export const WEB_FONTS_ADDRESS =
  'https://fonts.googleapis.com/css2?family=DM+Sans:wght@400;500;600;700&family=Outfit:wght@500;600;700;800&display=swap';

export function linkWebFonts(documentRef: Document = document): void {
  if (documentRef.querySelector('link[data-web-fonts]')) return;
  const link = documentRef.createElement('link');
  link.rel = 'stylesheet';
  link.href = WEB_FONTS_ADDRESS;
  link.dataset.webFonts = '';
  documentRef.head.append(link);
}
