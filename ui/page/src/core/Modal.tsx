// The page's modal dialog: a section of class "modal" on a backdrop of class
// "modal-backdrop", marked as a modal dialog and named by its heading.
import type { MouseEvent, ReactNode } from 'react';

type DataAttributes = Record<`data-${string}`, string>;

export interface ModalProps {
  /** Classes of the dialog beside "modal". */
  className: string;
  /** Classes of the backdrop beside "modal-backdrop", such as a layer above the common one. */
  backdropClassName?: string;
  /** The id of the element that names the dialog, usually its heading. */
  labelledBy?: string;
  /** The dialog's name where no element on it says it. */
  label?: string;
  /** Called by "×", and by the backdrop where `backdropCloses` says so. */
  onClose: () => void;
  /** The accessible name of the "×" button; without one the dialog has no "×". */
  closeLabel?: string;
  /** The "×" takes the focus when the dialog shows. */
  focusClose?: boolean;
  /**
   * What on the backdrop itself, outside the dialog, closes it: a click, or a mouse press
   * (a press that starts inside the dialog never closes it). Nothing does when absent.
   */
  backdropCloses?: 'click' | 'press';
  dialogData?: DataAttributes;
  backdropData?: DataAttributes;
  children: ReactNode;
}

export function Modal({
  className,
  backdropClassName,
  labelledBy,
  label,
  onClose,
  closeLabel,
  focusClose,
  backdropCloses,
  dialogData,
  backdropData,
  children,
}: ModalProps) {
  const onBackdrop = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) onClose();
  };
  return (
    <div
      className={backdropClassName ? `modal-backdrop ${backdropClassName}` : 'modal-backdrop'}
      onClick={backdropCloses === 'click' ? onBackdrop : undefined}
      onMouseDown={backdropCloses === 'press' ? onBackdrop : undefined}
      {...backdropData}
    >
      <section className={`modal ${className}`} role="dialog" aria-modal="true" aria-labelledby={labelledBy} aria-label={label} {...dialogData}>
        {closeLabel !== undefined ? (
          <button type="button" className="modal-close" aria-label={closeLabel} autoFocus={focusClose} onClick={onClose}>
            ×
          </button>
        ) : null}
        {children}
      </section>
    </div>
  );
}
