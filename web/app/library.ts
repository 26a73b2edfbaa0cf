// What the library worker does to the listing before handing it to the page.
import { listedFields, noteBody, packedFields, type NoteFields } from '../model/note';
import { bodyExcerpt } from '../model/text';
import { asciiJson } from '../platform/ipc';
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
  const fields = headFields(record);
  if (fields === null) return null;
  const card = bodyExcerpt(noteBody(text), record.complete === false);
  return `[${JSON.stringify(card)},${fields}]`;
}

/**
 * What a first listing hands the page as packs' records (see `ListingPacker`):
 * the fields of notes whose heads are only their openings. A head that is the
 * whole text stays a record, so the page holds that note whole at once: a note
 * just created, say, is edited without waiting for a read.
 */
export function openingFields(record: ListedRecord): string | null {
  return record.complete === false ? headFields(record) : null;
}

/** The JSON of a pack's fields (`PackedFields`) for a record read here; null for a head whose fields could not be read. */
export function headFields(record: ListedRecord): string | null {
  const fields = record.fields as NoteFields | undefined;
  return fields ? asciiJson(packedFields(fields, record.restHasText !== false)) : null;
}

