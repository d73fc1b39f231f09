// The view model's memory: a block is rebuilt only when one of the values it reads changed,
// so a clock tick leaves every block that does not read the clock as the very same object.

function sameArgs(a: readonly unknown[], b: readonly unknown[]): boolean {
  return a.length === b.length && a.every((value, i) => Object.is(value, b[i]));
}

/** Same keys, each value the same (Object.is). */
export function sameRecord(a: object, b: object): boolean {
  const keysA = Object.keys(a);
  if (keysA.length !== Object.keys(b).length) return false;
  const ra = a as Record<string, unknown>;
  const rb = b as Record<string, unknown>;
  return keysA.every((key) => Object.hasOwn(rb, key) && Object.is(ra[key], rb[key]));
}

/**
 * Remembers the last answer of a pure function and gives it back while every argument is
 * the same (Object.is); the view model's own blocks use it the way regions use their inputs.
 */
export function memoizeLast<A extends readonly unknown[], R>(
  fn: (...args: A) => R,
): (...args: A) => R {
  let last: { args: A; value: R } | null = null;
  return (...args: A) => {
    if (last && sameArgs(last.args, args)) return last.value;
    const value = fn(...args);
    last = { args, value };
    return value;
  };
}
