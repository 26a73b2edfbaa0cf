// Callouts: a block quote opening with [!NOTE], [!TIP], [!IMPORTANT], [!WARNING] or [!CAUTION]
// becomes a titled, coloured box.
import type { MarkdownIt } from 'markdown-it';
import type { Token } from 'markdown-it';

interface CalloutKind {
  title: string;
  icon: string;
}

export const CALLOUT_KINDS: Readonly<Record<string, CalloutKind>> = {
  note: { title: 'Note', icon: '<circle cx="12" cy="12" r="9"/><path d="M12 11v5M12 8h.01"/>' },
  tip: {
    title: 'Tip',
    icon: '<path d="M9 18h6M10 21h4M12 3a6 6 0 0 0-3.5 10.9c.6.5 1 1.2 1 2.1h5c0-.9.4-1.6 1-2.1A6 6 0 0 0 12 3z"/>',
  },
  important: { title: 'Important', icon: '<path d="M4 5h16v11H9l-5 4z"/><path d="M12 8v4M12 14.5h.01"/>' },
  warning: { title: 'Warning', icon: '<path d="M12 3l9.5 17h-19z"/><path d="M12 10v4M12 17h.01"/>' },
  caution: {
    title: 'Caution',
    icon: '<path d="M8.5 3h7L21 8.5v7L15.5 21h-7L3 15.5v-7z"/><path d="M12 8v5M12 16h.01"/>',
  },
};

function kindOf(token: Token): CalloutKind | undefined {
  const key = token.meta?.callout;
  return typeof key === 'string' && Object.hasOwn(CALLOUT_KINDS, key) ? CALLOUT_KINDS[key] : undefined;
}

const MARKER = /^\[!(note|tip|important|warning|caution)\][ \t]*/i;

function markCallouts(tokens: Token[]): void {
  for (let i = 0; i < tokens.length; i++) {
    if (tokens[i].type !== 'blockquote_open') continue;
    const para = tokens[i + 1];
    const inline = tokens[i + 2];
    if (para?.type !== 'paragraph_open' || inline?.type !== 'inline') continue;
    const found = MARKER.exec(inline.content);
    if (!found) continue;
    const key = found[1].toLowerCase();
    tokens[i].meta = { ...tokens[i].meta, callout: key };
    for (let j = i + 1, depth = 1; j < tokens.length; j++) {
      if (tokens[j].type === 'blockquote_open') depth++;
      else if (tokens[j].type === 'blockquote_close' && --depth === 0) {
        tokens[j].meta = { ...tokens[j].meta, callout: key };
        break;
      }
    }
    inline.content = inline.content.slice(found[0].length);
    const children = inline.children ?? [];
    const first = children[0];
    if (first?.type === 'text') {
      first.content = first.content.replace(MARKER, '');
      if (first.content === '') children.splice(0, children[1]?.type === 'softbreak' ? 2 : 1);
    }
    if (inline.content.trim() === '') {
      para.hidden = true;
      const close = tokens.slice(i + 3).find((t) => t.type === 'paragraph_close' && t.level === para.level);
      if (close) close.hidden = true;
    }
  }
}

/** Installs the callout core rule and the block-quote render rules. */
export function calloutsPlugin(md: MarkdownIt): void {
  md.core.ruler.after('inline', 'callouts', (state) => markCallouts(state.tokens));
  const open = md.renderer.rules.blockquote_open;
  const close = md.renderer.rules.blockquote_close;
  md.renderer.rules.blockquote_open = (tokens, idx, options, env, self) => {
    const kind = kindOf(tokens[idx]);
    if (!kind) return open ? open(tokens, idx, options, env, self) : self.renderToken(tokens, idx, options);
    const key = tokens[idx].meta!.callout as string;
    return (
      `<div class="callout callout-${key}"><div class="callout-title">` +
      '<svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" stroke-width="2" ' +
      `stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${kind.icon}</svg>${kind.title}</div>\n`
    );
  };
  md.renderer.rules.blockquote_close = (tokens, idx, options, env, self) => {
    if (!kindOf(tokens[idx])) {
      return close ? close(tokens, idx, options, env, self) : self.renderToken(tokens, idx, options);
    }
    return '</div>\n';
  };
}
