// What the library worker does to the listing before handing it to the page.
import { listedFields, noteBody, packedFields, type NoteFields } from '../model/note';
import { bodyExcerpt } from '../model/text';
import type { ListedRecord } from '../platform/listing';

/** Reads a note's fields from the head of its text, and drops the head once read. */
export function readHead(record: ListedRecord): void {
  // Read already, in an earlier listing.
  if (record.bare) return;
  const fields = listedFields(record);
  if (fields) {
    record.fields = fields;
    delete record.head;
  }
}

/**
 * The worker's record of a head read here, for the host to keep beside it: the
 * note's card excerpt as the list makes it from that head (null when the head does
 * not settle it), then its fields (`PackedFields`).
 * The next listing hands it back in place of the head (see `allRecords`). Null
 * for a head whose fields could not be read from it.
 */
export function headPack(record: ListedRecord, text: string): string | null {
  const fields = record.fields as NoteFields | undefined;
  if (!fields) return null;
  const card = bodyExcerpt(noteBody(text), record.complete === false);
  return `[${JSON.stringify(card)},${asciiJson(packedFields(fields, record.restHasText !== false))}]`;
}

/**
 * JSON text in ASCII alone, every other character escaped: a later start decodes
 * the fields of every note at once on the page, and a browser decodes ASCII bytes
 * many times faster than Arabic ones.
 */
export function asciiJson(value: unknown): string {
  return JSON.stringify(value).replace(/[\u007f-\uffff]/g, (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
}
