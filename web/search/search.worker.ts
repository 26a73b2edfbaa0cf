// The search worker: holds the index and answers queries off the page's thread.
import type { ToWorker } from './client';
import { indexHost } from './worker';

const handle = indexHost((message) => postMessage(message));
addEventListener('message', (event: MessageEvent<ToWorker>) => handle(event.data));
