// The search worker: holds the index and answers queries off the page's thread.
// The whole texts it indexes it reads itself, from the host, in the background;
// the host also keeps its index between runs.
import { fetchListing, listedEntry } from '../platform/listing';
import { invoke, invokeWithText } from '../platform/ipc';
import type { ToWorker } from './client';
import { indexHost, type BodySource } from './worker';

const source: BodySource = {
  async listAll(each) {
    const answer = await fetchListing('list_all', {
      each(record) {
        const entry = listedEntry(record);
        each(record.rel, record.modified_ms, () => entry.content, record.raw);
      },
      keep: false,
    });
    if ('error' in answer) throw new Error(answer.error);
  },
  readNote: (rel) => invoke<{ content: string; modified_ms: number }>('read_note', { rel }).catch(() => null),
  saved: {
    read: () => invoke('read_search_index'),
    write: (text) => invokeWithText<null>('write_search_index', text).then(() => undefined),
  },
};

const handle = indexHost((message) => postMessage(message), source);
addEventListener('message', (event: MessageEvent<ToWorker>) => handle(event.data));
