// The row of story rings at the top of the Live screen, drawn into the page's slot.
import { memo, useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { Icon } from "../../theme/controls/controls";
import { STORY_SLOT_ID } from "../../workspace/screens";
import type { DayStory } from "./dayStory";
import type { StripModel, StoryRing, WaitingRing } from "./storyStrip";
import "./stories.css";

export interface StoryStripProps {
  model: StripModel;
  onOpen: (story: DayStory) => void;
  onOpenReports: () => void;
}

/** The Live page may mount after the strip and come and go; watch for its slot. */
function useStorySlot(): HTMLElement | null {
  const [slot, setSlot] = useState<HTMLElement | null>(null);
  useEffect(() => {
    const find = () => setSlot(document.getElementById(STORY_SLOT_ID));
    find();
    if (typeof MutationObserver !== "function") return;
    const watcher = new MutationObserver(find);
    watcher.observe(document.body, { childList: true, subtree: true });
    return () => watcher.disconnect();
  }, []);
  return slot;
}

function Waiting({ ring, open, toggle }: { ring: WaitingRing; open: boolean; toggle: () => void }) {
  return (
    <button
      type="button"
      className="zuvo-story-ring zuvo-story-waiting"
      aria-label={ring.name}
      aria-expanded={open}
      onClick={toggle}
    >
      <svg className="zuvo-story-circle" viewBox="0 0 48 48" aria-hidden="true">
        <circle
          cx="24"
          cy="24"
          r="22.5"
          fill="none"
          stroke="var(--ink3)"
          strokeWidth="1.2"
          strokeDasharray="3 4.5"
        />
      </svg>
      <span className="zuvo-story-face">
        <Icon name="schedule" />
      </span>
      <span className="zuvo-story-label">{ring.label}</span>
      <span className="zuvo-story-caption">{ring.caption}</span>
    </button>
  );
}

function Ring({ ring, onOpen }: { ring: StoryRing; onOpen: (story: DayStory) => void }) {
  return (
    <button
      type="button"
      className="zuvo-story-ring"
      aria-label={ring.name}
      data-fresh={ring.fresh ? "" : undefined}
      onClick={() => onOpen(ring.story)}
    >
      <svg className="zuvo-story-circle" viewBox="0 0 48 48" aria-hidden="true">
        <defs>
          <linearGradient
            id={`zuvo-story-fresh-${ring.story.local_date}`}
            x1="0"
            y1="0"
            x2="1"
            y2="1"
          >
            <stop offset="0" stopColor="var(--cy)" />
            <stop offset="1" stopColor="var(--ind)" />
          </linearGradient>
        </defs>
        <circle
          cx="24"
          cy="24"
          r="22.5"
          fill="none"
          stroke={ring.fresh ? `url(#zuvo-story-fresh-${ring.story.local_date})` : "var(--ink3)"}
          strokeWidth={ring.fresh ? 2.6 : 1.4}
        />
      </svg>
      {/* The ring's name holds the date, so the face draws it without text of its own. */}
      <span className="zuvo-story-face" aria-hidden="true">
        <span className="zuvo-story-day" data-face={ring.day} />
        <span className="zuvo-story-weekday" data-face={ring.weekday} />
      </span>
      <span className="zuvo-story-label">{ring.label}</span>{" "}
      <span className="zuvo-story-caption">{ring.caption}</span>
    </button>
  );
}

function StoryStripView({ model, onOpen, onOpenReports }: StoryStripProps) {
  const slot = useStorySlot();
  const row = useRef<HTMLDivElement>(null);
  const [popUp, setPopUp] = useState(false);
  const waiting = model.waiting;
  if (popUp && !waiting) setPopUp(false);

  useEffect(() => {
    if (!popUp) return;
    const outside = (event: MouseEvent) => {
      if (!row.current?.contains(event.target as Node)) setPopUp(false);
    };
    const escape = (event: KeyboardEvent) => {
      if (event.key === "Escape") setPopUp(false);
    };
    document.addEventListener("mousedown", outside);
    document.addEventListener("keydown", escape);
    return () => {
      document.removeEventListener("mousedown", outside);
      document.removeEventListener("keydown", escape);
    };
  }, [popUp]);

  if (!slot || (model.rings.length === 0 && !waiting)) return null;
  return createPortal(
    <div className="zuvo-story-strip" ref={row}>
      <div className="zuvo-story-row">
        {waiting && <Waiting ring={waiting} open={popUp} toggle={() => setPopUp((o) => !o)} />}
        {model.rings.map((ring) => (
          <Ring key={ring.story.local_date} ring={ring} onOpen={onOpen} />
        ))}
      </div>
      {popUp && waiting && (
        <div className="zuvo-story-popup" role="dialog" aria-label={waiting.title}>
          <strong>{waiting.title}</strong>
          <p>{waiting.body}</p>
          <button
            type="button"
            onClick={() => {
              setPopUp(false);
              onOpenReports();
            }}
          >
            {waiting.openReport}
            <Icon name="chevron_right" />
          </button>
        </div>
      )}
    </div>,
    slot,
  );
}

export const StoryStrip = memo(StoryStripView);
