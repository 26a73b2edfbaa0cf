// Reads the library listing off the page's main thread (see the platform's
// listing reader): the answer is taken apart here as it streams in, each
// note's fields are read from the head of its text, and the bytes go over to
// the page without a copy.
import { fetchListing } from '../platform/listing';
import { readHeads } from './library';

void fetchListing().then((answer) => postMessage(answer, { transfer: readHeads(answer) }));
