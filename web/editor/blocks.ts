// The blocks the toolbar inserts.

/** A code block: an empty line inside a fence (caret offset 4). */
export const CODE_BLOCK = '```\n\n```\n';
/** A table: header, delimiter and one empty row (caret offset 2, before the first "Column"). */
export const TABLE_BLOCK = '| Column | Column |\n| --- | --- |\n|  |  |\n';
