// The preview pane: the note rendered, its diagrams drawn, and its clicks (copy, links, tasks) handled.
import { useEffect, useLayoutEffect, useMemo, useRef, useSyncExternalStore, type MouseEvent } from 'react';
import { openUrl } from '../platform';
import type { FeatureFlags } from './context';
import { copyText } from './copy';
import { renderDiagrams } from './diagrams';
import { makeImageResolver } from './images';
import { libraryVersion, onLibraryArrived } from './libs';
import { renderBlocks } from './blocks';
import { patchBlocks, type ShownBlock } from './patch';
import './preview.css';

export const DIAGRAM_DELAY_MS = 120;
export const COPIED_MS = 1400;

export interface PreviewProps {
  body: string;
  features: FeatureFlags;
  dark: boolean;
  root?: string;
  noteDir?: string;
  lineNumbers?: boolean;
  onToggleTask: (index: number) => void;
  /** Where web addresses go; the system's browser by default. */
  openWebUrl?: (url: string) => unknown;
}

const WEB_URL = /^https?:\/\//i;

export function Preview({ body, features, dark, root = '', noteDir = '', lineNumbers = false, onToggleTask, openWebUrl = openUrl }: PreviewProps) {
  const container = useRef<HTMLDivElement | null>(null);
  // A library arriving (highlighter, typesetter) makes earlier HTML stale.
  const libraries = useSyncExternalStore(onLibraryArrived, libraryVersion);
  // One resolver per folder: the renderer keeps its blocks only while the resolver stays the same.
  const resolveImage = useMemo(() => makeImageResolver(root, noteDir), [root, noteDir]);
  const blocks = useMemo(
    () => renderBlocks(body, features, true, { resolveImage, lineNumbers }),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `libraries` only invalidates
    [body, features, resolveImage, lineNumbers, libraries],
  );
  // What the container shows; a new container (another theme) starts empty.
  const shown = useRef<{ on: Element | null; blocks: ShownBlock[] }>({ on: null, blocks: [] });
  useLayoutEffect(() => {
    const element = container.current;
    if (!element) return;
    const before = shown.current.on === element ? shown.current.blocks : [];
    shown.current = { on: element, blocks: patchBlocks(element, before, blocks) };
  }, [blocks, dark]);

  useEffect(() => {
    if (!features.mermaid) return;
    const timer = setTimeout(() => {
      if (container.current) void renderDiagrams(container.current, dark).catch(() => {});
    }, DIAGRAM_DELAY_MS);
    return () => clearTimeout(timer);
  }, [blocks, dark, features.mermaid]);

  const onClick = (event: MouseEvent<HTMLDivElement>) => {
    const target = event.target as Element;
    const copy = target.closest?.('.code-copy');
    if (copy) {
      const text = copy.closest('.code-block')?.querySelector('code')?.textContent ?? '';
      void copyText(text).then(() => {
        copy.textContent = 'Copied';
        copy.classList.add('done');
        setTimeout(() => {
          copy.textContent = 'Copy';
          copy.classList.remove('done');
        }, COPIED_MS);
      });
      return;
    }
    const link = target.closest?.('a');
    if (link) {
      // The page itself never navigates: that would replace the application.
      const handled = event.nativeEvent.defaultPrevented;
      event.preventDefault();
      const href = link.getAttribute('href') ?? '';
      if (!handled && WEB_URL.test(href)) {
        Promise.resolve()
          .then(() => openWebUrl(href))
          .catch(() => {});
      }
      return;
    }
    if (target instanceof HTMLInputElement && target.hasAttribute('data-task')) {
      event.preventDefault();
      onToggleTask(Number(target.getAttribute('data-task')));
    }
  };

  return (
    <div
      key={dark ? 'dark' : 'light'}
      ref={container}
      className="preview"
      aria-label="Preview"
      onClick={onClick}
    />
  );
}
