// The window's size and the tile holder's measured inner size, both followed as they change.
import { useEffect, useState, type RefObject } from "react";
import type { Size } from "./tvGrid";

const windowSize = (): Size => ({ width: window.innerWidth, height: window.innerHeight });

export function useWindowSize(): Size {
  const [size, setSize] = useState(windowSize);
  useEffect(() => {
    const onResize = () => setSize(windowSize());
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  return size;
}

/** The element's content box; null until it has been measured. */
export function useHolderSize(holder: RefObject<HTMLElement | null>): Size | null {
  const [size, setSize] = useState<Size | null>(null);
  useEffect(() => {
    const box = holder.current;
    if (!box || typeof ResizeObserver !== "function") return undefined;
    const observer = new ResizeObserver(([entry]) => {
      const { width, height } = entry.contentRect;
      if (width > 0 && height > 0)
        setSize((last) =>
          last && last.width === width && last.height === height ? last : { width, height },
        );
    });
    observer.observe(box);
    return () => observer.disconnect();
  }, [holder]);
  return size;
}
