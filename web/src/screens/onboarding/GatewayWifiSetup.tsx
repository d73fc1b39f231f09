import { useEffect, useRef, useState } from "react";
import { gatewayDisplayId } from "../../fleet/machineIdentity";
import {
  FormField,
  Icon,
  PasswordVisibilityToggle,
  PrimaryButton,
  SecondaryButton,
  StatusLine,
} from "../../theme/controls/controls";
import {
  postGatewayCommand,
  watchWifiConnectResult,
  watchWifiScanResults,
  type ConnectState,
  type ScannedNetwork,
} from "./onboardingCloud";
import {
  CONNECTED_CLOSE_MS,
  connectStatus,
  messageOf,
  WIFI_ANSWER_TIMEOUT_MS,
  type StatusText,
} from "./wizardRules";

export interface WifiLink {
  send: typeof postGatewayCommand;
  watchScan: typeof watchWifiScanResults;
  watchConnect: typeof watchWifiConnectResult;
  newCommandId: () => string;
}

const cloudLink: WifiLink = {
  send: postGatewayCommand,
  watchScan: watchWifiScanResults,
  watchConnect: watchWifiConnectResult,
  newCommandId: () => crypto.randomUUID(),
};

const NONE: StatusText = { tone: "info", text: "" };

/** One gateway's WiFi: scan near it, pick a network, send the password to the gateway. */
export function GatewayWifiSetup({
  gatewayId,
  onFinished,
  onBack,
  link = cloudLink,
}: {
  gatewayId: string;
  onFinished: () => void;
  onBack: () => void;
  link?: WifiLink;
}) {
  const [networks, setNetworks] = useState<ScannedNetwork[]>([]);
  const [scanning, setScanning] = useState(false);
  const [selected, setSelected] = useState<ScannedNetwork | null>(null);
  const [password, setPassword] = useState("");
  const [shown, setShown] = useState(false);
  const [connecting, setConnecting] = useState(false);
  const [status, setStatus] = useState<StatusText>(NONE);
  const scanWatch = useRef<(() => void) | null>(null);
  const connectWatch = useRef<(() => void) | null>(null);
  const scanTimer = useRef<ReturnType<typeof setTimeout>>();
  const connectTimer = useRef<ReturnType<typeof setTimeout>>();
  const closeTimer = useRef<ReturnType<typeof setTimeout>>();
  const finished = useRef(onFinished);
  finished.current = onFinished;

  useEffect(
    () => () => {
      scanWatch.current?.();
      connectWatch.current?.();
      clearTimeout(scanTimer.current);
      clearTimeout(connectTimer.current);
      clearTimeout(closeTimer.current);
    },
    [],
  );

  const scan = async () => {
    if (scanning) return;
    setScanning(true);
    setStatus(NONE);
    if (!scanWatch.current)
      scanWatch.current = link.watchScan(gatewayId, (found) => {
        clearTimeout(scanTimer.current);
        setScanning(false);
        setNetworks(found);
      });
    clearTimeout(scanTimer.current);
    scanTimer.current = setTimeout(() => {
      setScanning(false);
      setStatus({
        tone: "warn",
        text: "The gateway did not answer. Check it is powered on, then press Scan again.",
      });
    }, WIFI_ANSWER_TIMEOUT_MS);
    try {
      await link.send(gatewayId, "wifi_scan", { action: "scan" });
    } catch (e) {
      clearTimeout(scanTimer.current);
      setScanning(false);
      setStatus({ tone: "err", text: messageOf(e, "Network scan could not be completed.") });
    }
  };

  const onState = (state: ConnectState) => {
    const line = connectStatus(state);
    setStatus(line);
    if (!line.final) return;
    clearTimeout(connectTimer.current);
    setConnecting(false);
    if (state.status === "auth_failed") setPassword("");
    if (state.status === "connected")
      closeTimer.current = setTimeout(() => finished.current(), CONNECTED_CLOSE_MS);
  };

  const connect = async () => {
    if (connecting || !selected) return;
    const network = selected;
    setConnecting(true);
    setStatus({ tone: "info", text: "Sending connect command…" });
    const commandId = link.newCommandId();
    connectWatch.current?.();
    connectWatch.current = link.watchConnect(gatewayId, network.ssid, commandId, onState);
    clearTimeout(connectTimer.current);
    connectTimer.current = setTimeout(() => {
      // The watch keeps listening; the owner may press Connect again.
      setConnecting(false);
      setStatus({ tone: "warn", text: "No response yet. The gateway may need up to 60 seconds." });
    }, WIFI_ANSWER_TIMEOUT_MS);
    try {
      await link.send(gatewayId, "wifi_connect", {
        action: "connect",
        ssid: network.ssid,
        password,
        command_id: commandId,
      });
    } catch (e) {
      clearTimeout(connectTimer.current);
      setConnecting(false);
      setStatus({ tone: "err", text: messageOf(e, "Command could not be sent.") });
    }
  };

  return (
    <section className="zuvo-ob-step" data-testid="gateway-wifi-setup">
      <h1>Configure {gatewayDisplayId(gatewayId)}</h1>
      <p>
        Scan for networks near the gateway, pick yours, and enter its password. The gateway itself
        does the connecting — this computer&apos;s WiFi does not matter.
      </p>
      <div className="zuvo-ob-wifi-head">
        <span className="zuvo-ob-label">AVAILABLE NETWORKS</span>
        <button
          type="button"
          className="zuv-btn zuv-btn-s zuv-btn-secondary"
          disabled={scanning}
          onClick={() => void scan()}
        >
          {scanning ? "Scanning…" : "Scan"}
        </button>
      </div>
      <div className="zuvo-ob-networks" data-elev="in">
        {networks.length === 0 ? (
          <p className="zuvo-ob-muted">
            {scanning ? "Scanning for networks…" : "Click Scan to discover available networks."}
          </p>
        ) : (
          networks.map((n) => (
            <button
              type="button"
              key={n.ssid}
              className="zuvo-ob-network"
              aria-pressed={selected?.ssid === n.ssid}
              onClick={() => setSelected(n)}
            >
              <Icon name="wifi" />
              <span className="zuvo-ob-network-name">{n.ssid}</span>
              <span className="zuvo-ob-muted">{n.rssi} dBm</span>
              {n.secure && <Icon name="lock" />}
            </button>
          ))
        )}
      </div>
      {selected && (
        <div className="zuvo-ob-entry">
          <FormField
            label={`PASSWORD FOR ${selected.ssid.toUpperCase()}`}
            type={shown ? "text" : "password"}
            value={password}
            placeholder="Network password"
            autoComplete="off"
            onChange={setPassword}
            onEnter={() => void connect()}
            trailing={
              <PasswordVisibilityToggle shown={shown} onToggle={() => setShown((s) => !s)} />
            }
          />
          <PrimaryButton
            label="Connect"
            busy={connecting}
            busyLabel="Connecting…"
            onClick={() => void connect()}
          />
        </div>
      )}
      <StatusLine tone={status.tone} text={status.text} />
      <div className="zuvo-ob-actions">
        <SecondaryButton label="Back" icon="arrow_back" onClick={onBack} />
        <SecondaryButton
          label="Skip this gateway (cellular / already online)"
          onClick={onFinished}
        />
      </div>
    </section>
  );
}
