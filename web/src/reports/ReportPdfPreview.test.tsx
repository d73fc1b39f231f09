import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ReportPdfPreview } from "./ReportPdfPreview";
import {
  INVALID_PDF_TEXT,
  PAGE_FAILED_TEXT,
  PREVIEW_LOAD_TIMEOUT_MS,
  PREVIEW_UNAVAILABLE_TEXT,
} from "./previewGeometry";
import type { ReportDocument } from "./reportTypes";

const library = vi.hoisted(() => ({ load: vi.fn() }));
vi.mock("./pdfLibrary", () => ({ loadPdfLibrary: library.load }));

// A landscape A4 page at scale 1.
const PAGE = { width: 842, height: 595 };

class FakeWorker extends EventTarget {
  static made: FakeWorker[] = [];
  terminate = vi.fn();
  constructor(
    readonly url: string,
    readonly options: WorkerOptions,
  ) {
    super();
    FakeWorker.made.push(this);
  }
}

let resize: (() => void) | null = null;
class FakeResizeObserver {
  constructor(callback: () => void) {
    resize = callback;
  }
  observe() {}
  disconnect() {}
}

const host = { width: 0, height: 0 };
function setHost(width: number, height: number) {
  host.width = width;
  host.height = height;
}

interface Rendered {
  page: number;
  scale: number;
  ratio: number;
  pixels: number;
}

interface FakeLibrary {
  opening?: Promise<void>;
  pages?: number;
  failingPage?: number;
}

function fakeLibrary({ opening = Promise.resolve(), pages = 3, failingPage }: FakeLibrary = {}) {
  const renders: Rendered[] = [];
  const released: number[] = [];
  const pageOf = (number: number) => ({
    cleanup: () => void released.push(number),
    getViewport: ({ scale }: { scale: number }) => ({
      width: PAGE.width * scale,
      height: PAGE.height * scale,
      scale,
    }),
    streamTextContent: () => ({}),
    render: (params: {
      canvas: HTMLCanvasElement;
      viewport: { scale: number };
      transform?: number[];
    }) => {
      renders.push({
        page: number,
        scale: params.viewport.scale,
        ratio: params.transform?.[0] ?? 1,
        pixels: params.canvas.width * params.canvas.height,
      });
      return {
        promise: number === failingPage ? Promise.reject(new Error("draw")) : Promise.resolve(),
        cancel: vi.fn(),
      };
    },
  });
  const pdf = { numPages: pages, getPage: async (number: number) => pageOf(number) };
  const getDocument = vi.fn((_params: { data: Uint8Array; useWasm: boolean }) => ({
    promise: opening.then(() => pdf),
    destroy: vi.fn(async () => {}),
  }));
  class TextLayer {
    render = async () => {};
    cancel = vi.fn();
  }
  const pdfjs = { getDocument, TextLayer, PDFWorker: { create: () => ({ destroy: vi.fn() }) } };
  library.load.mockResolvedValue({ pdfjs, workerUrl: "/assets/pdf.worker.mjs" });
  return { getDocument, renders, released };
}

const DOCUMENT: ReportDocument = {
  filename: "Report.pdf",
  bytes: new Uint8Array([0x25, 0x50, 0x44, 0x46, 0x2d, 1, 2, 3]),
  format: "pdf",
  xlsxId: null,
};

function show() {
  const onUnavailable = vi.fn();
  const onInvalid = vi.fn();
  render(
    <ReportPdfPreview document={DOCUMENT} onUnavailable={onUnavailable} onInvalid={onInvalid} />,
  );
  return { onUnavailable, onInvalid };
}

const zoomLevel = () => screen.getByLabelText("Zoom level").textContent;

beforeEach(() => {
  FakeWorker.made = [];
  resize = null;
  setHost(2000, 627);
  vi.stubGlobal("Worker", FakeWorker);
  vi.stubGlobal("ResizeObserver", FakeResizeObserver);
  vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockImplementation(() => host.width);
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(() => host.height);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("loading", () => {
  it("opens a copy of the bytes through a module worker, without WebAssembly", async () => {
    const { getDocument, renders } = fakeLibrary();
    const { onUnavailable } = show();
    await waitFor(() => expect(renders).toHaveLength(1));
    expect(FakeWorker.made[0]).toMatchObject({
      url: "/assets/pdf.worker.mjs",
      options: { type: "module" },
    });
    const params = getDocument.mock.calls[0]![0];
    expect(params.data).not.toBe(DOCUMENT.bytes);
    expect([...params.data]).toEqual([...DOCUMENT.bytes]);
    expect(params.useWasm).toBe(false);
    await waitFor(() => expect(onUnavailable).toHaveBeenLastCalledWith(false));
    expect(screen.getByText(/of 3/)).toBeTruthy();
  });

  it.each([
    ["InvalidPDFException", INVALID_PDF_TEXT, true],
    ["UnknownErrorException", PREVIEW_UNAVAILABLE_TEXT, false],
  ])("a load failure named %s shows its sentence", async (name, sentence, invalid) => {
    fakeLibrary({ opening: Promise.reject(Object.assign(new Error("x"), { name })) });
    const { onUnavailable, onInvalid } = show();
    expect(await screen.findByText(sentence)).toBeTruthy();
    if (invalid) {
      expect(onInvalid).toHaveBeenCalledExactlyOnceWith(INVALID_PDF_TEXT);
      expect(onUnavailable).not.toHaveBeenCalled();
    } else {
      expect(onUnavailable).toHaveBeenCalledExactlyOnceWith(true);
      expect(onInvalid).not.toHaveBeenCalled();
    }
    expect(FakeWorker.made[0]!.terminate).toHaveBeenCalled();
  });

  it("a worker that fails to start makes the preview unavailable", async () => {
    fakeLibrary({ opening: new Promise(() => {}) });
    const { onUnavailable } = show();
    await waitFor(() => expect(FakeWorker.made).toHaveLength(1));
    act(() => void FakeWorker.made[0]!.dispatchEvent(new Event("error")));
    expect(screen.getByText(PREVIEW_UNAVAILABLE_TEXT)).toBeTruthy();
    expect(onUnavailable).toHaveBeenCalledExactlyOnceWith(true);
  });

  it("gives up after 30 seconds without a document", async () => {
    vi.useFakeTimers();
    fakeLibrary({ opening: new Promise(() => {}) });
    const { onUnavailable } = show();
    await act(() => vi.advanceTimersByTimeAsync(PREVIEW_LOAD_TIMEOUT_MS - 1));
    expect(screen.queryByText(PREVIEW_UNAVAILABLE_TEXT)).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(screen.getByText(PREVIEW_UNAVAILABLE_TEXT)).toBeTruthy();
    expect(onUnavailable).toHaveBeenCalledExactlyOnceWith(true);
  });
});

describe("zoom and pages", () => {
  it("zooms out from 0.2 to 0.1 and stops there", async () => {
    setHost(2000, 32 + PAGE.height * 0.2);
    fakeLibrary();
    show();
    await waitFor(() => expect(zoomLevel()).toBe("20%"));
    fireEvent.click(screen.getByRole("button", { name: "Zoom out" }));
    await waitFor(() => expect(zoomLevel()).toBe("10%"));
    expect(screen.getByRole("button", { name: "Zoom out" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "Fit page" }).getAttribute("aria-pressed")).toBe(
      "false",
    );
  });

  it("zooms in from 2.9 to 3 and stops there", async () => {
    setHost(2000, 32 + PAGE.height * 0.4);
    fakeLibrary();
    show();
    await waitFor(() => expect(zoomLevel()).toBe("40%"));
    for (let step = 0; step < 10; step += 1) {
      const before = zoomLevel();
      fireEvent.click(screen.getByRole("button", { name: "Zoom in" }));
      await waitFor(() => expect(zoomLevel()).not.toBe(before));
    }
    expect(zoomLevel()).toBe("290%");
    fireEvent.click(screen.getByRole("button", { name: "Zoom in" }));
    await waitFor(() => expect(zoomLevel()).toBe("300%"));
    expect(screen.getByRole("button", { name: "Zoom in" })).toHaveProperty("disabled", true);
  });

  it("takes only whole page numbers within the document", async () => {
    const { renders } = fakeLibrary();
    show();
    const field = await screen.findByLabelText("Page number");
    await waitFor(() => expect(renders).toHaveLength(1));
    for (const text of ["0", "4"]) fireEvent.change(field, { target: { value: text } });
    expect(screen.getByLabelText("PDF page 1")).toBeTruthy();
    fireEvent.change(field, { target: { value: "3" } });
    await waitFor(() => expect(renders.at(-1)?.page).toBe(3));
    expect(screen.getByRole("button", { name: "Next page" })).toHaveProperty("disabled", true);
  });

  it("keeps a large page on a ratio-3 screen at ratio 2 or less and 8 megapixels", async () => {
    vi.stubGlobal("devicePixelRatio", 3);
    setHost(3000, 2200);
    const { renders } = fakeLibrary();
    show();
    await waitFor(() => expect(renders).toHaveLength(1));
    expect(renders[0]!.ratio).toBeLessThanOrEqual(2);
    expect(renders[0]!.ratio).toBeGreaterThan(1);
    expect(renders[0]!.pixels).toBeLessThanOrEqual(8_000_000);
  });

  it("re-renders at the new width when fitted to width and resized", async () => {
    const { renders } = fakeLibrary();
    show();
    await waitFor(() => expect(renders).toHaveLength(1));
    fireEvent.click(screen.getByRole("button", { name: "Fit width" }));
    await waitFor(() => expect(renders.at(-1)?.scale).toBeCloseTo((2000 - 32) / PAGE.width));
    setHost(1000, 627);
    act(() => resize?.());
    await waitFor(() => expect(renders.at(-1)?.scale).toBeCloseTo((1000 - 32) / PAGE.width));
  });

  it("gives back the pages paged far away and draws them again on coming back", async () => {
    const { renders, released } = fakeLibrary({ pages: 10 });
    show();
    const field = await screen.findByLabelText("Page number");
    for (let page = 2; page <= 6; page++) {
      fireEvent.click(screen.getByRole("button", { name: "Next page" }));
      await waitFor(() => expect(renders.at(-1)?.page).toBe(page));
    }
    expect(released).toEqual([1, 2, 3]);
    fireEvent.change(field, { target: { value: "1" } });
    await waitFor(() => expect(renders.at(-1)?.page).toBe(1));
    expect(released).toEqual([1, 2, 3, 4, 5, 6]);
  });

  it("a page that fails to draw shows its sentence and the next page still draws", async () => {
    const { renders } = fakeLibrary({ failingPage: 2 });
    const { onUnavailable } = show();
    await waitFor(() => expect(renders).toHaveLength(1));
    fireEvent.click(screen.getByRole("button", { name: "Next page" }));
    expect(await screen.findByText(PAGE_FAILED_TEXT)).toBeTruthy();
    expect(onUnavailable).toHaveBeenLastCalledWith(true);
    fireEvent.click(screen.getByRole("button", { name: "Next page" }));
    await waitFor(() => expect(screen.queryByText(PAGE_FAILED_TEXT)).toBeNull());
    await waitFor(() => expect(onUnavailable).toHaveBeenLastCalledWith(false));
    expect(renders.at(-1)?.page).toBe(3);
  });
});
