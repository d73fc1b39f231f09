export interface AnimatedNumber {
  prefix: string;
  suffix: string;
  value: number;
  decimals: number;
  /** Sizes of the last digit group and the one before it; null without thousands separators. */
  groups: { last: number; before: number } | null;
}

const FIGURE = /^([^\d-]*)(-?)(\d+(?:,\d{2,3})*)(?:\.(\d+))?(\D*)$/;

export function parseAnimatedNumber(text: string): AnimatedNumber | null {
  const m = FIGURE.exec(text);
  if (!m) return null;
  const [, prefix, minus, intPart, fraction = "", suffix] = m;
  const parts = intPart.split(",");
  const value = Number(`${minus}${parts.join("")}${fraction ? `.${fraction}` : ""}`);
  if (!Number.isFinite(value)) return null;
  const groups =
    parts.length > 1
      ? {
          last: parts[parts.length - 1].length,
          before:
            parts.length > 2 ? parts[parts.length - 2].length : parts[parts.length - 1].length,
        }
      : null;
  return { prefix, suffix, value, decimals: fraction.length, groups };
}

function group(digits: string, groups: AnimatedNumber["groups"]): string {
  if (!groups || digits.length <= groups.last) return digits;
  const tail = digits.slice(-groups.last);
  let head = digits.slice(0, -groups.last);
  const out: string[] = [tail];
  while (head.length > groups.before) {
    out.unshift(head.slice(-groups.before));
    head = head.slice(0, -groups.before);
  }
  out.unshift(head);
  return out.join(",");
}

/** Writes a value in the same shape as the figure it was read from. */
export function formatAnimatedNumber(value: number, shape: AnimatedNumber): string {
  const fixed = Math.abs(value).toFixed(shape.decimals);
  const [intDigits, fraction] = fixed.split(".");
  const negative = value < 0 && Number(fixed) !== 0;
  const body = group(intDigits, shape.groups) + (fraction ? `.${fraction}` : "");
  return `${shape.prefix}${negative ? "-" : ""}${body}${shape.suffix}`;
}
