import { relativeTimeText } from "../../runtime/format";
import { Icon, SecondaryButton } from "../../theme/controls/controls";
import { deviceIcon } from "./securityText";

export interface RecentSignIn {
  device: string;
  app: string;
  method: string;
  atMs: number;
  thisDevice: boolean;
  newDevice: boolean;
}

const text = (value: unknown) => (typeof value === "string" ? value : "");

/** The `recent` rows of `sign_in_methods`, in the order answered; malformed ones are left out. */
export function readRecent(list: unknown): RecentSignIn[] {
  if (!Array.isArray(list)) return [];
  return list.flatMap((entry: Record<string, unknown>) =>
    entry && typeof entry === "object"
      ? [
          {
            device: text(entry.device),
            app: text(entry.app),
            method: text(entry.method),
            atMs: typeof entry.at === "string" ? Date.parse(entry.at) : NaN,
            thisDevice: entry.this_device === true,
            newDevice: entry.new_device === true,
          },
        ]
      : [],
  );
}

/** Where the account was signed in lately, and the way out when one is not the user's. */
export function RecentSignIns({
  rows,
  onSecure,
}: {
  rows: RecentSignIn[];
  /** Absent for a staff visit: securing the account is the owner's. */
  onSecure?: () => void;
}) {
  return (
    <section className="zuvo-security-section" data-testid="recent-sign-ins">
      <h2>Recent sign-ins</h2>
      <p>
        The last 20, newest first.
        {onSecure && " Something you don't recognise? Press Secure my account."}
      </p>
      {onSecure && (
        <SecondaryButton label="Secure my account" icon="verified_user" onClick={onSecure} />
      )}
      {rows.length === 0 ? (
        <p>Nothing recorded yet. Every sign-in shows here from now on.</p>
      ) : (
        <ul className="zuvo-passkey-list">
          {rows.map((row, index) => (
            <li key={index}>
              <Icon name={deviceIcon(row.device)} />
              <span>
                <strong>{row.device}</strong>
                {row.thisDevice ? (
                  <span className="zuvo-pill">This one</span>
                ) : (
                  row.newDevice && <span className="zuvo-pill">New</span>
                )}
                <small>{`${row.app} · ${row.method} · ${relativeTimeText(row.atMs)}`}</small>
              </span>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
