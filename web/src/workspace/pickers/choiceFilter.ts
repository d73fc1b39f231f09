import type { ChoiceChip, ChoiceOption } from "../dialog/promptRequest";

/** Every blank-separated word of the query must occur in the option's label and sub. */
export function matchesQuery(option: ChoiceOption, query: string): boolean {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  const hay = `${option.label} ${option.sub ?? ""}`.toLowerCase();
  return words.every((w) => hay.includes(w));
}

/** The chip's ids that are still among the options. */
export function presentIds(chip: ChoiceChip, options: readonly ChoiceOption[]): string[] {
  const known = new Set(options.map((o) => o.id));
  return chip.ids.filter((id) => known.has(id));
}

export function chipIsChosen(
  chip: ChoiceChip,
  options: readonly ChoiceOption[],
  chosen: readonly string[],
): boolean {
  const ids = new Set(presentIds(chip, options));
  const now = new Set(chosen);
  return ids.size > 0 && ids.size === now.size && [...ids].every((id) => now.has(id));
}

export function countLine(
  total: number,
  shown: number,
  filtered: boolean,
  multi: boolean,
  chosen: number,
): string {
  const base = filtered ? `${shown} of ${total}` : `${total} in this factory`;
  return multi ? `${base} · ${chosen} selected` : base;
}
