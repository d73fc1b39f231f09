import { useLayoutEffect, useRef, type ReactNode } from "react";

interface CoverableFrameProps {
  children: ReactNode;
  covered: boolean;
}

/** While a screen covers the workspace, nothing behind it can take focus or clicks. */
export function CoverableFrame({ children, covered }: CoverableFrameProps) {
  const outer = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    outer.current?.toggleAttribute("inert", covered);
  }, [covered]);
  return (
    <div ref={outer} className="zuvo-fit">
      <div className="zuvo-fit-stage">{children}</div>
    </div>
  );
}
