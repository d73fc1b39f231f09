import { Icon } from "../../theme/controls/controls";
import type { PageProps, WorkspaceRegions } from "../../workspace/viewModel/types";
import "./accountPage.css";

type AccountTile = WorkspaceRegions["ac"]["security"][number];

function SecurityTile({ tile }: { tile: AccountTile }) {
  const body = (
    <>
      <Icon name={tile.icon} />
      <span className="zuvo-account-tile-label">{tile.label}</span>
      <span className="zuvo-account-tile-value" style={{ color: tile.ink }}>
        {tile.value}
      </span>
    </>
  );
  // Buttons act on Enter and Space by themselves.
  return tile.go ? (
    <button
      type="button"
      className="zuvo-account-tile"
      title={tile.tip}
      style={{ cursor: tile.cursor }}
      onClick={tile.go}
    >
      {body}
    </button>
  ) : (
    <div className="zuvo-account-tile" title={tile.tip} style={{ cursor: tile.cursor }}>
      {body}
    </div>
  );
}

/** Who is signed in, the gateways of the account and the way into account security. */
export function AccountPage({ vm }: PageProps) {
  const ac = vm.ac;
  if (!ac) return <div className="zuvo-page" />;
  return (
    <div className="zuvo-page zuvo-account-page" data-screen="account" data-testid="account-page">
      <header className="zuvo-account-head">
        <span className="zuvo-account-initials">{ac.initials}</span>
        <span className="zuvo-account-who">
          <strong>{ac.name}</strong>
          <span className="zuvo-account-email">{ac.email}</span>
        </span>
        <span className="zuvo-pill">{ac.role}</span>
        <button type="button" className="zuv-btn zuv-btn-m zuv-btn-secondary" onClick={ac.signOut}>
          <Icon name="logout" />
          Sign out
        </button>
      </header>
      <div className="zuvo-account-tiles" data-tour="account-security">
        {ac.security.map((tile) => (
          <SecurityTile key={tile.label} tile={tile} />
        ))}
      </div>
      <section className="zuvo-account-card" data-tour="account-gateways">
        <h2>
          <Icon name="router" />
          Gateways &amp; access
        </h2>
        <p>{ac.linked}</p>
        <div className="zuvo-account-claim">
          <span className="zuvo-account-claim-label">CLAIM A GATEWAY</span>
          <button type="button" className="zuvo-account-claim-box" onClick={ac.claimGateway}>
            {ac.gwPrefix}______
          </button>
          <button
            type="button"
            className="zuv-btn zuv-btn-m zuv-btn-primary"
            onClick={ac.claimGateway}
          >
            Claim
          </button>
        </div>
        <p className="zuvo-account-note">
          The ID is printed on the gateway label. Claiming links every machine under it to this
          factory.
        </p>
      </section>
      <button type="button" className="zuvo-account-card" onClick={ac.changePassword}>
        <h2>
          <Icon name="verified_user" />
          Account security
        </h2>
        <p>Your password, passkeys and recent sign-ins.</p>
      </button>
    </div>
  );
}
