// The Themes section: four cards with a miniature of the window each, and the
// acrylic opacity while the acrylic family is chosen.
import { Note, Row, Slider } from './Controls';
import { isChosen, THEME_CARDS, type ThemeCard } from './model';
import type { SettingsDialogProps } from './props';

type Props = Pick<SettingsDialogProps, 'settings' | 'onChange' | 'mode' | 'onTheme'>;

export function ThemesSection({ settings, onChange, mode, onTheme }: Props) {
  return (
    <>
      <div className="theme-grid">
        {THEME_CARDS.map((card) => (
          <Card key={card.label} card={card} chosen={isChosen(card, mode, settings.family)} onPick={() => onTheme(card.mode, card.family)} />
        ))}
      </div>
      {settings.family === 'acrylic' && (
        <Row title="Acrylic opacity" hint="How solid the panels are. Lower shows more of the desktop behind.">
          <Slider label="Acrylic opacity" value={settings.acrylicOpacity} min={0} max={100} step={5} unit="%" onChange={(acrylicOpacity) => onChange({ acrylicOpacity })} />
        </Row>
      )}
      <Note>The sun / moon button switches light and dark inside the chosen style. Acrylic needs Windows 10 or 11.</Note>
    </>
  );
}

function Card({ card, chosen, onPick }: { card: ThemeCard; chosen: boolean; onPick(): void }) {
  let className = `theme-card ${card.mode}`;
  if (card.family === 'acrylic') className += ' acrylic';
  if (chosen) className += ' on';
  return (
    <button type="button" className={className} aria-pressed={chosen} onClick={onPick}>
      <span className="mini" aria-hidden="true">
        <span className="mini-side" />
        <span className="mini-list" />
        <span className="mini-main">
          <span className="mini-bar" />
          <span className="mini-bar" />
          <span className="mini-bar" />
        </span>
      </span>
      <span className="theme-label">{card.label}</span>
    </button>
  );
}
