import { useEffect, useRef, type KeyboardEvent } from "react";
import { parseTime, writeTime, type ClockTime } from "./timeText";

export interface TimeChip {
  label: string;
  value: string;
}

export interface TimePickerProps {
  value: string;
  onChange: (time: string) => void;
  onCommit?: (time: string) => void;
  minuteStep?: number;
  quick?: TimeChip[];
  /** Lets a popover send Tab and Shift+Tab from the hour drum elsewhere. */
  hourDrumRef?: (el: HTMLElement | null) => void;
}

export const ROW_PX = 34;
const SETTLE_MS = 90;
const SMOOTH_IGNORE_MS = 400;

/** The time the picker shows: the value, or 06:00 when it does not parse; minutes rounded down to the step. */
export function shownTime(value: string, minuteStep = 5): ClockTime {
  const step = Math.max(1, Math.floor(minuteStep));
  const t = parseTime(value) ?? { hour: 6, minute: 0, pm: false };
  return { ...t, minute: Math.floor(t.minute / step) * step };
}

export function minuteRows(minuteStep = 5): number[] {
  const step = Math.max(1, Math.floor(minuteStep));
  const rows: number[] = [];
  for (let m = 0; m < 60; m += step) rows.push(m);
  return rows;
}

interface DrumProps {
  label: string;
  rows: string[];
  index: number;
  onPick: (index: number) => void;
  onCommit: () => void;
  drumRef?: (el: HTMLElement | null) => void;
}

function Drum({ label, rows, index, onPick, onCommit, drumRef }: DrumProps) {
  const box = useRef<HTMLDivElement | null>(null);
  const placed = useRef(false);
  const ignoreUntil = useRef(0);
  const settle = useRef<ReturnType<typeof setTimeout>>();
  const indexRef = useRef(index);
  indexRef.current = index;

  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const top = index * ROW_PX;
    if (Math.abs(el.scrollTop - top) < 1) {
      placed.current = true;
      return;
    }
    // a settle left by an earlier scroll would read the drum halfway to the new row
    clearTimeout(settle.current);
    const smooth = placed.current;
    if (smooth) ignoreUntil.current = Date.now() + SMOOTH_IGNORE_MS;
    if (typeof el.scrollTo === "function")
      el.scrollTo({ top, behavior: smooth ? "smooth" : "auto" });
    else el.scrollTop = top;
    placed.current = true;
  }, [index]);

  useEffect(() => () => clearTimeout(settle.current), []);

  const onScroll = () => {
    if (Date.now() < ignoreUntil.current) return;
    clearTimeout(settle.current);
    settle.current = setTimeout(() => {
      const el = box.current;
      if (!el) return;
      const nearest = Math.min(rows.length - 1, Math.max(0, Math.round(el.scrollTop / ROW_PX)));
      if (nearest !== indexRef.current) onPick(nearest);
    }, SETTLE_MS);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    const n = rows.length;
    const moves: Record<string, number> = {
      ArrowDown: (index + 1) % n,
      ArrowUp: (index - 1 + n) % n,
      Home: 0,
      End: n - 1,
    };
    if (event.key === "Enter") {
      event.preventDefault();
      onCommit();
    } else if (Object.hasOwn(moves, event.key)) {
      event.preventDefault();
      onPick(moves[event.key]);
    }
  };

  return (
    <div
      ref={(el) => {
        box.current = el;
        drumRef?.(el);
      }}
      className="zuvo-tp-drum"
      role="listbox"
      aria-label={label}
      tabIndex={0}
      onScroll={onScroll}
      onKeyDown={onKeyDown}
    >
      <div className="zuvo-tp-pad" aria-hidden="true" />
      <div className="zuvo-tp-pad" aria-hidden="true" />
      {rows.map((row, i) => (
        <div
          key={row}
          role="option"
          aria-selected={i === index}
          className="zuvo-tp-row"
          onClick={() => onPick(i)}
          onDoubleClick={onCommit}
        >
          {row}
        </div>
      ))}
      <div className="zuvo-tp-pad" aria-hidden="true" />
      <div className="zuvo-tp-pad" aria-hidden="true" />
    </div>
  );
}

const HOURS = Array.from({ length: 12 }, (_, i) => i + 1);

/** Three drums (hour, minute, AM/PM) that write the whole time back on every pick. */
export function TimePicker({
  value,
  onChange,
  onCommit,
  minuteStep = 5,
  quick,
  hourDrumRef,
}: TimePickerProps) {
  const time = shownTime(value, minuteStep);
  const minutes = minuteRows(minuteStep);
  const text = writeTime(time);
  const pick = (change: Partial<ClockTime>) => onChange(writeTime({ ...time, ...change }));
  const commit = () => onCommit?.(text);
  const two = (n: number) => String(n).padStart(2, "0");

  return (
    <div className="zuvo-tp">
      <div className="zuvo-tp-reading" aria-live="polite">
        <span key={text} className="zuvo-tp-digits">
          {time.hour}:{two(time.minute)}
        </span>
        <span className="zuvo-tp-half">{time.pm ? "PM" : "AM"}</span>
      </div>
      <div className="zuvo-tp-captions" aria-hidden="true">
        <span>HOUR</span>
        <span>MINUTE</span>
        <span>AM / PM</span>
      </div>
      <div className="zuvo-tp-drums">
        <div className="zuvo-tp-window" aria-hidden="true" />
        <Drum
          label="Hour"
          rows={HOURS.map(String)}
          index={time.hour - 1}
          onPick={(i) => pick({ hour: HOURS[i] })}
          onCommit={commit}
          drumRef={hourDrumRef}
        />
        <Drum
          label="Minute"
          rows={minutes.map(two)}
          index={Math.max(0, minutes.indexOf(time.minute))}
          onPick={(i) => pick({ minute: minutes[i] })}
          onCommit={commit}
        />
        <Drum
          label="Morning or afternoon"
          rows={["AM", "PM"]}
          index={time.pm ? 1 : 0}
          onPick={(i) => pick({ pm: i === 1 })}
          onCommit={commit}
        />
      </div>
      {quick && quick.length > 0 && (
        <div className="zuvo-tp-quick">
          {quick.map((chip) => (
            <button
              key={chip.label}
              type="button"
              className="zuv-chip zuv-chip-s"
              aria-pressed={chip.value === text}
              data-chosen={chip.value === text || undefined}
              onClick={() => onChange(chip.value)}
            >
              {chip.label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
