// Rendering notes: Markdown to HTML (with code, callouts, tasks, math, emoji and diagrams) and the preview pane.
export { featureFlags, flagKey, type FeatureFlags, type RenderContext } from './context';
export { escapeHtml } from './escape';
export { makeImageResolver } from './images';
export { getRenderer, renderMarkdown } from './renderer';
export { parseFenceInfo, renderCodeBlock } from './codeblock';
export { highlightCode } from './highlight';
export { CALLOUT_KINDS } from './callouts';
export { markTaskItems } from './tasks';
export { renderMath } from './math';
export { loadMermaid, renderDiagrams } from './diagrams';
export { loadHighlighter, loadTypesetter } from './libs';
export { toggleTask } from './toggle';
export { copyText } from './copy';
export { Preview, type PreviewProps } from './Preview';
