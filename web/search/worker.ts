// What the search worker does with each message: apply changes to its index,
// answer queries. Kept apart from the worker's entry so tests can run it in process.
import type { FromWorker, ToWorker } from './client';
import { SearchIndexStore } from './store';

export function indexHost(reply: (message: FromWorker) => void): (message: ToWorker) => void {
  const store = new SearchIndexStore();
  return (message) => {
    if (message.kind === 'changes') store.apply(message.changes);
    else if (message.kind === 'query') reply({ kind: 'hits', id: message.id, rels: store.search(message.query) });
  };
}
