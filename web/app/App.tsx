// Start page until the workspace exists: shows where the library lives and what it holds.
import { useEffect, useState } from 'react';
import { invoke } from '../platform';
import './app.css';

type NoteEntry = { rel: string; content: string; modified_ms: number };
type Library = { root: string; notes: number; folders: string[] };

function countNotes(n: number): string {
  return `${n} ${n === 1 ? 'note' : 'notes'}`;
}

export function App() {
  const [library, setLibrary] = useState<Library | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    (async () => {
      try {
        const [root, [notes, folders]] = await Promise.all([
          invoke<string>('root_path'),
          invoke<[NoteEntry[], string[]]>('list_all'),
        ]);
        if (live) setLibrary({ root, notes: notes.length, folders });
      } catch (reason) {
        if (live) setError(typeof reason === 'string' ? reason : String(reason));
      }
    })();
    return () => {
      live = false;
    };
  }, []);

  return (
    <main className="start">
      <h1 className="start-name">TAVLO</h1>
      {error !== null ? (
        <p className="start-error" role="alert">
          {error}
        </p>
      ) : library === null ? (
        <p className="start-muted">Loading…</p>
      ) : (
        <>
          <p className="start-root mono" title="Notes folder">
            {library.root}
          </p>
          <p className="start-count">{countNotes(library.notes)}</p>
          <ul className="start-folders" aria-label="Notebooks">
            {library.folders.map((folder) => (
              <li key={folder} className="mono">
                {folder}
              </li>
            ))}
          </ul>
        </>
      )}
    </main>
  );
}
