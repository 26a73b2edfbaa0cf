// What the library worker does to a listing before handing it to the page.
import { listedFields } from '../model/note';
import type { ListingAnswer } from '../platform/listing';

/**
 * Reads every note's fields from the head of its text (dropping the head once
 * read); answers the buffers that can go over to the page without a copy.
 */
export function readHeads(answer: ListingAnswer): ArrayBuffer[] {
  const buffers = new Set<ArrayBuffer>();
  if ('records' in answer) {
    for (const record of answer.records) {
      const fields = listedFields(record);
      if (fields) {
        record.fields = fields;
        delete record.head;
      }
      if (record.raw) buffers.add(record.raw.buffer as ArrayBuffer);
    }
  }
  return [...buffers];
}
