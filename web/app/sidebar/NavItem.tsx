// One sidebar entry: icon, label and, when above zero, a count.
import { memo, type MouseEvent, type ReactNode } from 'react';
import { hasArabic } from '../../model';

export interface NavItemProps {
  icon: ReactNode;
  label: string;
  count?: number;
  on: boolean;
  onClick: () => void;
  onContextMenu?: (event: MouseEvent<HTMLButtonElement>) => void;
}

export const NavItem = memo(function NavItem({ icon, label, count = 0, on, onClick, onContextMenu }: NavItemProps) {
  let className = 'nav-item';
  if (on) className += ' on';
  if (hasArabic(label)) className += ' ar';
  return (
    <button type="button" className={className} aria-current={on ? 'true' : undefined} onClick={onClick} onContextMenu={onContextMenu}>
      <span className="nav-icon">{icon}</span>
      <span className="nav-label">{label}</span>
      {count > 0 && <span className="nav-count">{count}</span>}
    </button>
  );
});
