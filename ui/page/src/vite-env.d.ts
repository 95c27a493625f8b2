/// <reference types="vite/client" />
/** The application version, from the native build (vite.config.ts). */
declare const __APP_VERSION__: string;
