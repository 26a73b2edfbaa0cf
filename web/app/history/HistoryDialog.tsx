// The history dialog: the open note's kept versions, how the chosen one differs
// from the note now (or its full text), and restoring it.
import { useEffect, useMemo } from 'react';
import { relativeTimeFromMs, type Note } from '../../model';
import { useApp } from '../context';
import { Icon } from '../icons';
import { openNoteOf } from '../workspace/header';
import { compareVersion, gapText, versionDate, type Comparison } from './compare';
import type { DiffEntry } from './diff';
import type { HistoryView } from './slice';
import './history.css';

const MINUS = '\u2212';
const EMPTY_TEXT = 'No saved versions yet. A version is kept every few minutes while you write.';
const FOOT_TEXT = `"+" lines are in the note now, "${MINUS}" lines were in this version. Restore keeps a copy of the current text first.`;

/** Shown while the controller has it open and a note is open. */
export function HistoryDialog() {
  const open = useApp((s) => s.historyOpen);
  const note = useApp(openNoteOf);
  if (!open || note === null) return null;
  return <Dialog note={note} />;
}

function Dialog({ note }: { note: Note }) {
  const view = useApp((s) => s.history);
  const loadHistory = useApp((s) => s.loadHistory);
  const close = useApp((s) => s.closeHistory);

  useEffect(() => {
    void loadHistory(note.rel);
  }, [note.rel, loadHistory]);

  useEffect(() => {
    // Escape closes the dialog and goes no further (not to the editor, not to other shortcuts).
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopImmediatePropagation();
      close();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [close]);

  const shown = view !== null && view.rel === note.rel ? view : null;
  const text = shown?.text ?? '';
  const chosen = shown?.chosen ?? null;
  const comparison = useMemo(() => compareVersion(note, text, chosen), [note, text, chosen]);

  return (
    <div className="overlay" onMouseDown={(event) => event.target === event.currentTarget && close()}>
      <div className="settings history" role="dialog" aria-modal="true" aria-label="Note history">
        <VersionList view={shown} />
        <div className="set-body">
          <Heading chosen={chosen} comparison={comparison} pane={shown?.pane ?? 'diff'} />
          <div className="set-scroll hist-body">
            {comparison.version && comparison.version.title !== note.title && (
              <p className="hist-title">
                Title then: <b>{comparison.version.title}</b>
              </p>
            )}
            {comparison.version && (shown?.pane === 'full' ? <pre className="hist-full mono">{comparison.version.body}</pre> : <Changes comparison={comparison} />)}
            <p className="hist-note">{FOOT_TEXT}</p>
          </div>
        </div>
      </div>
    </div>
  );
}

function VersionList({ view }: { view: HistoryView | null }) {
  const choose = useApp((s) => s.chooseVersion);
  const versions = view?.versions ?? null;
  return (
    <nav className="set-nav hist-list" aria-label="Versions">
      <div className="hist-head">
        <Icon name="clock" size={16} />
        <span>History</span>
      </div>
      {versions === null ? (
        <p className="hist-empty">Loading…</p>
      ) : versions.length === 0 ? (
        <p className="hist-empty">{EMPTY_TEXT}</p>
      ) : (
        versions.map((id) => (
          <button key={id} type="button" className={id === view?.chosen ? 'nav-item hist-item on' : 'nav-item hist-item'} aria-pressed={id === view?.chosen} onClick={() => void choose(id)}>
            <span className="hist-when">{versionDate(id)}</span>
            <span className="count">{relativeTimeFromMs(id)}</span>
          </button>
        ))
      )}
    </nav>
  );
}

function Heading({ chosen, comparison, pane }: { chosen: number | null; comparison: Comparison; pane: 'diff' | 'full' }) {
  const setPane = useApp((s) => s.setHistoryPane);
  const restore = useApp((s) => s.restoreVersion);
  const close = useApp((s) => s.closeHistory);
  const { version } = comparison;
  return (
    <div className="set-head hist-head-row">
      <h2>{chosen === null ? 'History' : versionDate(chosen)}</h2>
      {version && (
        <>
          <span className="hist-stats mono">
            <span className="add">+{comparison.added}</span> <span className="del">{MINUS}{comparison.removed}</span>
          </span>
          <div className="pill-group" role="group" aria-label="Show">
            <button type="button" className={pane === 'diff' ? 'on' : undefined} aria-pressed={pane === 'diff'} onClick={() => setPane('diff')}>
              Changes
            </button>
            <button type="button" className={pane === 'full' ? 'on' : undefined} aria-pressed={pane === 'full'} onClick={() => setPane('full')}>
              Full text
            </button>
          </div>
          <button type="button" className="btn primary" disabled={comparison.unchanged} onClick={() => void restore(version)}>
            Restore
          </button>
        </>
      )}
      <button type="button" className="small-btn hist-close" aria-label="Close history" title="Close (Esc)" onClick={close}>
        <Icon name="close" size={16} />
      </button>
    </div>
  );
}

function Changes({ comparison }: { comparison: Comparison }) {
  if (comparison.unchanged) return <p className="hist-same">This version is the same as the note now.</p>;
  return (
    <div className="diff mono">
      {comparison.diff.map((entry, i) => (
        <DiffRow key={i} entry={entry} />
      ))}
    </div>
  );
}

const ROW_CLASS = { '+': 'd-line d-add', '-': 'd-line d-del', '=': 'd-line d-eq' } as const;
const SIGN = { '+': '+', '-': MINUS, '=': ' ' } as const;

function DiffRow({ entry }: { entry: DiffEntry }) {
  if (entry.kind === 'gap') return <div className="d-gap">{gapText(entry.count)}</div>;
  return (
    <div className={ROW_CLASS[entry.kind]}>
      <span className="d-sign">{SIGN[entry.kind]}</span>
      <span className="d-text">{entry.text === '' ? ' ' : entry.text}</span>
    </div>
  );
}
