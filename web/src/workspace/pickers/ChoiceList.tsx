import { useState, type KeyboardEvent } from "react";
import type { ChoiceChip, ChoiceGroups, ChoiceOption } from "../dialog/promptRequest";
import { chipIsChosen, countLine, matchesQuery, presentIds } from "./choiceFilter";

export interface ChoiceListProps {
  options: ChoiceOption[];
  chosen: string[];
  multi: boolean;
  emptyText?: string;
  quickPicks?: ChoiceChip[];
  groups?: ChoiceGroups;
  onChange: (ids: string[]) => void;
}

export const SEARCH_FROM = 8;
const GROUP_NAME_MAX = 24;

/** One or many choices from a list, with search, quick picks and saved groups. */
export function ChoiceList({
  options,
  chosen,
  multi,
  emptyText,
  quickPicks,
  groups,
  onChange,
}: ChoiceListProps) {
  const [query, setQuery] = useState("");
  const [groupList, setGroupList] = useState<ChoiceChip[]>(() => groups?.list ?? []);
  const [name, setName] = useState("");
  const [saveLine, setSaveLine] = useState<{ ok: boolean; text: string } | null>(null);

  if (options.length === 0) {
    return (
      <div className="zuvo-choice-empty" data-elev="in">
        {emptyText ?? "There is nothing to choose from yet."}
      </div>
    );
  }

  const searching = options.length >= SEARCH_FROM;
  const filtered = searching && query.trim() !== "";
  const shown = filtered ? options.filter((o) => matchesQuery(o, query)) : options;

  const toggle = (id: string) => {
    if (!multi) onChange([id]);
    else onChange(chosen.includes(id) ? chosen.filter((c) => c !== id) : [...chosen, id]);
  };
  const onRowKey = (event: KeyboardEvent, id: string) => {
    if (event.key !== " " && event.key !== "Enter") return;
    event.preventDefault();
    toggle(id);
  };
  const applyChip = (chip: ChoiceChip) => {
    setSaveLine(null);
    onChange(presentIds(chip, options));
  };
  const saveGroup = () => {
    const trimmed = name.trim();
    if (!groups || trimmed === "") return;
    const list = groups.onSave(trimmed, [...chosen]);
    if (list) {
      setGroupList(list);
      setName("");
      setSaveLine({ ok: true, text: `Saved — tap “${trimmed}” any time.` });
    } else {
      setSaveLine({
        ok: false,
        text: "Could not save: name it, tick at least one machine, and keep at most 12 groups.",
      });
    }
  };

  const chip = (c: ChoiceChip, group: boolean) => {
    const present = presentIds(c, options);
    const gone = present.length === 0;
    const isChosen = chipIsChosen(c, options, chosen);
    return (
      <span key={`${group ? "g" : "q"}-${c.label}`} className="zuvo-choice-chip-wrap">
        <button
          type="button"
          className="zuv-chip zuv-chip-s"
          aria-pressed={isChosen}
          data-chosen={isChosen || undefined}
          disabled={gone}
          title={gone ? "The machines in this group are no longer on this account." : undefined}
          onClick={() => applyChip(c)}
        >
          {c.label}
          <span className="zuvo-choice-chip-count">{present.length}</span>
        </button>
        {group && groups && (
          <button
            type="button"
            className="zuv-btn zuv-btn-inline"
            aria-label={`Forget the group ${c.label}`}
            onClick={() => setGroupList(groups.onDelete(c.label))}
          >
            <span className="ms" aria-hidden="true">
              close
            </span>
          </button>
        )}
      </span>
    );
  };

  return (
    <div className="zuvo-choice">
      {searching && (
        <div className="zuvo-choice-search" data-elev="in">
          <span className="ms" aria-hidden="true">
            search
          </span>
          <input
            type="text"
            autoFocus
            value={query}
            placeholder="Search by name, panel id or gateway…"
            aria-label="Search the list"
            onChange={(e) => setQuery(e.target.value)}
          />
          {query !== "" && (
            <button
              type="button"
              className="zuv-btn zuv-btn-inline"
              aria-label="Clear the search"
              onClick={() => setQuery("")}
            >
              <span className="ms" aria-hidden="true">
                close
              </span>
            </button>
          )}
        </div>
      )}
      {searching && (
        <div className="zuvo-choice-count">
          {countLine(options.length, shown.length, filtered, multi, chosen.length)}
        </div>
      )}
      {multi && ((quickPicks?.length ?? 0) > 0 || groupList.length > 0) && (
        <div className="zuvo-choice-chips">
          {quickPicks?.map((c) => chip(c, false))}
          {groupList.map((c) => chip(c, true))}
        </div>
      )}
      <div className="zuvo-choice-rows" role={multi ? "group" : "radiogroup"}>
        {shown.length === 0 && (
          <div className="zuvo-choice-none">Nothing here matches “{query.trim()}”.</div>
        )}
        {shown.map((o) => {
          const on = chosen.includes(o.id);
          return (
            <div
              key={o.id}
              role={multi ? "checkbox" : "radio"}
              aria-checked={on}
              tabIndex={0}
              className="zuvo-choice-row dcv-h5"
              data-elev={on ? "in" : undefined}
              data-multi={multi || undefined}
              onClick={() => toggle(o.id)}
              onKeyDown={(e) => onRowKey(e, o.id)}
            >
              <span className="zuvo-choice-mark" aria-hidden="true">
                {on && <span className="ms">check</span>}
              </span>
              <span className="zuvo-choice-text">
                <span className="zuvo-choice-label">{o.label}</span>
                {o.sub && <span className="zuvo-choice-sub">{o.sub}</span>}
              </span>
            </div>
          );
        })}
      </div>
      {multi && groups && chosen.length > 0 && (
        <div className="zuvo-choice-save">
          <input
            type="text"
            value={name}
            maxLength={GROUP_NAME_MAX}
            placeholder={`Name these ${chosen.length} machines to reuse them…`}
            aria-label="Name this selection as a group"
            onChange={(e) => setName(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                saveGroup();
              }
            }}
          />
          <button
            type="button"
            className="zuv-btn zuv-btn-s zuv-btn-secondary"
            disabled={name.trim() === ""}
            onClick={saveGroup}
          >
            Save group
          </button>
        </div>
      )}
      {saveLine && (
        <div className="zuvo-choice-saved" data-ok={saveLine.ok || undefined} role="status">
          {saveLine.text}
        </div>
      )}
    </div>
  );
}
