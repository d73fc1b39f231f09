// PDF.js and its worker script, fetched only when a preview is first shown. The worker is a
// same-origin module asset of the build, so the page's script policy covers it as it stands.
import type * as PdfJs from "pdfjs-dist";

export type PdfJsModule = typeof PdfJs;

export interface PdfLibrary {
  pdfjs: PdfJsModule;
  workerUrl: string;
}

export async function loadPdfLibrary(): Promise<PdfLibrary> {
  const [pdfjs, worker] = await Promise.all([
    import("pdfjs-dist"),
    import("pdfjs-dist/build/pdf.worker.min.mjs?url"),
  ]);
  return { pdfjs, workerUrl: worker.default };
}
