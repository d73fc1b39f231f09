/** Stands where the first-run welcome film goes until it lands. */
export function FirstRunWelcome({ onDone }: { onDone: () => void }) {
  return (
    <div
      className="zuvo-standin-overlay"
      role="dialog"
      aria-label="Welcome to Zuvo"
      data-testid="first-run-welcome"
    >
      <button type="button" className="zuv-btn zuv-btn-m zuv-btn-secondary" onClick={onDone}>
        Close
      </button>
    </div>
  );
}
