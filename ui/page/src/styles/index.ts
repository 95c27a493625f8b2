// The page's look: its stylesheet (app.css, imported by the page's script after the
// features' own) and the web fonts.
export { linkWebFonts, WEB_FONTS_ADDRESS } from './fonts';
