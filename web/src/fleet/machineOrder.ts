// The natural order every machine list uses: M2 before M10, numbered names first.

const DIGIT_RUN = /[0-9]+/;
const RUNS = /[0-9]+|[^0-9]+/g;
const isDigits = (text: string) => /^[0-9]/.test(text);

function compareDigitRuns(a: string, b: string): number {
  const x = a.replace(/^0+(?=[0-9])/, "");
  const y = b.replace(/^0+(?=[0-9])/, "");
  if (x.length !== y.length) return x.length - y.length;
  return x < y ? -1 : x > y ? 1 : 0;
}

const compareCodeUnits = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

export function compareNaturalText(a: string, b: string): number {
  const x = a.toLowerCase().match(RUNS) ?? [];
  const y = b.toLowerCase().match(RUNS) ?? [];
  for (let i = 0; i < Math.min(x.length, y.length); i += 1) {
    const order =
      isDigits(x[i]) && isDigits(y[i])
        ? compareDigitRuns(x[i], y[i])
        : compareCodeUnits(x[i], y[i]);
    if (order !== 0) return order;
  }
  return x.length - y.length;
}

export interface NaturalOrderKey {
  name?: string | null;
  id: string;
}

function countedName(key: NaturalOrderKey): string | null {
  const name = (key.name ?? "").trim();
  return name && name.toLowerCase() !== key.id.trim().toLowerCase() ? name : null;
}

const nameClass = (name: string | null) => (name === null ? 2 : DIGIT_RUN.test(name) ? 0 : 1);

export function naturalMachineOrder(a: NaturalOrderKey, b: NaturalOrderKey): number {
  const nameA = countedName(a);
  const nameB = countedName(b);
  const classA = nameClass(nameA);
  const classB = nameClass(nameB);
  if (classA !== classB) return classA - classB;
  if (nameA !== null && nameB !== null) {
    if (classA === 0) {
      const order = compareDigitRuns(DIGIT_RUN.exec(nameA)![0], DIGIT_RUN.exec(nameB)![0]);
      if (order !== 0) return order;
    }
    const order = compareNaturalText(nameA, nameB) || compareCodeUnits(nameA, nameB);
    if (order !== 0) return order;
  }
  return compareNaturalText(a.id, b.id) || compareCodeUnits(a.id, b.id);
}

/** A new list; ties keep the input order. */
export function sortMachinesNaturally<T>(
  items: readonly T[],
  keyOf: (item: T) => NaturalOrderKey,
): T[] {
  const keyed = items.map((item) => ({ item, key: keyOf(item) }));
  keyed.sort((a, b) => naturalMachineOrder(a.key, b.key));
  return keyed.map((entry) => entry.item);
}
