// The report preview alone, fed a PDF the bench hands over, so its timings are the preview's.
import { createRoot } from "react-dom/client";
import { ReportPdfPreview } from "../../src/reports/ReportPdfPreview";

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
