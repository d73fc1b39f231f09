import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { PICKER_BLUR_CLOSE_MS, pickerKey, pickerRowDelayMs } from "../machinePickerKeys";
import {
  chipTitle,
  NO_PICKER_MATCH_HINT,
  noPickerMatch,
  pickerFooter,
  pickerHits,
  stripFade,
  type MachinePickerRow,
  type StripFade,
} from "./machinePicker";
import "./machinePicker.css";

const LIST_ID = "zuvo-mp-hits";

function ChipStrip({ rows }: { rows: readonly MachinePickerRow[] }) {
  const strip = useRef<HTMLDivElement>(null);
  const [fade, setFade] = useState<StripFade>("none");
  const selectedKey = rows.find((row) => row.selected)?.key ?? null;

  useEffect(() => {
    const element = strip.current;
    if (!element) return undefined;
    const measure = () =>
      setFade(stripFade(element.scrollLeft, element.clientWidth, element.scrollWidth));
    // A plain wheel turns the strip sideways, not the page; React's wheel listener is passive.
    const onWheel = (event: WheelEvent) => {
      if (event.deltaX !== 0 || event.deltaY === 0) return;
      if (element.scrollWidth - element.clientWidth <= 1) return;
      event.preventDefault();
      element.scrollLeft += event.deltaY;
    };
    measure();
    element.addEventListener("scroll", measure, { passive: true });
    element.addEventListener("wheel", onWheel, { passive: false });
    window.addEventListener("resize", measure);
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    observer?.observe(element);
    return () => {
      element.removeEventListener("scroll", measure);
      element.removeEventListener("wheel", onWheel);
      window.removeEventListener("resize", measure);
      observer?.disconnect();
    };
  }, [rows.length]);

  useEffect(() => {
    if (selectedKey === null) return;
    const chip = strip.current?.querySelector<HTMLElement>('[aria-pressed="true"]');
    chip?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  }, [selectedKey]);

  const choose = (row: MachinePickerRow) => {
    strip.current?.closest(".zuvo-page")?.scrollTo?.({ top: 0 });
    row.go();
  };
  return (
    <div
      ref={strip}
      className="zuvo-mp-strip"
      role="toolbar"
      aria-label="Machines"
      data-fade={fade}
    >
      {rows.map((row) => (
        <button
          key={row.key}
          type="button"
          className="zuvo-mp-chip"
          aria-pressed={row.selected}
          title={chipTitle(row)}
          onClick={() => choose(row)}
        >
          {row.name}
        </button>
      ))}
    </div>
  );
}

function Search({ rows }: { rows: readonly MachinePickerRow[] }) {
  const field = useRef<HTMLInputElement>(null);
  const [text, setText] = useState("");
  const [focused, setFocused] = useState(false);
  const [highlight, setHighlight] = useState<number | null>(null);
  const blurTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (blurTimer.current !== null) clearTimeout(blurTimer.current);
    },
    [],
  );

  const { hits, more } = pickerHits(rows, text);
  const open = focused && text !== "";
  const pick = (row: MachinePickerRow) => {
    row.go();
    setText("");
    setHighlight(null);
    field.current?.blur();
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    const outcome = pickerKey({ text, highlight }, event.key, hits.length);
    if (outcome.act === "none") return;
    // The workspace's own Escape would clear the machine.
    event.preventDefault();
    event.stopPropagation();
    if (outcome.act === "move") setHighlight(outcome.highlight);
    else if (outcome.act === "pick") pick(hits[outcome.index].row);
    else if (outcome.act === "clear") {
      setText("");
      setHighlight(null);
    } else field.current?.blur();
  };
  return (
    <div className="zuvo-mp-search">
      <input
        ref={field}
        className="zuvo-mp-field"
        role="combobox"
        aria-label="Find a machine"
        aria-expanded={open}
        aria-controls={LIST_ID}
        aria-autocomplete="list"
        placeholder="Find a machine — name, ID, worker…"
        autoComplete="off"
        spellCheck={false}
        value={text}
        onChange={(event) => {
          setText(event.target.value);
          setHighlight(null);
        }}
        onKeyDown={onKeyDown}
        onFocus={() => {
          if (blurTimer.current !== null) clearTimeout(blurTimer.current);
          setFocused(true);
        }}
        onBlur={() => {
          // Late, so that a click on a hit still lands.
          blurTimer.current = setTimeout(() => setFocused(false), PICKER_BLUR_CLOSE_MS);
        }}
      />
      {text !== "" && (
        <button
          type="button"
          className="zuvo-mp-clear"
          aria-label="Clear the search"
          onClick={() => {
            setText("");
            setHighlight(null);
          }}
        >
          ESC
        </button>
      )}
      {open && (
        <div className="zuvo-mp-list" id={LIST_ID} role="listbox" aria-label="Machines found">
          {hits.length === 0 ? (
            <div className="zuvo-mp-empty">
              <div>{noPickerMatch(text)}</div>
              <div className="zuvo-mp-sub">{NO_PICKER_MATCH_HINT}</div>
            </div>
          ) : (
            <>
              {hits.map((hit, index) => (
                <div
                  key={hit.row.key}
                  className="zuvo-mp-hit"
                  role="option"
                  aria-selected={index === highlight}
                  style={{ animationDelay: `${pickerRowDelayMs(index)}ms` }}
                  onClick={() => pick(hit.row)}
                >
                  <span className="zuvo-mp-dot" style={{ background: hit.row.statusInk }} />
                  <span className="zuvo-mp-hit-text">
                    <span className="zuvo-mp-name">
                      {hit.before}
                      {hit.mark && <mark>{hit.mark}</mark>}
                      {hit.after}
                    </span>
                    <span className="zuvo-mp-sub">{hit.sub}</span>
                  </span>
                  <span className="zuvo-mp-status" style={{ color: hit.row.statusInk }}>
                    {hit.row.status}
                  </span>
                  {hit.why && <span className="zuvo-mp-why">{hit.why}</span>}
                </div>
              ))}
              <div className="zuvo-mp-footer">
                <span>{pickerFooter(hits.length, more)}</span>
                <span>↑↓ then ↵</span>
              </div>
            </>
          )}
        </div>
      )}
    </div>
  );
}

/** Drawn into the machine header's slot; nothing while the slot is absent. */
export function MachinePicker({
  slotId,
  rows,
}: {
  slotId: string;
  rows: readonly MachinePickerRow[];
}) {
  const [slot, setSlot] = useState<HTMLElement | null>(null);
  useLayoutEffect(() => setSlot(document.getElementById(slotId)), [slotId]);
  if (!slot) return null;
  return createPortal(
    <div className="zuvo-mp">
      <ChipStrip rows={rows} />
      <Search rows={rows} />
    </div>,
    slot,
  );
}
