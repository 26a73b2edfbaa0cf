// Reads the library listing off the page's main thread (see the platform's
// listing reader): the answer is taken apart here as it streams in, each
// note's fields are read from the head of its text as its line arrives, and
// the bytes go over to the page without a copy.
import { fetchListing, packListing } from '../platform/listing';
import { readHead } from './library';

void fetchListing(readHead).then((answer) => {
  const { packed, transfer } = packListing(answer);
  postMessage(packed, { transfer });
});
