// Every feature that shows something registers it from a `mount.tsx` in its own folder;
// loading them all here is what puts them on the page, so a new screen or dialog needs
// no change outside its folder.
import.meta.glob('./*/mount.tsx', { eager: true });
