// What the library worker does to the listing before handing it to the page.
import { listedFields } from '../model/note';
import type { ListedRecord } from '../platform/listing';

/** Reads a note's fields from the head of its text, and drops the head once read. */
export function readHead(record: ListedRecord): void {
  // Read already, in an earlier listing.
  if (record.packed !== undefined) return;
  const fields = listedFields(record);
  if (fields) {
    record.fields = fields;
    delete record.head;
  }
}
