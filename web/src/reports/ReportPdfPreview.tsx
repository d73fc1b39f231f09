// The downloaded report drawn page by page before it is saved, with a selectable text layer.
// It is its own lazy module, so PDF.js is fetched only with the first preview.
import { useEffect, useRef, useState } from "react";
import type { PDFDocumentProxy, PDFPageProxy, PDFWorker, RenderTask, TextLayer } from "pdfjs-dist";
import { Icon } from "../theme/controls/controls";
import { loadPdfLibrary, type PdfJsModule } from "./pdfLibrary";
import {
  INITIAL_AREA,
  PAGE_FAILED_TEXT,
  PREVIEW_LOAD_TIMEOUT_MS,
  ZOOM_MAX,
  ZOOM_MIN,
  canvasPixelRatio,
  canvasPixels,
  isStoppedRender,
  loadFailure,
  paperArea,
  previewScale,
  typedPage,
  zoomedScale,
  type FitMode,
  type Size,
} from "./previewGeometry";
import { pagesToRelease } from "./previewPages";
import type { ReportDocument } from "./reportTypes";
import "./pdfTextLayer.css";

export interface ReportPdfPreviewProps {
  document: ReportDocument;
  onUnavailable: (unavailable: boolean) => void;
  onInvalid: (sentence: string) => void;
}

interface LoadedPdf {
  pdfjs: PdfJsModule;
  pdf: PDFDocumentProxy;
  /** The pages drawn that still keep what the library built for them, by number. */
  held: Map<number, PDFPageProxy>;
}

class PreviewTimeout extends Error {
  override name = "PreviewTimeout";
}

/** Opens the document through a module worker the preview starts and stops itself. */
function useLoadedPdf(
  document: ReportDocument,
  report: { current: Omit<ReportPdfPreviewProps, "document"> },
  onFailure: (sentence: string) => void,
): LoadedPdf | null {
  const [loaded, setLoaded] = useState<LoadedPdf | null>(null);
  useEffect(() => {
    setLoaded(null);
    let over = false;
    let worker: Worker | null = null;
    let pdfWorker: PDFWorker | null = null;
    let destroyTask: (() => Promise<void>) | null = null;
    const teardown = () => {
      clearTimeout(timer);
      void destroyTask?.();
      pdfWorker?.destroy();
      worker?.terminate();
    };
    const fail = (error: unknown) => {
      if (over) return;
      over = true;
      teardown();
      const failure = loadFailure(error);
      onFailure(failure.sentence);
      if (failure.invalid) report.current.onInvalid(failure.sentence);
      else report.current.onUnavailable(true);
    };
    const timer = setTimeout(() => fail(new PreviewTimeout()), PREVIEW_LOAD_TIMEOUT_MS);
    loadPdfLibrary()
      .then(async ({ pdfjs, workerUrl }) => {
        if (over) return;
        worker = new Worker(workerUrl, { type: "module" });
        worker.addEventListener("error", fail);
        worker.addEventListener("messageerror", fail);
        pdfWorker = pdfjs.PDFWorker.create({ port: worker });
        // The worker takes over the buffer it is handed; the saved file needs the original.
        const task = pdfjs.getDocument({
          data: document.bytes.slice(),
          worker: pdfWorker,
          useWasm: false,
          useWorkerFetch: false,
        });
        destroyTask = () => task.destroy();
        const pdf = await task.promise;
        if (over) return;
        clearTimeout(timer);
        setLoaded({ pdfjs, pdf, held: new Map() });
        report.current.onUnavailable(false);
      })
      .catch(fail);
    return () => {
      over = true;
      teardown();
    };
    // The callbacks are read through refs: only a new document loads again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [document]);
  return loaded;
}

interface ToolButtonProps {
  label: string;
  icon: string;
  disabled: boolean;
  onClick: () => void;
}

function ToolButton({ label, icon, disabled, onClick }: ToolButtonProps) {
  return (
    <button
      type="button"
      className="zuv-btn zuv-btn-icon zuv-btn-secondary"
      aria-label={label}
      disabled={disabled}
      onClick={onClick}
    >
      <Icon name={icon} />
    </button>
  );
}

export function ReportPdfPreview({ document, onUnavailable, onInvalid }: ReportPdfPreviewProps) {
  const report = useRef({ onUnavailable, onInvalid });
  report.current = { onUnavailable, onInvalid };
  const [page, setPage] = useState(1);
  const [zoom, setZoom] = useState(1);
  const [fit, setFit] = useState<FitMode>("page");
  const [scale, setScale] = useState(1);
  const [area, setArea] = useState<Size>(INITIAL_AREA);
  const [busy, setBusy] = useState(true);
  const [error, setError] = useState("");
  const hostRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const textRef = useRef<HTMLDivElement>(null);

  const [shownDocument, setShownDocument] = useState(document);
  if (shownDocument !== document) {
    setShownDocument(document);
    setBusy(true);
    setError("");
    setPage(1);
    setFit("page");
  }
  const loaded = useLoadedPdf(document, report, (sentence) => {
    setError(sentence);
    setBusy(false);
  });
  const pageCount = loaded?.pdf.numPages ?? 0;

  useEffect(() => {
    const host = hostRef.current;
    if (!host) return;
    const measure = () => {
      const next = paperArea(host.clientWidth, host.clientHeight);
      setArea((old) => (old.width === next.width && old.height === next.height ? old : next));
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(host);
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    if (!loaded) return;
    let stopped = false;
    let renderTask: RenderTask | null = null;
    let textLayer: TextLayer | null = null;
    setBusy(true);
    setError("");
    const draw = async () => {
      const pdfPage = await loaded.pdf.getPage(page);
      loaded.held.set(page, pdfPage);
      // A page still being drawn gives its share back once that draw has stopped.
      for (const far of pagesToRelease(loaded.held.keys(), page)) {
        loaded.held.get(far)?.cleanup();
        loaded.held.delete(far);
      }
      const canvas = canvasRef.current;
      const text = textRef.current;
      if (stopped || !canvas || !text) return;
      const base = pdfPage.getViewport({ scale: 1 });
      const inUse = previewScale(fit, area, base, zoom);
      setScale(inUse);
      const viewport = pdfPage.getViewport({ scale: inUse });
      const scaled = { width: viewport.width, height: viewport.height };
      const ratio = canvasPixelRatio(window.devicePixelRatio, scaled);
      const pixels = canvasPixels(scaled, ratio);
      canvas.width = pixels.width;
      canvas.height = pixels.height;
      for (const element of [canvas, text]) {
        element.style.width = `${scaled.width}px`;
        element.style.height = `${scaled.height}px`;
      }
      text.style.setProperty("--total-scale-factor", String(inUse));
      text.replaceChildren();
      textLayer = new loaded.pdfjs.TextLayer({
        textContentSource: pdfPage.streamTextContent(),
        container: text,
        viewport,
      });
      renderTask = pdfPage.render({
        canvas,
        viewport,
        transform: ratio === 1 ? undefined : [ratio, 0, 0, ratio, 0, 0],
      });
      await Promise.all([renderTask.promise, textLayer.render()]);
      if (stopped) return;
      setBusy(false);
      report.current.onUnavailable(false);
    };
    draw().catch((failure: unknown) => {
      if (stopped || isStoppedRender(failure)) return;
      setError(PAGE_FAILED_TEXT);
      setBusy(false);
      report.current.onUnavailable(true);
    });
    return () => {
      stopped = true;
      renderTask?.cancel();
      textLayer?.cancel();
    };
  }, [loaded, page, area, fit, zoom]);

  const zoomBy = (direction: 1 | -1) => {
    setZoom(zoomedScale(scale, direction));
    setFit(null);
  };

  return (
    <div className="report-reader">
      <div className="report-reader-toolbar">
        <ToolButton
          label="Previous page"
          icon="chevron_left"
          disabled={!loaded || page <= 1}
          onClick={() => setPage((current) => current - 1)}
        />
        <label>
          {"Page "}
          <input
            type="number"
            aria-label="Page number"
            min={1}
            max={Math.max(1, pageCount)}
            value={page}
            disabled={!loaded}
            onChange={(event) => {
              const wanted = typedPage(event.target.value, pageCount);
              if (wanted !== undefined) setPage(wanted);
            }}
          />
          {` of ${loaded ? pageCount : "—"}`}
        </label>
        <ToolButton
          label="Next page"
          icon="chevron_right"
          disabled={!loaded || page >= pageCount}
          onClick={() => setPage((current) => current + 1)}
        />
        <span className="report-toolbar-spacer" />
        <ToolButton
          label="Zoom out"
          icon="remove"
          disabled={scale <= ZOOM_MIN}
          onClick={() => zoomBy(-1)}
        />
        <span aria-label="Zoom level">{`${Math.round(scale * 100)}%`}</span>
        <ToolButton
          label="Zoom in"
          icon="add"
          disabled={scale >= ZOOM_MAX}
          onClick={() => zoomBy(1)}
        />
        <button
          type="button"
          className="zuv-btn zuv-btn-s zuv-btn-secondary"
          aria-pressed={fit === "page"}
          onClick={() => setFit("page")}
        >
          <Icon name="fit_screen" />
          Fit page
        </button>
        <button
          type="button"
          className="zuv-btn zuv-btn-s zuv-btn-secondary"
          aria-pressed={fit === "width"}
          onClick={() => setFit("width")}
        >
          Fit width
        </button>
      </div>
      <div className="report-paper-host" ref={hostRef} aria-busy={busy}>
        {error && (
          <p className="report-preview-error" role="status">
            {error}
          </p>
        )}
        {busy && (
          <p className="report-preview-loading">
            <span className="report-activity-spinner" aria-hidden="true" />
            Preparing PDF preview…
          </p>
        )}
        <div className="report-paper" hidden={error !== ""}>
          <canvas ref={canvasRef} aria-label={`PDF page ${page}`} />
          <div ref={textRef} className="textLayer" />
        </div>
      </div>
    </div>
  );
}
