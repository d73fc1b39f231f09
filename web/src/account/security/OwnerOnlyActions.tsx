import { Icon } from "../../theme/controls/controls";

/** What a staff visitor cannot do for the owner, said instead of the owner's own controls. */
export function OwnerOnlyActions({ ownerName }: { ownerName: string }) {
  return (
    <section className="zuvo-security-section" data-testid="owner-only-actions">
      <h2>{`Only ${ownerName} can do these`}</h2>
      <p>Everything else in the app works for you as it does for him.</p>
      <ul className="zuvo-passkey-list">
        <li>
          <Icon name="lock" />
          <span>
            <strong>Change password</strong>
            <small>
              His password is his own. To get him back in, make a temporary code in the Staff panel.
            </small>
          </span>
        </li>
        <li>
          <Icon name="delete" />
          <span>
            <strong>Delete account</strong>
            <small>Only the owner can delete his account.</small>
          </span>
        </li>
      </ul>
    </section>
  );
}
