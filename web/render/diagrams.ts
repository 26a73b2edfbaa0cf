// Diagrams: mermaid fences render as placeholders carrying their source; `renderDiagrams` draws
// them later, loading the diagram library the first time a placeholder needs it.
import { escapeHtml } from './escape';

type Mermaid = typeof import('mermaid').default;

/** The placeholder of one diagram fence: the source, shown as text until drawn. */
export function diagramPlaceholder(content: string): string {
  const src = escapeHtml(content);
  return `<div class="mermaid-block" data-src="${src}"><pre class="mermaid-src">${src}</pre></div>\n`;
}

// Shared by every container: the one load (kept even when it failed), the last theme, the id counter.
let load: Promise<Mermaid> | null = null;
let theme = '';
let counter = 0;

/** The diagram library, initialised for the theme of `dark` ("dark" or "neutral"). */
export async function loadMermaid(dark: boolean): Promise<Mermaid> {
  load ??= import('mermaid').then((m) => m.default);
  const mermaid = await load;
  const wanted = dark ? 'dark' : 'neutral';
  if (wanted !== theme) {
    mermaid.initialize({
      startOnLoad: false,
      theme: wanted,
      securityLevel: 'strict',
      fontFamily: 'Manrope Variable, Segoe UI, sans-serif',
    });
    theme = wanted;
  }
  return mermaid;
}

/** Whether the diagram library has been asked for in this page's lifetime. */
export const diagramLibraryRequested = (): boolean => load !== null;

function firstLine(error: unknown): string {
  const message = error instanceof Error || (typeof error === 'object' && error !== null && 'message' in error)
    ? String((error as { message: unknown }).message ?? '')
    : '';
  return (message || String(error)).split('\n')[0];
}

/** Draws every undrawn placeholder in `container`, one after another; each failure stays in its own box. */
export async function renderDiagrams(container: Element, dark: boolean): Promise<void> {
  const blocks = [...container.querySelectorAll<HTMLElement>('.mermaid-block:not([data-done])')];
  if (blocks.length === 0) return;
  const mermaid = await loadMermaid(dark);
  for (const block of blocks) {
    const src = block.getAttribute('data-src') ?? '';
    counter += 1;
    const id = `mmd-${counter}`;
    try {
      const { svg } = await mermaid.render(id, src);
      block.innerHTML = svg;
    } catch (error) {
      block.innerHTML = `<pre class="mermaid-error">${escapeHtml('Diagram error: ' + firstLine(error))}</pre>`;
    }
    block.setAttribute('data-done', '1');
    block.ownerDocument.getElementById('d' + id)?.remove();
  }
}
