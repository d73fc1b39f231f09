import { useEffect, useRef, useState, type FocusEvent } from "react";
import { MachineCard } from "./MachineCard";
import type { MachineCardModel } from "./machineCards";
import { ScreenNow } from "../../workspace/shared/screenNow";
import type { LiveAndMachinesRegion } from "./liveAndMachinesRegion";
import { useCardRowWindow } from "./useCardRowWindow";

const cardKeyOf = (node: EventTarget | null): string | null =>
  node instanceof Element
    ? (node.closest<HTMLElement>("[data-drag-key]")?.dataset.dragKey ?? null)
    : null;

/** The cards drawn wherever the grid is scrolled: the dragged one and the one holding the focus. */
function keptIndexes(cards: readonly MachineCardModel[], focusKey: string | null): number[] {
  const kept: number[] = [];
  cards.forEach((card, index) => {
    if (card.dragging || card.key === focusKey) kept.push(index);
  });
  return kept;
}

export function MachineCardGrid({ floor }: { floor: LiveAndMachinesRegion }) {
  const endDrag = useRef(floor.endDrag);
  endDrag.current = floor.endDrag;
  useEffect(() => () => endDrag.current(), []);
  const gridRef = useRef<HTMLDivElement>(null);
  const [focusKey, setFocusKey] = useState<string | null>(null);
  const parts = useCardRowWindow(gridRef, floor.cards.length, keptIndexes(floor.cards, focusKey));
  const onBlur = (event: FocusEvent) => {
    if (!gridRef.current?.contains(event.relatedTarget as Node | null)) setFocusKey(null);
  };
  return (
    <section className="zuvo-cards-scroll" aria-label="Machine cards">
      {floor.liveEmpty && (
        <p className="zuvo-floor-status" role="status">
          {floor.liveEmpty}
        </p>
      )}
      {floor.searchEmpty && (
        <p className="zuvo-floor-status" role="status">
          {floor.searchEmpty}
        </p>
      )}
      <div
        ref={gridRef}
        className="zuvo-machine-grid"
        style={{ gridTemplateColumns: floor.gridCols }}
        data-arranging={floor.arranging || undefined}
        onFocus={(event) => setFocusKey(cardKeyOf(event.target))}
        onBlur={onBlur}
      >
        {Array.from({ length: floor.connectingCards }, (_, i) => (
          <div key={`wait-${i}`} className="zuvo-machine-card zuvo-card-waiting" aria-hidden="true">
            <span className="zuvo-skel zuvo-skel-bar" style={{ width: "60%" }} />
            <span className="zuvo-skel zuvo-skel-block" />
            <span className="zuvo-skel zuvo-skel-bar" style={{ width: "80%" }} />
          </div>
        ))}
        <ScreenNow.Provider value={floor.cardsNowMs}>
          {parts.flatMap((part, i) =>
            part.kind === "skip"
              ? [
                  <div
                    key={`skip-${i}`}
                    className="zuvo-card-rows-skipped"
                    aria-hidden="true"
                    style={{ height: part.px }}
                  />,
                ]
              : floor.cards
                  .slice(part.start, part.end)
                  .map((card) => <MachineCard key={card.key} card={card} />),
          )}
        </ScreenNow.Provider>
      </div>
    </section>
  );
}
