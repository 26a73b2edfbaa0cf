// Whether a document position lies in Markdown code, so that prose helpers (the slash menu)
// stay out of code and code helpers (completion inside fences) stay out of prose.
import { syntaxTree } from '@codemirror/language';
import type { EditorState } from '@codemirror/state';

/**
 * 'block' inside a fenced or indented code block, 'inline' inside inline code, null elsewhere.
 * Looks at the node just before `pos` (the text the caret follows) and its ancestors, in the
 * syntax tree parsed so far.
 */
export function codeContext(state: EditorState, pos: number): 'block' | 'inline' | null {
  for (let node = syntaxTree(state).resolveInner(pos, -1); ; ) {
    switch (node.name) {
      case 'FencedCode':
      case 'CodeBlock':
        return 'block';
      case 'InlineCode':
        return 'inline';
    }
    const up = node.parent;
    if (!up) return null;
    node = up;
  }
}
