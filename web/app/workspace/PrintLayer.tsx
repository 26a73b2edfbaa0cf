// The print layer: the note being printed, at the end of the page, shown only on paper.
import { useEffect } from 'react';
import { createPortal } from 'react-dom';
import { useApp, useController } from '../context';
import { schedulePrint, type PrintTimers } from './print';
import './print.css';

const timers: PrintTimers = {
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export function PrintLayer() {
  const controller = useController();
  const content = useApp((s) => s.printContent);

  useEffect(() => {
    if (content === null) return;
    return schedulePrint(window, timers, () => controller.getState().clearPrint());
  }, [content, controller]);

  if (content === null) return null;
  // The HTML is the renderer's own output (note text escaped), as the preview shows it.
  return createPortal(<div className="print-root preview" dangerouslySetInnerHTML={{ __html: content.html }} />, document.body);
}
