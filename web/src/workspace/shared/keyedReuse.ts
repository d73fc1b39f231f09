// Lists whose items keep their identity while what they are drawn from stays the same, so a
// memoised view of an unchanged item is skipped when one item of hundreds changes.

import { isRecord } from "../../runtime/records";

type Fields = Record<string, unknown>;

function keyCount(record: Fields): number {
  let count = 0;
  for (const key in record) if (Object.hasOwn(record, key)) count += 1;
  return count;
}

/** The same own fields with the same values (Object.is). Plain loops: this compares every card of the floor on every tick. */
export function sameFields(left: object, right: object): boolean {
  const a = left as Fields;
  const b = right as Fields;
  let count = 0;
  for (const key in a) {
    if (!Object.hasOwn(a, key)) continue;
    if (!Object.hasOwn(b, key) || !Object.is(a[key], b[key])) return false;
    count += 1;
  }
  return count === keyCount(b);
}

/** Each value the same (Object.is), or both records with the same values. */
export function sameParts(a: object, b: object): boolean {
  const left = a as Fields;
  const right = b as Fields;
  let count = 0;
  for (const key in left) {
    if (!Object.hasOwn(left, key)) continue;
    const x = left[key];
    const y = right[key];
    if (!Object.is(x, y) && !(isRecord(x) && isRecord(y) && sameFields(x, y))) return false;
    count += 1;
  }
  return count === keyCount(right);
}

/**
 * Builds one item per parts record; for a key whose parts equal the last build's (see
 * `sameParts`), the last item is handed back. `build` must read nothing but its parts.
 */
export function keyedReuse<P extends { key: string }, R>(
  build: (parts: P) => R,
): (list: readonly P[]) => R[] {
  let previous = new Map<string, { parts: P; item: R }>();
  return (list) => {
    const next = new Map<string, { parts: P; item: R }>();
    const items = list.map((parts) => {
      const last = previous.get(parts.key);
      const entry = last && sameParts(last.parts, parts) ? last : { parts, item: build(parts) };
      next.set(parts.key, entry);
      return entry.item;
    });
    previous = next;
    return items;
  };
}
