// The report preview alone, fed a PDF the bench hands over, so its timings are the preview's.
// It sits in the report window's layout and style sheets, which size the paper's host.
import { createRoot } from "react-dom/client";
import { ReportPdfPreview } from "../../src/reports/ReportPdfPreview";
import "../../src/theme/styles.css";
import "../../src/reports/reportWorkspace.css";

declare global {
  interface Window {
    showReport: (bytes: Uint8Array) => void;
  }
}

const root = createRoot(document.getElementById("root") as HTMLElement);
window.showReport = (bytes) =>
  root.render(
    <ReportPdfPreview
      document={{ filename: "bench.pdf", bytes, format: "pdf", xlsxId: null }}
      onUnavailable={() => {}}
      onInvalid={(sentence) => {
        document.title = `invalid: ${sentence}`;
      }}
    />,
  );
document.title = "bench ready";
