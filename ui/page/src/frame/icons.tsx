// Line drawings of the drawer's entries (24 × 24, hidden from assistive technology).
import type { ReactNode } from 'react';

export type MenuIconName = 'plus' | 'folder' | 'import' | 'sliders' | 'wave' | 'link' | 'shield' | 'help' | 'tour';

const PATHS: Record<MenuIconName, ReactNode> = {
  plus: <path d="M12 5v14M5 12h14" />,
  folder: <path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z" />,
  import: <path d="M12 4v11m0 0-4-4m4 4 4-4M5 19h14" />,
  sliders: <path d="M4 7h10m4 0h2M4 17h4m4 0h8M14 5v4M8 15v4" />,
  wave: <path d="M3 12h2m2-4v8m4-11v14m4-10v6m4-3h2" />,
  link: <path d="M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1" />,
  shield: <path d="M12 3 5 6v5c0 4.5 3 8.3 7 10 4-1.7 7-5.5 7-10V6z" />,
  help: (
    <>
      <circle cx="12" cy="12" r="9" />
      <path d="M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.6.3-1 .9-1 1.6V14M12 17.5v.01" />
    </>
  ),
  tour: <path d="M5 20V5m0 0h11l-2 3.5L16 12H5" />,
};

export function MenuIcon({ name }: { name: MenuIconName }) {
  return (
    <svg
      className="menu-item-icon"
      width="24"
      height="24"
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth="1.6"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      {PATHS[name]}
    </svg>
  );
}
