// The one form state of the workspace: the open form's texts, its submit and the close that
// follows a success.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { errorMessage } from "../../runtime/errorFacts";
import { emptySeed, seedSignature, type FormKind, type FormSeed } from "./formKinds";
import { SAVE_FAILED, submitForm, type FormContext } from "./formSubmit";

export interface FormState {
  fields: string[];
  grid: string[][];
  checked: boolean;
  busy: boolean;
  error: string;
  ok: string;
  /** The user changed something since the form was seeded. */
  touched: boolean;
  /** The open type menu: "f" and the field index, or "g", the row, ":" and the column. */
  menu: string;
  /** A submit was tried: missing type choices are marked from then on. */
  attempted: boolean;
  /** Failed submits so far; their parity picks the error's animation. */
  failures: number;
}

export interface FormEngine {
  state: FormState;
  setField: (index: number, text: string) => void;
  setCell: (row: number, column: number, text: string) => void;
  toggleCheck: () => void;
  toggleMenu: (menu: string) => void;
  addRow: () => void;
  removeRow: (row: number) => void;
  reset: (kind: FormKind, seed: FormSeed | null) => void;
  submit: (kind: FormKind, context: FormContext) => void;
}

export const CLOSE_AFTER_SUCCESS_MS = 1200;

const CLEAN = {
  busy: false,
  error: "",
  ok: "",
  touched: false,
  menu: "",
  attempted: false,
  failures: 0,
};

export function seededState(kind: FormKind, seed: FormSeed | null): FormState {
  const empty = emptySeed(kind);
  const from = seed ?? empty;
  return {
    ...CLEAN,
    fields: empty.fields.map((text, i) => from.fields[i] ?? text),
    // A kind with rows always opens with some, even for a record that has none.
    grid: from.grid.length > 0 ? from.grid.map((row) => [...row]) : empty.grid,
    checked: from.checked,
  };
}

const changed = (state: FormState, change: Partial<FormState>): FormState => ({
  ...state,
  ...change,
  error: "",
  ok: "",
  menu: "",
  touched: true,
});

export function useFormState(): FormEngine {
  const [state, setState] = useState<FormState>(() => seededState("addWorker", null));
  const current = useRef(state);
  // Raised by every reset, so a submit of a form that was replaced meanwhile is dropped.
  const generation = useRef(0);
  const succeeded = useRef(false);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const apply = useCallback((next: (state: FormState) => FormState) => {
    current.current = next(current.current);
    setState(current.current);
  }, []);

  const stopCloseTimer = () => {
    if (closeTimer.current !== null) clearTimeout(closeTimer.current);
    closeTimer.current = null;
  };
  useEffect(() => stopCloseTimer, []);

  const actions = useMemo(() => {
    const setField = (index: number, text: string) =>
      apply((s) => changed(s, { fields: s.fields.map((t, i) => (i === index ? text : t)) }));
    const setCell = (row: number, column: number, text: string) =>
      apply((s) =>
        changed(s, {
          grid: s.grid.map((cells, r) =>
            r === row ? cells.map((t, c) => (c === column ? text : t)) : cells,
          ),
        }),
      );
    const toggleCheck = () => apply((s) => changed(s, { checked: !s.checked }));
    const toggleMenu = (menu: string) =>
      apply((s) => ({ ...s, menu: s.menu === menu ? "" : menu }));
    const addRow = () =>
      apply((s) =>
        changed(s, { grid: [...s.grid, Array<string>(s.grid[0]?.length ?? 3).fill("")] }),
      );
    const removeRow = (row: number) =>
      apply((s) => changed(s, { grid: s.grid.filter((_, r) => r !== row) }));
    const reset = (kind: FormKind, seed: FormSeed | null) => {
      generation.current += 1;
      succeeded.current = false;
      stopCloseTimer();
      apply(() => seededState(kind, seed));
    };
    const submit = (kind: FormKind, context: FormContext) => {
      const before = current.current;
      if (before.busy || succeeded.current) return;
      const started = generation.current;
      apply((s) => ({ ...s, busy: true, error: "", ok: "", menu: "", attempted: true }));
      submitForm(kind, before, context).then(
        (ok) => {
          if (generation.current !== started) return;
          succeeded.current = true;
          apply((s) => ({ ...s, busy: false, ok }));
          context.onReload();
          closeTimer.current = setTimeout(() => {
            closeTimer.current = null;
            context.onDone();
          }, CLOSE_AFTER_SUCCESS_MS);
        },
        (error: unknown) => {
          if (generation.current !== started) return;
          const message = errorMessage(error).trim() || SAVE_FAILED;
          apply((s) => ({ ...s, busy: false, error: message, failures: s.failures + 1 }));
        },
      );
    };
    return { setField, setCell, toggleCheck, toggleMenu, addRow, removeRow, reset, submit };
  }, [apply]);

  return useMemo(() => ({ state, ...actions }), [state, actions]);
}

/**
 * Resets the engine when a form opens, and again when its seed changes (a record that arrived
 * after the form opened) while the user has not touched the form yet.
 */
export function useFormSeeding(
  engine: FormEngine,
  opened: object | null,
  kind: FormKind | null,
  seed: FormSeed | null,
): void {
  const shown = useRef<{ opened: object; signature: string } | null>(null);
  const signature = kind === null ? "" : seedSignature(kind, seed ?? emptySeed(kind));
  const { reset, state } = engine;
  useLayoutEffect(() => {
    if (opened === null || kind === null) {
      shown.current = null;
      return;
    }
    const last = shown.current;
    if (last?.opened === opened && (last.signature === signature || state.touched)) return;
    shown.current = { opened, signature };
    reset(kind, seed);
  }, [opened, kind, signature, seed, state.touched, reset]);
}
