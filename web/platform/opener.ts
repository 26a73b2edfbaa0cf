// Handing links to the desktop's default handler instead of navigating the
// page (which, in the window, would replace the application).
import { callShell, isWindowMode } from './shell';

const HANDED_OVER = new Set(['http:', 'https:', 'mailto:', 'tel:']);

/** Opens a URL outside the application: the system's handler in the window, a new tab in a browser. */
export async function openUrl(url: string): Promise<void> {
  if (isWindowMode()) {
    await callShell('openUrl', { url });
    return;
  }
  window.open(url, '_blank', 'noopener');
}

type LinkClick = Pick<MouseEvent, 'button' | 'altKey' | 'metaKey' | 'ctrlKey' | 'shiftKey'>;

/**
 * The URL a click should hand to the system, or null to leave the click alone:
 * main button, neither Alt nor Meta, an http(s)/mailto/tel link, and either a
 * `_blank` target or Ctrl/Shift held.
 */
export function interceptedUrl(click: LinkClick, link: HTMLAnchorElement | HTMLAreaElement): string | null {
  if (click.button !== 0 || click.altKey || click.metaKey) return null;
  if (!link.hasAttribute('href')) return null;
  let url: URL;
  try {
    url = new URL(link.href, link.ownerDocument.baseURI);
  } catch {
    return null;
  }
  if (!HANDED_OVER.has(url.protocol)) return null;
  if (link.target.toLowerCase() !== '_blank' && !click.ctrlKey && !click.shiftKey) return null;
  return url.href;
}

function linkOf(target: EventTarget | null): HTMLAnchorElement | HTMLAreaElement | null {
  // Text nodes can be click targets too; start from their element.
  const node = target as Node | null;
  const element = node && node.nodeType === 1 ? (node as Element) : (node?.parentElement ?? null);
  return element?.closest<HTMLAnchorElement | HTMLAreaElement>('a[href], area[href]') ?? null;
}

/**
 * Intercepts link clicks in `doc` (capturing, so it runs before the page's
 * own handlers). Returns the function that removes the listener.
 */
export function installLinkInterceptor(doc: Document, open: (url: string) => unknown = openUrl): () => void {
  const onClick = (event: MouseEvent) => {
    const link = linkOf(event.target);
    if (!link) return;
    const url = interceptedUrl(event, link);
    if (url === null) return;
    event.preventDefault();
    // Failures to open are not the page's to handle.
    Promise.resolve()
      .then(() => open(url))
      .catch(() => {});
  };
  doc.addEventListener('click', onClick, true);
  return () => doc.removeEventListener('click', onClick, true);
}
