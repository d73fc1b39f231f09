// The PDF preview's sizes and zoom steps, apart from the library so they are checked alone.

export const PREVIEW_LOAD_TIMEOUT_MS = 30_000;
export const ZOOM_MIN = 0.1;
export const ZOOM_MAX = 3;
export const ZOOM_STEP = 0.25;
export const PIXEL_RATIO_MAX = 2;
export const CANVAS_PIXELS_MAX = 8_000_000;
export const PAPER_MARGIN = 32;
export const INITIAL_AREA: Size = { width: 600, height: 500 };

export const INVALID_PDF_TEXT = "The downloaded PDF is invalid. Generate the report again.";
export const PREVIEW_UNAVAILABLE_TEXT =
  "Preview is unavailable in this system webview. You can still save the report and open it in your PDF app.";
export const PAGE_FAILED_TEXT =
  "This page could not be previewed. The downloaded PDF is still available to save and open.";

export type FitMode = "page" | "width" | null;

export interface Size {
  width: number;
  height: number;
}

/** The room the paper may take inside its host. */
export function paperArea(clientWidth: number, clientHeight: number): Size {
  return {
    width: Math.max(1, clientWidth - PAPER_MARGIN),
    height: Math.max(1, clientHeight - PAPER_MARGIN),
  };
}

export function previewScale(fit: FitMode, area: Size, page: Size, zoom: number): number {
  if (fit === "page") return Math.min(area.width / page.width, area.height / page.height);
  if (fit === "width") return area.width / page.width;
  return zoom;
}

/** Sharp on dense screens, but never more than 8 megapixels for one page. */
export function canvasPixelRatio(deviceRatio: number | undefined, scaled: Size): number {
  const device = deviceRatio && deviceRatio > 0 ? deviceRatio : 1;
  return Math.min(
    device,
    PIXEL_RATIO_MAX,
    Math.sqrt(CANVAS_PIXELS_MAX / (scaled.width * scaled.height)),
  );
}

export function canvasPixels(scaled: Size, ratio: number): Size {
  return {
    width: Math.max(1, Math.floor(scaled.width * ratio)),
    height: Math.max(1, Math.floor(scaled.height * ratio)),
  };
}

export function zoomedScale(scale: number, direction: 1 | -1): number {
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, scale + direction * ZOOM_STEP));
}

/** The page a typed page number asks for: whole numbers within the document only. */
export function typedPage(text: string, pageCount: number): number | undefined {
  if (!/^\s*\d+\s*$/.test(text)) return undefined;
  const page = Number(text);
  return page >= 1 && page <= pageCount ? page : undefined;
}

/** What a failed load tells the user, and whether it condemns the file. */
export function loadFailure(error: unknown): { invalid: boolean; sentence: string } {
  const invalid = error instanceof Error && error.name === "InvalidPDFException";
  return { invalid, sentence: invalid ? INVALID_PDF_TEXT : PREVIEW_UNAVAILABLE_TEXT };
}

/** A render the preview itself stopped, or that a newer one replaced, is not a failure. */
export function isStoppedRender(error: unknown): boolean {
  return (
    error instanceof Error &&
    (error.name === "RenderingCancelledException" || error.name === "AbortException")
  );
}
