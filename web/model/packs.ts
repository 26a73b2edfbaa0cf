// The listing worker's records of many notes (`PackedFields`) as a few columns.
// A later start hands the page tens of thousands of them at once: read from a
// JSON array of arrays, each note costs a parsed array, a tags array and fresh
// strings for every status and tag. As columns, the strings come from one
// split text, statuses and tags from small tables, and the rest from typed
// arrays that move to the page without a copy.
import type { PackedFields } from './note';
import type { Status } from './status';

/** Ends each of a note's strings in `PackColumns.text`; no rel or field holds it. */
const END = '\u0000';
/** A note's strings in `text`: rel, title, created, updated. */
const STRINGS = 4;

export interface PackColumns {
  count: number;
  /**
   * Each note's rel, title, created and updated, each followed by `END`: in
   * `text` where all four are ASCII, else in `wide`. A text of ASCII alone
   * crosses to the page several times faster than one with any other character.
   */
  text: string;
  wide: string;
  modified: Float64Array;
  /** Bit 1: the body has text; bit 2: pinned; bit 4: the strings are in `wide`. */
  flags: Uint8Array;
  /** Indexes into `statuses`. */
  status: Uint8Array;
  statuses: string[];
  /** Note i's tags are `tagNames[tags[k]]` for k from `tagStarts[i]` to `tagStarts[i + 1]`. */
  tagStarts: Int32Array;
  tags: Int32Array;
  tagNames: string[];
  /** The kept lines of the notes that have any, by index. */
  kept: [number, readonly string[]][];
}

const HAS_TEXT = 1;
const PINNED = 2;
const WIDE = 4;
const NOT_ASCII = /[^\u0000-\u007f]/;

/** Makes one bare note's record from its fields: rel, file time, then `BareFields` in order. */
export type BareMaker<T> = (
  rel: string,
  modifiedMs: number,
  title: string,
  status: Status,
  tags: string[],
  pinned: boolean,
  created: string,
  updated: string,
  hasText: boolean,
  keptLines: readonly string[] | undefined,
  index: number,
) => T;

const isText = (value: unknown): value is string => typeof value === 'string';
const isFlag = (value: unknown): value is 0 | 1 => value === 0 || value === 1;

/** The record at `i` of a parsed list, checked; throws when it is not one. */
function packedAt(list: unknown[], i: number): PackedFields {
  const f = list[i] as PackedFields;
  if (
    !Array.isArray(f) ||
    !isText(f[0]) ||
    typeof f[1] !== 'number' ||
    !isFlag(f[2]) ||
    !isText(f[3]) ||
    !isText(f[4]) ||
    !Array.isArray(f[5]) ||
    !f[5].every(isText) ||
    !isFlag(f[6]) ||
    !isText(f[7]) ||
    !isText(f[8]) ||
    (f[9] !== undefined && !(Array.isArray(f[9]) && f[9].every(isText)))
  ) {
    throw new Error('a pack is not a record');
  }
  return f;
}

/** The notes of a parsed list of records, made by `make`; throws at the first that is not a record. */
export function fromPacked<T>(list: unknown, make: BareMaker<T>): T[] {
  if (!Array.isArray(list)) throw new Error('the packs are not a list');
  const out = new Array<T>(list.length);
  for (let i = 0; i < list.length; i++) {
    const f = packedAt(list, i);
    out[i] = make(f[0], f[1], f[3], f[4], f[5], f[6] === 1, f[7], f[8], f[2] === 1, f[9], i);
  }
  return out;
}

/**
 * The columns of a parsed list of records (in the listing worker); null when
 * they cannot hold it (a string with `END` in it), so the list goes as it is.
 * Throws when an item is not a record.
 */
export function packColumns(list: unknown): PackColumns | null {
  if (!Array.isArray(list)) throw new Error('the packs are not a list');
  const count = list.length;
  const parts: string[] = [];
  const wideParts: string[] = [];
  const modified = new Float64Array(count);
  const flags = new Uint8Array(count);
  const status = new Uint8Array(count);
  const tagStarts = new Int32Array(count + 1);
  const tags: number[] = [];
  const statusIndex = new Map<string, number>();
  const tagIndex = new Map<string, number>();
  const kept: [number, readonly string[]][] = [];
  const indexIn = (map: Map<string, number>, key: string) => {
    let at = map.get(key);
    if (at === undefined) map.set(key, (at = map.size));
    return at;
  };
  for (let i = 0; i < count; i++) {
    const f = packedAt(list, i);
    const wide = NOT_ASCII.test(f[0]) || NOT_ASCII.test(f[3]) || NOT_ASCII.test(f[7]) || NOT_ASCII.test(f[8]);
    (wide ? wideParts : parts).push(f[0], f[3], f[7], f[8]);
    modified[i] = f[1];
    flags[i] = (f[2] === 1 ? HAS_TEXT : 0) | (f[6] === 1 ? PINNED : 0) | (wide ? WIDE : 0);
    status[i] = indexIn(statusIndex, f[4]);
    for (const tag of f[5]) tags.push(indexIn(tagIndex, tag));
    tagStarts[i + 1] = tags.length;
    if (f[9]) kept.push([i, f[9]]);
  }
  if (statusIndex.size > 256) return null;
  if (parts.some((part) => part.includes(END)) || wideParts.some((part) => part.includes(END))) return null;
  const joined = (strings: string[]) => (strings.length > 0 ? strings.join(END) + END : '');
  return {
    count,
    text: joined(parts),
    wide: joined(wideParts),
    modified,
    flags,
    status,
    statuses: [...statusIndex.keys()],
    tagStarts,
    tags: Int32Array.from(tags),
    tagNames: [...tagIndex.keys()],
    kept,
  };
}

/** The buffers of columns, which move to the page without a copy. */
export function columnBuffers(c: PackColumns): ArrayBuffer[] {
  return [c.modified, c.flags, c.status, c.tagStarts, c.tags].map((array) => array.buffer as ArrayBuffer);
}

/** The notes of columns, made by `make`; throws when the columns do not fit together. */
export function fromColumns<T>(c: PackColumns, make: BareMaker<T>): T[] {
  const { count, modified, flags, status, statuses, tagStarts, tags, tagNames } = c;
  const strings = c.text.split(END);
  const wide = c.wide.split(END);
  const wideCount = flags.reduce((n, flag) => n + ((flag & WIDE) !== 0 ? 1 : 0), 0);
  const fits =
    Number.isInteger(count) &&
    strings.length === (count - wideCount) * STRINGS + 1 &&
    wide.length === wideCount * STRINGS + 1 &&
    modified.length === count &&
    flags.length === count &&
    status.length === count &&
    tagStarts.length === count + 1 &&
    tagStarts[count] === tags.length &&
    status.every((s) => s < statuses.length) &&
    tags.every((t) => t >= 0 && t < tagNames.length) &&
    tagStarts.every((start, i) => i === 0 ? start === 0 : start >= tagStarts[i - 1]);
  if (!fits) throw new Error('the packs do not fit together');
  const keptAt = new Map(c.kept);
  const out = new Array<T>(count);
  for (let i = 0, s = 0, w = 0; i < count; i++) {
    const noteTags = new Array<string>(tagStarts[i + 1] - tagStarts[i]);
    for (let k = tagStarts[i]; k < tagStarts[i + 1]; k++) noteTags[k - tagStarts[i]] = tagNames[tags[k]];
    const flag = flags[i];
    let from = strings;
    let at = s;
    if ((flag & WIDE) !== 0) {
      from = wide;
      at = w;
      w += STRINGS;
    } else {
      s += STRINGS;
    }
    out[i] = make(
      from[at],
      modified[i],
      from[at + 1],
      statuses[status[i]] as Status,
      noteTags,
      (flag & PINNED) !== 0,
      from[at + 2],
      from[at + 3],
      (flag & HAS_TEXT) !== 0,
      keptAt.get(i),
      i,
    );
  }
  return out;
}
