export const SETUP_CODE_ALPHABET = "23456789HKMRWXY";
export const SETUP_CODE_LENGTH = 12;

export type CodeKind = "code" | "six";

export const boxCount = (kind: CodeKind) => (kind === "code" ? SETUP_CODE_LENGTH : 6);

const accepts = (kind: CodeKind, ch: string) =>
  kind === "code" ? SETUP_CODE_ALPHABET.includes(ch) : /^[0-9]$/.test(ch);

/** The characters of a typed or pasted text that a box of this kind takes, in order. */
export function filterCodeText(kind: CodeKind, text: string): string[] {
  const source = kind === "code" ? text.toUpperCase() : text;
  return [...source].filter((ch) => accepts(kind, ch));
}

/** Typing: a character outside the alphabet, blanks and separators aside. */
export function typedForeign(kind: CodeKind, text: string): boolean {
  if (kind !== "code") return false;
  return [...text.toUpperCase().replace(/[\s\-.·]/g, "")].some(
    (ch) => !SETUP_CODE_ALPHABET.includes(ch),
  );
}

/** Pasting: only a paste holding nothing usable counts as foreign. */
export function pastedForeign(kind: CodeKind, text: string): boolean {
  return kind === "code" && text.trim() !== "" && filterCodeText(kind, text).length === 0;
}

export function isCompleteSetupCode(code: string): boolean {
  return code.length === SETUP_CODE_LENGTH && filterCodeText("code", code).join("") === code;
}

export interface BoxEdit {
  value: string[];
  focus: number;
}

/** Writes `chars` from box `from`; focus goes after the last one written, at most the last box. */
export function writeFrom(
  value: readonly string[],
  from: number,
  chars: readonly string[],
): BoxEdit {
  const next = [...value];
  let i = from;
  for (const ch of chars) {
    if (i >= next.length) break;
    next[i] = ch;
    i += 1;
  }
  return { value: next, focus: Math.min(i, next.length - 1) };
}

/** What typing `typed` into box `index` (which held `previous`) does. */
export function typeInto(
  kind: CodeKind,
  value: readonly string[],
  index: number,
  typed: string,
): BoxEdit {
  const chars = filterCodeText(kind, typed);
  if (chars.length === 0) {
    const next = [...value];
    next[index] = "";
    return { value: next, focus: index };
  }
  const previous = value[index] ?? "";
  if (chars.length === 1 || (chars.length === 2 && previous !== "")) {
    const next = [...value];
    // Typing over a filled box leaves the old character beside the new one.
    next[index] = chars.length === 2 && chars[0] === previous ? chars[1] : chars[0];
    return { value: next, focus: Math.min(index + 1, value.length - 1) };
  }
  return writeFrom(value, index, chars);
}

/** Pasting: a paste that fills every box is written from the first one. */
export function pasteInto(
  kind: CodeKind,
  value: readonly string[],
  index: number,
  text: string,
): BoxEdit {
  const chars = filterCodeText(kind, text);
  if (chars.length === 0) return { value: [...value], focus: index };
  return writeFrom(value, chars.length >= value.length ? 0 : index, chars);
}
