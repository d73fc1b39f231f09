// A page built only from the look's pieces, for the screenshot suite.
import { createRoot } from "react-dom/client";
import "../../src/theme/styles.css";
import { applyStoredLook } from "../../src/theme/look";
import { mountMotionLayer } from "../../src/theme/motion/motionLayer";
import { SkinChooser, SKIN_SLOT_ID } from "../../src/theme/SkinChooser";
import { useSkin, useThemeMode } from "../../src/theme/useLook";
import { BrandLogo, BrandMark } from "../../src/theme/Brand";
import { ToastArea } from "../../src/workspace/ToastArea";
import { toastView } from "../../src/workspace/toasts";
import { DialogHost } from "../../src/workspace/dialog/DialogHost";
import type { PromptRequest } from "../../src/workspace/dialog/promptRequest";
import { useState } from "react";

applyStoredLook();

const ICON_FACES = [
  "Material Symbols Rounded",
  "Material Symbols Outlined",
  "Material Symbols Sharp",
];

function Sample() {
  const { theme } = useThemeMode();
  const { skin, setSkin } = useSkin(theme);
  const [request, setRequest] = useState<PromptRequest | null>(null);
  const askDay = () =>
    setRequest({
      kind: "date",
      title: "Open a production day",
      message: "Pick the day whose shifts you want to see.",
      value: "2026-12-10",
      min: "2026-09-16",
      max: "2026-12-15",
      confirmLabel: "Open day",
      onConfirm: () => new Promise((ok) => setTimeout(ok, 50)),
    });
  const toast = toastView(
    { id: "t1", kind: "success", title: "Report saved", body: "Shift A report is in Documents." },
    () => {},
  );
  return (
    <div
      className="zuvo-page"
      data-surface="bg"
      style={{ minHeight: "100%", padding: 24, boxSizing: "border-box" }}
    >
      <header style={{ display: "flex", alignItems: "center", gap: 14, marginBottom: 18 }}>
        <BrandMark size={40} />
        <BrandLogo />
        <h1
          data-type="display"
          style={{ margin: 0, fontSize: 26, fontFamily: "var(--font-display)" }}
        >
          Northfield Knitting Mills
        </h1>
      </header>
      <div style={{ display: "grid", gridTemplateColumns: "repeat(3, 1fr)", gap: 16 }}>
        {[
          ["Running", "var(--run)", "42"],
          ["Stopped", "var(--stop)", "3"],
          ["Output today", "var(--cy)", "12,34,567"],
        ].map(([label, color, value]) => (
          <div key={label} className="zuvo-tile" data-elev="raise">
            <div
              style={{
                fontSize: 11,
                fontWeight: 800,
                color: "var(--ink3)",
                textTransform: "uppercase",
              }}
            >
              {label}
            </div>
            <div className="zuvo-digits" style={{ fontSize: 30, color }} data-rise>
              {value}
            </div>
          </div>
        ))}
      </div>
      <div
        className="zuvo-well"
        data-elev="in"
        style={{ margin: "16px 0", display: "flex", gap: 10, alignItems: "center" }}
      >
        <span className="ms" data-icon="skin" style={{ fontSize: 24 }}>
          precision_manufacturing
        </span>
        {ICON_FACES.map((face) => (
          <span
            key={face}
            className="ms"
            data-icon={face}
            style={{ fontSize: 24, fontFamily: `'${face}'` }}
          >
            settings
          </span>
        ))}
        <span style={{ fontFamily: "'Fraunces'", fontSize: 18 }}>Machined display</span>
        <span style={{ fontFamily: "var(--font-mono)" }}>GW-01_12</span>
      </div>
      <div style={{ display: "flex", gap: 10, marginBottom: 16 }}>
        <button className="zuv-btn zuv-btn-m zuv-btn-primary">
          <span className="ms">download</span>Save report
        </button>
        <button className="zuv-btn zuv-btn-m zuv-btn-secondary" onClick={askDay}>
          Pick a day
        </button>
        <button className="zuv-chip zuv-chip-s" data-chosen>
          Faulted
        </button>
        <div className="zuv-seg">
          <button className="zuv-seg-opt" aria-pressed="true">
            Today
          </button>
          <button className="zuv-seg-opt">Week</button>
        </div>
      </div>
      <div id={SKIN_SLOT_ID} />
      <SkinChooser skin={skin} setSkin={setSkin} theme={theme} />
      <ToastArea toasts={[toast]} />
      <DialogHost
        request={request}
        onClose={() => setRequest(null)}
        onToast={() => {}}
        todayIso="2026-12-15"
      />
    </div>
  );
}

const root = document.getElementById("root");
if (root) {
  mountMotionLayer(root);
  createRoot(root).render(<Sample />);
}
