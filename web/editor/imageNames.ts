// Names of stored images and the alt texts of their links: pure, and light
// enough for the controller to use without loading the editor.

const EXTENSIONS: Record<string, string> = {
  'image/png': 'png',
  'image/jpeg': 'jpg',
  'image/gif': 'gif',
  'image/webp': 'webp',
  'image/svg+xml': 'svg',
  'image/bmp': 'bmp',
};

export const imageExtension = (mime: string) => EXTENSIONS[mime] ?? 'png';

/** The start of a stored image's name: the note's file stem in safe ASCII, at most 40 characters. */
export function imageBase(rel: string): string {
  const stem = rel.slice(rel.lastIndexOf('/') + 1).replace(/\.md$/i, '');
  const base = stem.replace(/[^A-Za-z0-9_-]+/g, '-').replace(/^-+|-+$/g, '').slice(0, 40);
  return base || 'note';
}

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

/** Local time as YYYYMMDD-HHMMSSmmm. */
export function imageStamp(d: Date): string {
  return `${d.getFullYear()}${pad(d.getMonth() + 1)}${pad(d.getDate())}-${pad(d.getHours())}${pad(d.getMinutes())}${pad(d.getSeconds())}${pad(d.getMilliseconds(), 3)}`;
}

export function imageFileName(rel: string, mime: string, now: Date): string {
  return `${imageBase(rel)}-${imageStamp(now)}.${imageExtension(mime)}`;
}

/** A file's name without its last extension and without brackets; "image" when nothing is left. */
export function altText(name: string): string {
  const dot = name.lastIndexOf('.');
  const alt = (dot >= 0 ? name.slice(0, dot) : name).replace(/[[\]]/g, '');
  return alt || 'image';
}
