import { useEffect, useState } from "react";
import { callAccountEndpointSignedIn } from "../accountApi";
import { OwnerOnlyActions } from "../security/OwnerOnlyActions";
import { AuthDialog } from "../signin/AuthDialog";
import { Icon, PrimaryButton, SecondaryButton, StatusLine } from "../../theme/controls/controls";
import { makeStaffCode, type StaffCodeKind } from "./staffCodeState";
import { dataAgeText, staffDateText } from "./staffTexts";

const PANEL_LAYER = 120;

export interface VisitNames {
  factory: string;
  owner: string;
  ownerEmail: string;
  ownerUid: string;
}

export interface GatewayHealth {
  id: string;
  online: boolean;
  lastDataMs: number | null;
  panels: number;
  firmware: string | null;
  network: string | null;
  wifiSsid: string | null;
}

export interface FactoryStatus {
  handoverState: string;
  codeActiveUntil: string | null;
  gateways: GatewayHealth[];
}

const textOrNull = (value: unknown) => (typeof value === "string" && value !== "" ? value : null);
const finite = (value: unknown) =>
  typeof value === "number" && Number.isFinite(value) ? value : null;

function factoryStatusOf(reply: Record<string, unknown>): FactoryStatus {
  const gateways = Array.isArray(reply.gateways) ? reply.gateways : [];
  return {
    handoverState: typeof reply.handover_state === "string" ? reply.handover_state : "",
    codeActiveUntil: textOrNull(reply.code_active_until),
    gateways: gateways
      .filter((g): g is Record<string, unknown> => typeof g === "object" && g !== null)
      .map((g) => ({
        id: typeof g.gateway_id === "string" ? g.gateway_id : "",
        online: g.online === true,
        lastDataMs: finite(g.last_data_ms),
        panels: finite(g.panels) ?? 0,
        firmware: textOrNull(g.firmware),
        network: textOrNull(g.network),
        wifiSsid: textOrNull(g.wifi_ssid),
      })),
  };
}

export const loadFactoryStatus = async () =>
  factoryStatusOf(await callAccountEndpointSignedIn("staffAccounts", { action: "factory_status" }));

function networkText(g: GatewayHealth): string {
  if (g.network === "wifi") return `Wi-Fi ${g.wifiSsid ?? ""}`.trimEnd();
  if (g.network === "cellular") return "Cellular · Wi-Fi not set";
  return "Network not reported";
}

function gatewayLine(g: GatewayHealth, nowMs: number): string {
  const panels = `${g.panels} panel${g.panels === 1 ? "" : "s"}`;
  const firmware = g.firmware ? ` · gateway firmware ${g.firmware}` : "";
  return `Last data received ${dataAgeText(g.lastDataMs, nowMs)} · ${panels}${firmware} · ${networkText(g)}`;
}

function ownerPill(status: FactoryStatus): string {
  if (status.handoverState === "handed_over") return "Handed over";
  if (status.handoverState === "code_made" || status.codeActiveUntil)
    return `Code made, until ${staffDateText(status.codeActiveUntil ?? "")}`;
  return "Not handed over";
}

function Confirmation({
  kind,
  names,
  onCancel,
  onMade,
}: {
  kind: StaffCodeKind;
  names: VisitNames;
  onCancel: () => void;
  onMade: () => void;
}) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const temporary = kind === "temporary";
  const make = async () => {
    setBusy(true);
    setError("");
    const refusal = await makeStaffCode(kind, names);
    setBusy(false);
    if (refusal) setError(refusal);
    else onMade();
  };
  return (
    <AuthDialog
      title={
        temporary
          ? `Make a temporary code for ${names.owner}?`
          : `Hand ${names.factory} over to ${names.owner}?`
      }
      cap={temporary ? "TEMPORARY CODE" : "HAND OVER"}
      width={520}
      busy={busy}
      zIndex={PANEL_LAYER + 1}
      onClose={onCancel}
      message={`This makes his one-time code. He signs in with it and ${names.ownerEmail}, then makes his own password.`}
    >
      <p className="zuvo-auth-cap">WHAT HAPPENS</p>
      <ul className="zuvo-staff-list">
        <li>
          {temporary
            ? "His old password stops working now. He makes a new one when he signs in with the code."
            : "He must make his own password the next time he signs in."}
        </li>
        <li>{`Every computer and phone signed in to ${names.factory} is signed out — including this staff visit.`}</li>
        <li>
          {temporary
            ? "His emails are told, and Zuvo's alert address gets an email saying you made this code. The code is not in them."
            : "He is emailed the code, with a Copy code button. Zuvo's alert address is told you made it, without the code."}
        </li>
      </ul>
      <p className="zuvo-auth-note">The code is shown once. Have the owner, or WhatsApp, ready.</p>
      <StatusLine tone="err" text={error} />
      <div className="zuvo-staff-actions">
        <SecondaryButton label="Cancel" onClick={onCancel} busy={false} />
        <PrimaryButton
          label={temporary ? "Make code" : "Hand over and make code"}
          busyLabel="Making the code…"
          busy={busy}
          onClick={() => void make()}
        />
      </div>
    </AuthDialog>
  );
}

/** The visit's own controls: the owner's sign-in, the gateways' health, the console. */
export function StaffPanel({
  names,
  consoleAddress,
  nowMs,
  onClose,
  load = loadFactoryStatus,
}: {
  names: VisitNames;
  consoleAddress: string | null;
  nowMs: number;
  onClose: () => void;
  load?: () => Promise<FactoryStatus>;
}) {
  const [status, setStatus] = useState<FactoryStatus | null>(null);
  const [error, setError] = useState("");
  const [confirm, setConfirm] = useState<StaffCodeKind | null>(null);
  useEffect(() => {
    let live = true;
    load().then(
      (next) => live && setStatus(next),
      (failure: unknown) =>
        live &&
        setError(
          (failure instanceof Error && failure.message) || "The Staff panel could not load.",
        ),
    );
    return () => {
      live = false;
    };
  }, [load]);
  const handedOver = status?.handoverState === "handed_over";
  return (
    <>
      <AuthDialog
        title="Staff panel"
        cap={names.factory.toUpperCase()}
        width={560}
        zIndex={PANEL_LAYER}
        onClose={onClose}
      >
        <StatusLine tone="err" text={error} />
        {status ? (
          <>
            <section className="zuvo-staff-section">
              <h3>
                OWNER SIGN-IN <span className="zuvo-staff-pill">{ownerPill(status)}</span>
              </h3>
              <div className="zuvo-staff-actions">
                {handedOver ? null : (
                  <SecondaryButton label="Hand over" onClick={() => setConfirm("handover")} />
                )}
                <SecondaryButton
                  label="Make temporary code"
                  icon="lock_reset"
                  onClick={() => setConfirm(handedOver ? "temporary" : "handover")}
                />
              </div>
              <p className="zuvo-auth-note">
                {`Hand over gives ${names.owner} his first code. A temporary code gets him back in if he is locked out.`}
              </p>
            </section>
            <section className="zuvo-staff-section" data-testid="staff-gateways">
              <h3>GATEWAY HEALTH</h3>
              {status.gateways.length === 0 ? (
                <p>No gateway is linked yet.</p>
              ) : (
                status.gateways.map((g) => (
                  <div key={g.id} className="zuvo-staff-gateway">
                    <code>{g.id}</code>
                    <span className="zuvo-staff-pill" data-tone={g.online ? "ok" : "bad"}>
                      {g.online ? "Reporting" : "Not reporting"}
                    </span>
                    <p>{gatewayLine(g, nowMs)}</p>
                  </div>
                ))
              )}
            </section>
          </>
        ) : null}
        <OwnerOnlyActions ownerName={names.owner} />
        {consoleAddress ? (
          <a
            className="zuv-link"
            href={`${consoleAddress}/admin?page=factories&owner=${encodeURIComponent(names.ownerUid)}`}
            target="_blank"
            rel="noopener noreferrer"
          >
            <Icon name="open_in_new" /> Open in staff console
          </a>
        ) : null}
        <p className="zuvo-auth-note">
          This visit is recorded. It ends when you press Close or close this tab.
        </p>
      </AuthDialog>
      {confirm ? (
        <Confirmation
          kind={confirm}
          names={names}
          onCancel={() => setConfirm(null)}
          onMade={() => {
            setConfirm(null);
            onClose();
          }}
        />
      ) : null}
    </>
  );
}
