import { useState } from "react";
import { gatewayDisplayId } from "../../fleet/machineIdentity";
import { PrimaryButton } from "../../theme/controls/controls";
import { GatewayWifiSetup } from "./GatewayWifiSetup";
import type { WifiDone } from "./onboardingProgress";

export function NetworkStep({
  claimed,
  wifiDone,
  onGatewayDone,
  onNext,
}: {
  claimed: readonly string[];
  wifiDone: WifiDone;
  onGatewayDone: (gatewayId: string) => void;
  onNext: () => void;
}) {
  const [configuring, setConfiguring] = useState<string | null>(null);
  if (configuring)
    return (
      <GatewayWifiSetup
        gatewayId={configuring}
        onFinished={() => {
          onGatewayDone(configuring);
          setConfiguring(null);
        }}
        onBack={() => setConfiguring(null)}
      />
    );
  return (
    <section className="zuvo-ob-step">
      <h1>Network Configuration</h1>
      <p>
        WiFi gives each gateway a backup network path. Monitoring continues during cellular outages.
        WiFi can also be configured later from the gateway settings.
      </p>
      {claimed.length === 0 ? (
        <p className="zuvo-ob-note">No gateways to configure.</p>
      ) : (
        <ul className="zuvo-ob-list">
          {claimed.map((id) => (
            <li key={id} className="zuvo-ob-row">
              <span className="zuvo-ob-mono">{gatewayDisplayId(id)}</span>
              <span className="zuvo-ob-muted">
                {wifiDone[id] ? "WiFi configured" : "Not configured"}
              </span>
              <span className="zuvo-ob-row-gap" />
              {wifiDone[id] ? (
                <span className="zuvo-ob-tag">Done</span>
              ) : (
                <button
                  type="button"
                  className="zuv-btn zuv-btn-s zuv-btn-secondary"
                  onClick={() => setConfiguring(id)}
                >
                  Configure
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
      <div className="zuvo-ob-actions">
        <PrimaryButton label="Continue" onClick={onNext} />
      </div>
    </section>
  );
}
