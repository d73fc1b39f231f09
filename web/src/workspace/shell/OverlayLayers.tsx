import { Suspense, type ReactNode } from "react";

/** One layer over the workspace: a slot that draws its content only while shown. */
export interface OverlayLayer {
  id: string;
  shown: boolean;
  /** Empty for a layer whose screen the app does not hand in. Lazy screens come from `lazyScreen`. */
  content: ReactNode;
}

/** In drawing order; each layer waits for its module behind its own boundary. */
export function OverlayLayers({ layers }: { layers: readonly OverlayLayer[] }) {
  return (
    <>
      {layers.map((layer) =>
        layer.shown && layer.content ? (
          <Suspense key={layer.id} fallback={null}>
            {layer.content}
          </Suspense>
        ) : null,
      )}
    </>
  );
}
