// The listing worker's work (see library.worker.ts, which sends the request first):
// the answer is taken apart here as it streams in, each note's fields are read
// from the head of its text and packed as its line arrives, and the bytes go
// over to the page without a copy.
//
// The host keeps what this worker made of each head (see the packer) and hands it
// back with an unchanged head next time, for this same build of the page only.
import { fetchListing, LISTING_DONE, ListingPacker, recordCuts } from '../platform/listing';
import { invokeWithText } from '../platform/ipc';
import { listenForSettled } from '../platform/settled';
import { headPack, openingFields, readHead } from './library';

// The records are made once the page has drawn from the listing, and once its search index
// answers (on a first start that is still filling it), but no later than ten seconds after the
// listing: a start after one that ended before then would find no records and be a slow one.
const PACKS_AFTER_MS = 2000;
const PACKS_AT_LATEST_MS = 10_000;

/** Reads the answer to the heads listing `sent`, posts it to the page, then hands the host the records made. */
export function readLibrary(sent: Promise<Response>): void {
  // A first listing's long notes reach the page as packs' records, as a later one's do.
  const packer = new ListingPacker(openingFields);
  const settled = listenForSettled();
  void fetchListing('list_heads', {
    each(record) {
      readHead(record);
      packer.add(record);
    },
    args: { packs: __TAVLO_BUILD__ },
    sent,
  }).then((answer) => {
    const { packed, transfer } = packer.finish(answer);
    // The page makes the packs' notes a step a task.
    const records = 'error' in packed ? undefined : packed.packRecords;
    if (records) {
      records.cuts = recordCuts(records.fields);
      transfer.push(records.cuts.buffer as ArrayBuffer);
    }
    postMessage(packed, { transfer });
    // Only a whole listing's records: a failed one made none worth keeping. The page ends this worker on `done`.
    if ('error' in answer) {
      postMessage(LISTING_DONE);
      return;
    }
    const ready = Promise.all([new Promise((resolve) => setTimeout(resolve, PACKS_AFTER_MS)), settled.wait(PACKS_AT_LATEST_MS)]);
    void ready.then(() => {
      const fresh = packer.freshPacks(headPack);
      if (fresh.length === 0) {
        postMessage(LISTING_DONE);
        return;
      }
      void invokeWithText('write_heads_packs', `${__TAVLO_BUILD__}\n${fresh.join('\n')}\n`)
        .catch(() => {})
        .finally(() => postMessage(LISTING_DONE));
    });
  });
}
