// Escaping of note text placed into program-made HTML.

/** Escapes &, <, > and the double quote (in that order); the apostrophe stays as it is. */
export function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}
