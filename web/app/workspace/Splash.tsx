// The launch screen: the icon on a soft glow, the name and the version.
import type { MouseEvent } from 'react';
import logoUrl from './tavlo-logo.svg';
import { onDragMouseDown } from './drag';

export const APP_VERSION = 'v0.1.0';

export function Splash({ out, onPress }: { out: boolean; onPress: () => void }) {
  const onMouseDown = (event: MouseEvent<HTMLDivElement>) => {
    onPress();
    onDragMouseDown(event);
  };
  return (
    <div className={out ? 'splash out' : 'splash'} data-drag-region="" onMouseDown={onMouseDown}>
      <div className="splash-mark">
        <div className="splash-glow" aria-hidden="true" />
        <img className="splash-art" src={logoUrl} alt="" draggable={false} />
      </div>
      <div className="splash-name">TAVLO</div>
      <div className="splash-ver mono">{APP_VERSION}</div>
    </div>
  );
}
