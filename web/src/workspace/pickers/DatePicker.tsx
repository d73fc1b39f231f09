import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import {
  addDays,
  addMonths,
  clampDay,
  isValidDay,
  longDayLabel,
  monthEnd,
  monthGrid,
  monthLabel,
  monthStart,
} from "./dayText";

export interface DatePickerProps {
  value: string;
  todayIso: string;
  minIso?: string;
  maxIso?: string;
  onChange: (day: string) => void;
  onCommit?: (day: string) => void;
}

interface Chip {
  label: string;
  day: string;
}

export function dateChips(today: string, min?: string, max?: string): Chip[] {
  const chips: Chip[] = [
    { label: "Today", day: today },
    { label: "Yesterday", day: addDays(today, -1) },
    { label: "A week ago", day: addDays(today, -7) },
  ];
  if (min && isValidDay(min) && min >= today) {
    chips.push(
      { label: "Tomorrow", day: addDays(today, 1) },
      { label: "In a week", day: addDays(today, 7) },
      { label: "In a month", day: addMonths(today, 1) },
    );
  }
  const inRange = (d: string) =>
    (!min || !isValidDay(min) || d >= min) && (!max || !isValidDay(max) || d <= max);
  return chips.filter((c) => inRange(c.day));
}

/** The day a grid key moves to, clamped into the range; null for keys the grid does not use. */
export function dayAfterKey(key: string, day: string, min?: string, max?: string): string | null {
  const moves: Record<string, () => string> = {
    ArrowLeft: () => addDays(day, -1),
    ArrowRight: () => addDays(day, 1),
    ArrowUp: () => addDays(day, -7),
    ArrowDown: () => addDays(day, 7),
    PageUp: () => addMonths(day, -1),
    PageDown: () => addMonths(day, 1),
    Home: () => (min && isValidDay(min) ? min : day),
    End: () => (max && isValidDay(max) ? max : day),
  };
  const move = Object.hasOwn(moves, key) ? moves[key] : undefined;
  return move ? clampDay(move(), min, max) : null;
}

const LETTERS = ["S", "M", "T", "W", "T", "F", "S"];

/** A month grid for picking one day inside an optional range. */
export function DatePicker({
  value,
  todayIso,
  minIso,
  maxIso,
  onChange,
  onCommit,
}: DatePickerProps) {
  const selected = isValidDay(value) ? value : todayIso;
  const [view, setView] = useState(() => ({
    shown: monthStart(selected),
    dir: "none" as "forward" | "back" | "none",
    lastSelected: selected,
  }));
  const grid = useRef<HTMLDivElement>(null);
  const focusNext = useRef(false);

  // The shown month follows a newly selected day into another month, but not the month buttons.
  if (selected !== view.lastSelected) {
    const month = monthStart(selected);
    const dir = month === view.shown ? view.dir : month > view.shown ? "forward" : "back";
    setView({ shown: month, dir, lastSelected: selected });
  }
  const { shown, dir } = view;

  useEffect(() => {
    if (!focusNext.current) return;
    focusNext.current = false;
    requestAnimationFrame(() =>
      grid.current?.querySelector<HTMLElement>("[aria-selected=true]")?.focus(),
    );
  });

  const min = minIso && isValidDay(minIso) ? minIso : undefined;
  const max = maxIso && isValidDay(maxIso) ? maxIso : undefined;
  const disabled = (d: string) => (min !== undefined && d < min) || (max !== undefined && d > max);
  const prevDisabled = min !== undefined && monthEnd(addMonths(shown, -1)) < min;
  const nextDisabled = max !== undefined && addMonths(shown, 1) > max;

  const turn = (months: number) => {
    setView({ ...view, shown: addMonths(shown, months), dir: months > 0 ? "forward" : "back" });
  };

  const press = (d: string) => {
    if (disabled(d)) return;
    if (d === selected) onCommit?.(d);
    else onChange(d);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onCommit?.(selected);
      return;
    }
    const next = dayAfterKey(event.key, selected, min, max);
    if (next === null) return;
    event.preventDefault();
    focusNext.current = true;
    if (next !== selected) onChange(next);
  };

  return (
    <div className="zuvo-cal">
      <div className="zuvo-cal-chips">
        {dateChips(todayIso, min, max).map((chip) => (
          <button
            key={chip.label}
            type="button"
            className="zuv-chip zuv-chip-s"
            data-chosen={chip.day === selected || undefined}
            aria-pressed={chip.day === selected}
            onClick={() => onChange(clampDay(chip.day, min, max))}
          >
            {chip.label}
          </button>
        ))}
      </div>
      <div className="zuvo-cal-bar">
        <button
          type="button"
          className="zuv-btn zuv-btn-icon zuv-btn-secondary"
          aria-label="Previous month"
          disabled={prevDisabled}
          onClick={() => turn(-1)}
        >
          <span className="ms" aria-hidden="true">
            chevron_left
          </span>
        </button>
        <span className="zuvo-cal-title" aria-live="polite">
          {monthLabel(shown)}
        </span>
        <button
          type="button"
          className="zuv-btn zuv-btn-icon zuv-btn-secondary"
          aria-label="Next month"
          disabled={nextDisabled}
          onClick={() => turn(1)}
        >
          <span className="ms" aria-hidden="true">
            chevron_right
          </span>
        </button>
      </div>
      <div className="zuvo-cal-week" aria-hidden="true">
        {LETTERS.map((l, i) => (
          <span key={i}>{l}</span>
        ))}
      </div>
      <div
        ref={grid}
        className="zuvo-cal-month"
        data-dir={dir}
        role="grid"
        key={shown}
        onKeyDown={onKeyDown}
      >
        {monthGrid(shown).map((d) => {
          const isSelected = d === selected;
          const off = disabled(d);
          return (
            <button
              key={d}
              type="button"
              role="gridcell"
              className="zuvo-cal-day"
              data-outside={d.slice(0, 7) !== shown.slice(0, 7) || undefined}
              data-today={(d === todayIso && !isSelected) || undefined}
              aria-selected={isSelected}
              aria-disabled={off || undefined}
              aria-label={longDayLabel(d)}
              tabIndex={isSelected ? 0 : -1}
              onClick={() => press(d)}
            >
              {Number(d.slice(8))}
            </button>
          );
        })}
      </div>
      <div className="zuvo-cal-long">{longDayLabel(selected)}</div>
    </div>
  );
}
