import { sameFields } from "../../workspace/shared/keyedReuse";

/** Remembers the last answer and reuses it while every argument is the same value. */
export function lastResult<A extends readonly unknown[], R>(
  compute: (...args: A) => R,
): (...args: A) => R {
  let lastArgs: A | null = null;
  let last: R;
  return (...args: A) => {
    if (
      lastArgs &&
      lastArgs.length === args.length &&
      lastArgs.every((arg, i) => Object.is(arg, args[i]))
    )
      return last;
    last = compute(...args);
    lastArgs = args;
    return last;
  };
}

/** Like `lastResult` for a list and an options object compared field by field. */
export function lastResultShallow<L, O extends object, R>(
  compute: (list: L, options: O) => R,
): (list: L, options: O) => R {
  let last: { list: L; options: O; result: R } | null = null;
  return (list, options) => {
    if (last && Object.is(last.list, list) && sameFields(last.options, options)) return last.result;
    const result = compute(list, options);
    last = { list, options, result };
    return result;
  };
}
