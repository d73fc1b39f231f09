import { useEffect, useRef, type ClipboardEvent, type KeyboardEvent } from "react";
import {
  pastedForeign,
  pasteInto,
  typedForeign,
  typeInto,
  type BoxEdit,
  type CodeKind,
} from "./setupCode";

/** The boxes of a six-digit code, all empty. */
export const emptySixDigits = () => Array<string>(6).fill("");

export interface CodeBoxesProps {
  value: string[];
  onChange: (value: string[]) => void;
  kind: CodeKind;
  label: string;
  autoFocus?: boolean;
  onComplete?: (code: string) => void;
  onForeign?: (foreign: boolean) => void;
  disabled?: boolean;
}

/** One box per character of a setup code (three groups of four) or a six-digit e-mail code. */
export function CodeBoxes({
  value,
  onChange,
  kind,
  label,
  autoFocus,
  onComplete,
  onForeign,
  disabled,
}: CodeBoxesProps) {
  const boxes = useRef<(HTMLInputElement | null)[]>([]);
  const count = value.length;
  const noun = kind === "code" ? "Character" : "Digit";

  useEffect(() => {
    if (autoFocus) boxes.current[0]?.focus();
  }, [autoFocus]);

  const apply = (edit: BoxEdit) => {
    onChange(edit.value);
    boxes.current[edit.focus]?.focus();
    if (edit.value.every((ch) => ch !== "")) onComplete?.(edit.value.join(""));
  };

  const onKeyDown = (i: number, event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === " " || event.key === "-") {
      event.preventDefault();
    } else if (event.key === "Backspace" && value[i] === "" && i > 0) {
      event.preventDefault();
      const next = [...value];
      next[i - 1] = "";
      onChange(next);
      boxes.current[i - 1]?.focus();
    } else if (event.key === "ArrowLeft" && i > 0) {
      event.preventDefault();
      boxes.current[i - 1]?.focus();
    } else if (event.key === "ArrowRight" && i < count - 1) {
      event.preventDefault();
      boxes.current[i + 1]?.focus();
    }
  };

  const onPaste = (i: number, event: ClipboardEvent<HTMLInputElement>) => {
    event.preventDefault();
    const text = event.clipboardData.getData("text");
    onForeign?.(pastedForeign(kind, text));
    apply(pasteInto(kind, value, i, text));
  };

  const box = (i: number) => (
    <input
      key={i}
      ref={(el) => {
        boxes.current[i] = el;
      }}
      className="zuvo-otp-box"
      data-filled={value[i] ? "" : undefined}
      value={value[i]}
      placeholder="·"
      aria-label={`${noun} ${i + 1} of ${count}`}
      autoComplete={kind === "six" && i === 0 ? "one-time-code" : "off"}
      inputMode={kind === "six" ? "numeric" : "text"}
      autoCapitalize="characters"
      spellCheck={false}
      disabled={disabled}
      onChange={(e) => {
        onForeign?.(typedForeign(kind, e.target.value));
        apply(typeInto(kind, value, i, e.target.value));
      }}
      onKeyDown={(e) => onKeyDown(i, e)}
      onPaste={(e) => onPaste(i, e)}
    />
  );

  const indexes = [...Array(count).keys()];
  const groups =
    kind === "code" ? [indexes.slice(0, 4), indexes.slice(4, 8), indexes.slice(8, 12)] : [indexes];
  return (
    <div role="group" aria-label={label} className="zuvo-otp" data-kind={kind}>
      {groups.map((group, g) => (
        <div key={g} className="zuvo-otp-group">
          {group.map(box)}
        </div>
      ))}
    </div>
  );
}
