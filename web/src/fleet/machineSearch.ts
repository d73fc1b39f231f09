// Finding machines by name, id, worker, gateway or status. Letters and digits of
// every script count, so a machine named in Hindi or Tamil is found too.

export interface MachineSearchRow {
  name?: string;
  id?: string;
  nodeId?: string;
  worker?: string;
  workerCode?: string;
  gateway?: string;
  gatewayUid?: string;
  status?: string;
}

export type MachineSearchField = "name" | "id" | "worker" | "gateway" | "status";

/** Half-open range [start, end) of the text as written. */
export type TextRange = readonly [number, number];

export interface MachineSearchHit<T extends MachineSearchRow> {
  row: T;
  rank: number;
  field: MachineSearchField;
  range: TextRange | null;
}

export interface NormalizedSearchText {
  text: string;
  starts: number[];
  ends: number[];
}

const KEPT = /[\p{L}\p{M}\p{N}]/u;

export function normalizeSearchText(text: string | undefined | null): NormalizedSearchText {
  const result: NormalizedSearchText = { text: "", starts: [], ends: [] };
  if (!text) return result;
  let position = 0;
  for (const character of text) {
    const end = position + character.length;
    for (const lowered of character.toLowerCase()) {
      if (!KEPT.test(lowered)) continue;
      // Units are counted so a range maps back onto the text as written.
      for (let i = 0; i < lowered.length; i += 1) {
        result.text += lowered[i];
        result.starts.push(position);
        result.ends.push(end);
      }
    }
    position = end;
  }
  return result;
}

interface PreparedRow<T extends MachineSearchRow> {
  row: T;
  name: NormalizedSearchText;
  ids: string[];
  workers: string[];
  gateways: string[];
  status: string;
}

function prepare<T extends MachineSearchRow>(row: T): PreparedRow<T> {
  const plain = (value?: string) => normalizeSearchText(value).text;
  return {
    row,
    name: normalizeSearchText(row.name),
    ids: [plain(row.id), plain(row.nodeId)],
    workers: [plain(row.worker), plain(row.workerCode)],
    gateways: [plain(row.gateway), plain(row.gatewayUid)],
    status: plain(row.status),
  };
}

function rangeOf(name: NormalizedSearchText, at: number, length: number): TextRange {
  return [name.starts[at], name.ends[at + length - 1]];
}

function matchTerm<T extends MachineSearchRow>(
  prepared: PreparedRow<T>,
  term: string,
): MachineSearchHit<T> | null {
  const { row, name } = prepared;
  if (name.text.startsWith(term))
    return { row, rank: 0, field: "name", range: rangeOf(name, 0, term.length) };
  const at = name.text.indexOf(term);
  if (at >= 0) return { row, rank: 1, field: "name", range: rangeOf(name, at, term.length) };
  const contains = (texts: string[]) => texts.some((text) => text.includes(term));
  if (contains(prepared.ids)) return { row, rank: 2, field: "id", range: null };
  if (contains(prepared.workers)) return { row, rank: 3, field: "worker", range: null };
  if (contains(prepared.gateways)) return { row, rank: 4, field: "gateway", range: null };
  if ([...term].length >= 3 && prepared.status.startsWith(term))
    return { row, rank: 5, field: "status", range: null };
  return null;
}

function matchWords<T extends MachineSearchRow>(
  prepared: PreparedRow<T>,
  words: string[],
): MachineSearchHit<T> | null {
  if (words.length < 2) return null;
  const matches: MachineSearchHit<T>[] = [];
  for (const word of words) {
    const match = matchTerm(prepared, word);
    if (!match) return null;
    matches.push(match);
  }
  const weakest = matches.reduce((worst, match) => (match.rank > worst.rank ? match : worst));
  const firstInName = matches.find((match) => match.field === "name");
  return { ...weakest, rank: weakest.rank + 0.5, range: firstInName?.range ?? weakest.range };
}

export function machineSearch<T extends MachineSearchRow>(
  rows: readonly T[],
  query: string,
  limit = 8,
): { hits: MachineSearchHit<T>[]; more: number } {
  const whole = normalizeSearchText(query).text;
  if (!whole) return { hits: [], more: 0 };
  const words = query
    .split(/\s+/)
    .map((word) => normalizeSearchText(word).text)
    .filter(Boolean);
  const matches: MachineSearchHit<T>[] = [];
  for (const row of rows) {
    const prepared = prepare(row);
    const match = matchTerm(prepared, whole) ?? matchWords(prepared, words);
    if (match) matches.push(match);
  }
  matches.sort((a, b) => a.rank - b.rank);
  const shown = Math.max(1, Math.floor(limit));
  return { hits: matches.slice(0, shown), more: Math.max(0, matches.length - shown) };
}
