// Where a menu opens for the button that opened it: just below the button, its left edge
// a fixed reach left of the button's right edge, and kept inside the window.

export interface MenuReach {
  /** From the button's right edge to the menu's left edge. */
  fromButtonRight: number;
  /** The least room left between the menu's left edge and the window's right edge. */
  fromWindowRight: number;
  /** The least room left between the menu's top and the window's bottom. */
  fromWindowBottom: number;
}

export function placeMenu(
  button: { right: number; bottom: number },
  window: { width: number; height: number },
  reach: MenuReach,
): { left: number; top: number } {
  return {
    left: Math.min(button.right - reach.fromButtonRight, window.width - reach.fromWindowRight),
    top: Math.min(button.bottom + 8, window.height - reach.fromWindowBottom),
  };
}
