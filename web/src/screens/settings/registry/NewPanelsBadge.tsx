import "./registryPanel.css";

/** A pill telling that panels wait to be set up; nothing while none does. */
export function NewPanelsBadge({ count, open }: { count: number; open: () => void }) {
  if (count <= 0) return null;
  return (
    <button
      type="button"
      className="zuvo-reg-badge"
      title="New panels are waiting to be set up"
      onClick={open}
    >
      <span className="zuvo-reg-badge-dot" aria-hidden="true" />
      {`${count} new panel${count === 1 ? "" : "s"}`}
    </button>
  );
}
