// A status drawn as a coloured disc with its glyph on top.
import type { Status } from './status';
import { STATUS_COLORS } from './status';

const GLYPHS: Record<Status, string> = {
  active: 'M10 8.2v7.6l6-3.8z',
  'on-hold': 'M10 8.5v7M14 8.5v7',
  done: 'M8 12.3l2.7 2.7L16 9.6',
  dropped: 'M9 9l6 6M15 9l-6 6',
};

export function StatusIcon({ status, size = 16 }: { status: Status; size?: number }) {
  const filled = status === 'active';
  return (
    <svg
      className={`st-icon st-${status}`}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      aria-hidden="true"
      focusable="false"
      style={{ color: 'var(--st-glyph)' }}
    >
      <circle className="st-bg" cx="12" cy="12" r="11" stroke="none" style={{ fill: `var(${STATUS_COLORS[status]})` }} />
      <path
        d={GLYPHS[status]}
        fill={filled ? 'currentColor' : 'none'}
        stroke={filled ? 'none' : 'currentColor'}
        strokeWidth="2.6"
        strokeLinecap="round"
        strokeLinejoin="round"
      />
    </svg>
  );
}
