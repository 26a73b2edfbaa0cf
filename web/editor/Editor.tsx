// The Markdown editor: one editor view for the open document, its handle of
// formatting operations, and the settings that reconfigure it in place.
import { openSearchPanel } from '@codemirror/search';
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { forwardRef, useEffect, useImperativeHandle, useRef } from 'react';
import { editorExtensions, fromOutside, lineNumberExtension, lineNumberSlot, wrapExtension, wrapSlot, type LiveInputs, type Snippet } from './extensions';
import { insertBlockSpec, linePrefixSpec, wrapSpec } from './format';
import type { ImageHandler } from './images';
import { joinRegistry, leaveRegistry } from './languages';
import './editor.css';
import './slash.css';
import './tables.css';

export interface EditorProps {
  /** The open document's identity: a new key is a new document (and a new view). */
  docKey: string;
  value: string;
  onChange(text: string): void;
  snippets?: readonly Snippet[];
  lineNumbers?: boolean;
  wrap?: boolean;
  slash?: boolean;
  onImage?: ImageHandler;
  /** Each time a view is in the page (a task or three after mounting, on a page's first). */
  onPlaced?(): void;
}

/** The operations the editor offers its owner; without a view, each does nothing but a focus or a search, done once it is made. */
export interface EditorHandle {
  focus(): void;
  find(): void;
  wrap(before: string, after?: string, placeholder?: string): void;
  linePrefix(prefix: string): void;
  insertBlock(text: string, offset: number): void;
  /** Whether text is selected (for the text menu's Cut and Copy). */
  hasSelection(): boolean;
  /** The text menu's commands, on the editor's own selection and history. */
  edit(command: 'cut' | 'copy' | 'paste' | 'selectAll'): void;
}

const NO_SNIPPETS: readonly Snippet[] = [];
const ECHOES = 8;
// Whether the page has made a view already (see the view's making below).
let warm = false;

/**
 * Runs `run` soon in a task of its own; the function returned cancels it. Through a
 * message channel: the timers of a hidden page may be held back for a second or more.
 */
function inNextTask(run: () => void): () => void {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    channel.port1.close();
    run();
  };
  channel.port2.postMessage(null);
  return () => channel.port1.close();
}

function openFind(v: EditorView) {
  v.focus();
  openSearchPanel(v);
}

export const Editor = forwardRef<EditorHandle, EditorProps>(function Editor(props, ref) {
  const { docKey, value, lineNumbers = true, wrap = true } = props;
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  // Read at the moment of use: the latest callbacks without rebuilding the view.
  const latest = useRef(props);
  latest.current = props;
  // The texts the editor itself reported lately: an echo of any of them (even a
  // late one, after newer typing) changes nothing.
  const reported = useRef<string[]>([]);
  // The line numbers and wrapping the view has: a view is made with the current ones.
  const shown = useRef({ lineNumbers, wrap });

  // A focus or search asked for before the view exists is done once it does.
  const pending = useRef<'focus' | 'find' | null>(null);

  useEffect(() => {
    const live: LiveInputs = {
      onChange: (text) => {
        const recent = reported.current;
        recent.push(text);
        if (recent.length > ECHOES) recent.shift();
        latest.current.onChange(text);
      },
      snippets: () => latest.current.snippets ?? NO_SNIPPETS,
      slash: () => latest.current.slash ?? true,
      onImage: () => latest.current.onImage,
    };
    const { value: text, lineNumbers: numbers = true, wrap: wrapping = true } = latest.current;
    const start = () => EditorState.create({ doc: text, extensions: editorExtensions(live, { lineNumbers: numbers, wrap: wrapping }) });
    let created: EditorView | null = null;
    // Places the view (made out of the page or in it) and hands it what changed meanwhile.
    const place = (made: EditorView) => {
      created = made;
      if (made.dom.parentNode !== host.current) host.current!.appendChild(made.dom);
      warm = true;
      reported.current = [text];
      shown.current = { lineNumbers: numbers, wrap: wrapping };
      view.current = made;
      joinRegistry(made);
      showSettings(made);
      showValue(made);
      const asked = pending.current;
      pending.current = null;
      if (asked === 'focus') made.focus();
      else if (asked === 'find') openFind(made);
      latest.current.onPlaced?.();
    };
    // On a page's first view the state (with its first parse) and the view each run code
    // for the first time and take tens of milliseconds: each is made in a task of its own
    // after the render that placed the editor. The view is made out of the page, so that
    // nothing in its making forces the page's layout (made in the page it ran to 55-80 ms
    // at 50,000 notes), and placed a task later.
    // Later views are made at once, so switching notes never shows an empty pane.
    let cancel: (() => void) | null = null;
    if (warm) place(new EditorView({ parent: host.current!, state: start() }));
    else
      cancel = inNextTask(() => {
        const state = start();
        cancel = inNextTask(() => {
          // Held from now, so an unmount before it is placed still destroys it.
          const outside = (created = new EditorView({ state }));
          cancel = inNextTask(() => place(outside));
        });
      });
    return () => {
      cancel?.();
      if (!created) return;
      leaveRegistry(created);
      created.destroy();
      if (view.current === created) view.current = null;
    };
  }, [docKey]);

  // Reconfiguring rebuilds the whole state (tens of milliseconds on a long note): only on a change.
  function showSettings(v: EditorView) {
    const { lineNumbers: numbers = true, wrap: wrapping = true } = latest.current;
    if (shown.current.lineNumbers === numbers && shown.current.wrap === wrapping) return;
    shown.current = { lineNumbers: numbers, wrap: wrapping };
    v.dispatch({
      effects: [lineNumberSlot.reconfigure(lineNumberExtension(numbers)), wrapSlot.reconfigure(wrapExtension(wrapping))],
    });
  }

  function showValue(v: EditorView) {
    const { value } = latest.current;
    if (reported.current.includes(value)) return;
    if (v.state.doc.toString() === value) return;
    // A restored version, a ticked task, a reload: the text is replaced, not reported back.
    reported.current = [value];
    const head = Math.min(v.state.selection.main.head, value.length);
    v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: value }, selection: { anchor: head }, userEvent: fromOutside });
  }

  useEffect(() => {
    if (view.current) showSettings(view.current);
  }, [lineNumbers, wrap]);

  useEffect(() => {
    if (view.current) showValue(view.current);
  }, [value]);

  useImperativeHandle(
    ref,
    () => ({
      focus: () => {
        if (view.current) view.current.focus();
        else pending.current = 'focus';
      },
      find: () => {
        if (view.current) openFind(view.current);
        else pending.current = 'find';
      },
      wrap: (before, after = before, placeholder = 'text') => apply((s) => wrapSpec(s, before, after, placeholder)),
      linePrefix: (prefix) => apply((s) => linePrefixSpec(s, prefix)),
      insertBlock: (text, offset) => apply((s) => insertBlockSpec(s, text, offset)),
      hasSelection: () => !(view.current?.state.selection.main.empty ?? true),
      edit: (command) => {
        const v = view.current;
        if (!v) return;
        v.focus();
        if (command === 'selectAll') {
          v.dispatch({ selection: { anchor: 0, head: v.state.doc.length } });
          return;
        }
        // The editor hears these as the user's own cut, copy and paste.
        if (document.execCommand(command) || command !== 'paste') return;
        navigator.clipboard
          ?.readText()
          .then((text) => {
            v.focus();
            v.dispatch(v.state.replaceSelection(text), { userEvent: 'input.paste', scrollIntoView: true });
          })
          .catch(() => {});
      },
    }),
    [],
  );

  function apply(spec: (state: EditorState) => Parameters<EditorView['dispatch']>[0]) {
    const v = view.current;
    if (!v) return;
    v.dispatch(spec(v.state));
    v.focus();
  }

  return <div className="editor-host" ref={host} />;
});
