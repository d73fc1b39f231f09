import { useEffect, useRef } from "react";
import { MachineCard } from "../workspace/shared/MachineCard";
import { ScreenNow } from "../workspace/shared/screenNow";
import type { LiveAndMachinesRegion } from "./liveAndMachinesRegion";

export function MachineCardGrid({ floor }: { floor: LiveAndMachinesRegion }) {
  const endDrag = useRef(floor.endDrag);
  endDrag.current = floor.endDrag;
  useEffect(() => () => endDrag.current(), []);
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
      <div className="zuvo-machine-grid" data-arranging={floor.arranging || undefined}>
        {Array.from({ length: floor.connectingCards }, (_, i) => (
          <div key={`wait-${i}`} className="zuvo-machine-card zuvo-card-waiting" aria-hidden="true">
            <span className="zuvo-skel zuvo-skel-bar" style={{ width: "60%" }} />
            <span className="zuvo-skel zuvo-skel-block" />
            <span className="zuvo-skel zuvo-skel-bar" style={{ width: "80%" }} />
          </div>
        ))}
        <ScreenNow.Provider value={floor.cardsNowMs}>
          {floor.cards.map((card) => (
            <MachineCard key={card.key} card={card} />
          ))}
        </ScreenNow.Provider>
      </div>
    </section>
  );
}
