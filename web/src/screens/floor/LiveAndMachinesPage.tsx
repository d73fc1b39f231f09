import { STORY_SLOT_ID } from "../../workspace/screens";
import { KpiStrip } from "../../workspace/shared/KpiStrip";
import type { PageProps } from "../../workspace/viewModel/types";
import { BestSpeedsModal } from "./BestSpeedsModal";
import { FleetToolbar, FloorMapPanel, NeedsYouNowPanel } from "./FloorPanels";
import { MachineCardGrid } from "./MachineCardGrid";
import { ShiftDigestBand } from "./ShiftDigestBand";
import { ShiftHero } from "./ShiftHero";
import "./floor.css";

/** The Live and Machines screens, drawn from the view model's floor and live-shift regions. */
export function LiveAndMachinesPage({ vm }: PageProps) {
  const floor = vm.floor;
  const live = vm.shift;
  if (!floor || !floor.isLiveOrFleet) return <div className="zuvo-page" />;
  return (
    <div className="zuvo-page zuvo-live-page">
      {floor.isLive && <div id={STORY_SLOT_ID} />}
      {floor.isLive && live && (
        <ShiftHero
          shift={live.shift}
          rollQueue={live.rollQueue}
          rollQueueEmpty={live.rollQueueEmpty}
        />
      )}
      <KpiStrip tiles={floor.pageKpis} />
      {floor.isLive && vm.shiftDigest && <ShiftDigestBand digest={vm.shiftDigest} />}
      {floor.isFleet && <FleetToolbar floor={floor} />}
      {floor.liveFloor && (
        <div className="zuvo-live-floor">
          <NeedsYouNowPanel floor={floor} />
          <FloorMapPanel floor={floor} />
        </div>
      )}
      {floor.showCards && <MachineCardGrid floor={floor} />}
      {vm.bestSpeeds && <BestSpeedsModal region={vm.bestSpeeds} root={vm.rootRef.current} />}
    </div>
  );
}
