// Channels to the index: the search worker, or the same handler in process.
import type { FromWorker, SearchPort, ToWorker } from './client';
import { indexHost, type BodySource, type IndexHostOptions } from './worker';

/** The search worker; null where the page cannot start workers. */
export function workerPort(): SearchPort | null {
  if (typeof Worker === 'undefined') return null;
  const worker = new Worker(new URL('./search.worker.ts', import.meta.url), { type: 'module', name: 'search' });
  return {
    post: (message) => worker.postMessage(message),
    listen: (receive) => worker.addEventListener('message', (event: MessageEvent<FromWorker>) => receive(event.data)),
    close: () => worker.terminate(),
  };
}

/** The worker's handler run on this thread; answers arrive in a later microtask, as a worker's would arrive later. */
export function inProcessPort(source?: BodySource, options?: IndexHostOptions): SearchPort {
  let receive: (message: FromWorker) => void = () => {};
  const handle = indexHost((message) => queueMicrotask(() => receive(message)), source, options);
  return {
    post: (message: ToWorker) => handle(structuredClone(message)),
    listen: (listener) => (receive = listener),
    close: () => {},
  };
}
