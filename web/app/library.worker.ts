// Reads the library's heads listing off the page's main thread (see the platform's
// listing reader): the answer is taken apart here as it streams in, each
// note's fields are read from the head of its text and packed as its line
// arrives, and the bytes go over to the page without a copy.
import { fetchListing, ListingPacker } from '../platform/listing';
import { readHead } from './library';

const packer = new ListingPacker();
void fetchListing('list_heads', (record) => {
  readHead(record);
  packer.add(record);
}).then((answer) => {
  const { packed, transfer } = packer.finish(answer);
  postMessage(packed, { transfer });
});
