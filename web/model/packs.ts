// The listing worker's records of many notes (`PackedFields`), read into bare
// notes: a later start makes tens of thousands of them at once, each checked.
import type { PackedFields } from './note';
import type { Status } from './status';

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
