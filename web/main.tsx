// Entry point. The stored keys kept by the host come first: the stores that the
// application's modules make when they load read them. The application is
// imported only afterwards, so no module of it (nor a chunk it shares with a
// lazily loaded part) can run before the keys are there.
import { loadStoredKeys } from './platform';

await loadStoredKeys();
await import('./start');
