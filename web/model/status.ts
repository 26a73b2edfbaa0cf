// The four statuses of a note, in their fixed order (sidebar, menus, the status button's cycle).

export const STATUSES = ['active', 'on-hold', 'done', 'dropped'] as const;
export type Status = (typeof STATUSES)[number];

export const STATUS_LABELS: Readonly<Record<Status, string>> = {
  active: 'Active',
  'on-hold': 'On hold',
  done: 'Done',
  dropped: 'Dropped',
};

/** Theme colour of each status's icon disc. */
export const STATUS_COLORS: Readonly<Record<Status, string>> = {
  active: '--st-active',
  'on-hold': '--st-hold',
  done: '--st-done',
  dropped: '--st-dropped',
};

export function isStatus(value: unknown): value is Status {
  return typeof value === 'string' && (STATUSES as readonly string[]).includes(value);
}

export function statusLabel(status: Status): string {
  return STATUS_LABELS[status];
}

/** The status after `status` in the fixed order, wrapping around. */
export function nextStatus(status: Status): Status {
  return STATUSES[(STATUSES.indexOf(status) + 1) % STATUSES.length];
}
