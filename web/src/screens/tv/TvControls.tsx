export interface TvControlsProps {
  hint: string;
  escapeWord: string;
  onFullScreen: () => void;
  onEscape: () => void;
}

export function TvControls({ hint, escapeWord, onFullScreen, onEscape }: TvControlsProps) {
  return (
    <div className="zuvo-tv-controls tv-controls">
      <span className="tv-hint">{hint}</span>
      <button type="button" className="zuvo-tv-control" onClick={onFullScreen}>
        <kbd>F</kbd> Full screen
      </button>
      <button type="button" className="zuvo-tv-control" onClick={onEscape}>
        <kbd>Esc</kbd> {escapeWord}
      </button>
    </div>
  );
}
