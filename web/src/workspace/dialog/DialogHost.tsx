import {
  useEffect,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
} from "react";
import { prefersReducedMotion } from "../../theme/motion/reducedMotion";
import { ChoiceList } from "../pickers/ChoiceList";
import { DatePicker } from "../pickers/DatePicker";
import { TimePicker } from "../pickers/TimePicker";
import { localDayText } from "../pickers/dayText";
import {
  answerFor,
  dialogKey,
  failureText,
  headIcon,
  isAnswerValid,
  successToastFor,
  type DialogToast,
  type PromptRequest,
} from "./promptRequest";

export interface DialogHostProps {
  request: PromptRequest | null;
  onClose: () => void;
  onToast: (toast: DialogToast) => void;
  /** Today's factory day for the date picker; the computer's own day when not given. */
  todayIso?: string;
}

const LEAVE_MS = 200;
const POINT_ICONS = { remove: "remove_circle", info: "info", keys: "keyboard" } as const;
const FOCUSABLE =
  "button:not(:disabled), input:not(:disabled), [role=checkbox][tabindex], [role=radio][tabindex], [role=button][tabindex]";

function focusables(panel: HTMLElement): HTMLElement[] {
  return Array.from(panel.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (el) => el.tabIndex >= 0,
  );
}

const EASE = "cubic-bezier(.2,.8,.2,1)";

/** Fades the backdrop and moves the panel in, or out for a leaving dialog; still with reduced motion. */
function animateDialog(
  backdrop: HTMLElement | null,
  panel: HTMLElement | null,
  leaving: boolean,
): void {
  if (!backdrop || !panel || typeof backdrop.animate !== "function" || prefersReducedMotion())
    return;
  const timing: KeyframeAnimationOptions = { duration: LEAVE_MS, easing: EASE, fill: "forwards" };
  const fade = [{ opacity: 0 }, { opacity: 1 }];
  const enter = [
    { opacity: 0, transform: "translateY(8px) scale(.99)" },
    { opacity: 1, transform: "none" },
  ];
  const leave = [
    { opacity: 1, transform: "none" },
    { opacity: 0, transform: "translateY(6px) scale(.995)" },
  ];
  backdrop.animate(leaving ? [...fade].reverse() : fade, timing);
  panel.animate(leaving ? leave : enter, timing);
}

interface Leaving {
  key: string;
  request: PromptRequest;
  id: number;
}

/** Shows one short question at a time above the workspace. */
export function DialogHost({ request, onClose, onToast, todayIso }: DialogHostProps) {
  const [leaving, setLeaving] = useState<Leaving[]>([]);
  const shown = useRef<{ key: string; request: PromptRequest } | null>(null);
  const counter = useRef(0);
  const pendingLeaving = useRef<Leaving[]>([]);

  // A dialog replaced by another kind or title, or closed, animates out beside the next one.
  const prev = shown.current;
  const nextKey = request ? dialogKey(request) : null;
  if (prev && prev.key !== nextKey) {
    shown.current = null;
    if (!prefersReducedMotion()) pendingLeaving.current.push({ ...prev, id: ++counter.current });
  }
  if (request) shown.current = { key: nextKey!, request };

  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  // eslint-disable-next-line react-hooks/exhaustive-deps -- after every render: the dialogs that left during it join the leaving list.
  useEffect(() => {
    if (pendingLeaving.current.length === 0) return;
    const added = pendingLeaving.current.splice(0);
    setLeaving((list) => [...list, ...added]);
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      setLeaving((list) => list.filter((l) => !added.includes(l)));
    }, LEAVE_MS);
    timers.current.add(timer);
  });
  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);

  return (
    <>
      {leaving.map((l) => (
        <DialogView
          key={`leave-${l.id}`}
          request={l.request}
          leaving
          onClose={() => {}}
          onToast={() => {}}
          todayIso={todayIso}
        />
      ))}
      {request && (
        <DialogView
          key={nextKey!}
          request={request}
          leaving={false}
          onClose={onClose}
          onToast={onToast}
          todayIso={todayIso}
        />
      )}
    </>
  );
}

interface DialogViewProps {
  request: PromptRequest;
  leaving: boolean;
  onClose: () => void;
  onToast: (toast: DialogToast) => void;
  todayIso?: string;
}

function initialText(request: PromptRequest): string {
  return request.kind === "prompt" || request.kind === "date" || request.kind === "time"
    ? (request.value ?? "")
    : "";
}

function DialogView({ request, leaving, onClose, onToast, todayIso }: DialogViewProps) {
  const [text, setText] = useState(() => initialText(request));
  const [chosen, setChosen] = useState<string[]>(() =>
    request.kind === "choose" ? [...(request.selected ?? [])] : [],
  );
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [seen, setSeen] = useState(request);
  const panel = useRef<HTMLDivElement>(null);
  const backdrop = useRef<HTMLDivElement | null>(null);
  const before = useRef<Element | null>(null);
  const current = useRef<PromptRequest | null>(request);
  const live = useRef({ busy, leaving });
  live.current = { busy, leaving };
  const ids = useId();
  const titleId = `${ids}-title`;
  const messageId = `${ids}-message`;

  // The same key with a new request object is a new question: start it afresh.
  if (seen !== request) {
    setSeen(request);
    setText(initialText(request));
    setChosen(request.kind === "choose" ? [...(request.selected ?? [])] : []);
    setError(null);
    setBusy(false);
  }

  useLayoutEffect(() => {
    animateDialog(backdrop.current, panel.current, leaving);
  }, [leaving]);

  useLayoutEffect(() => {
    if (leaving) return;
    const el = panel.current;
    if (!el) return;
    if (!el.contains(document.activeElement)) {
      before.current = document.activeElement;
      const first =
        el.querySelector<HTMLElement>("input:not(:disabled)") ??
        el.querySelector<HTMLElement>("button:not(:disabled)");
      (first ?? el).focus();
    }
  }, [request, leaving]);

  // A late answer of a view that is gone must not touch whatever replaced it.
  useLayoutEffect(() => {
    current.current = request;
    return () => {
      current.current = null;
    };
  }, [request]);

  // Focus goes back where it was, unless the user already moved it elsewhere.
  useLayoutEffect(() => {
    const el = panel.current;
    return () => {
      const target = before.current;
      const active = document.activeElement;
      const stray = !active || active === document.body || (el?.contains(active) ?? false);
      if (target instanceof HTMLElement && target.isConnected && stray) target.focus();
    };
  }, []);

  const close = () => {
    if (live.current.busy || live.current.leaving) return;
    onClose();
  };

  useEffect(() => {
    if (leaving) return;
    const onKey = (event: KeyboardEvent) => {
      const el = panel.current;
      if (!el) return;
      if (event.key === "Escape") {
        event.preventDefault();
        close();
        return;
      }
      if (event.key !== "Tab") return;
      const items = focusables(el);
      if (items.length === 0) {
        event.preventDefault();
        el.focus();
        return;
      }
      const first = items[0];
      const last = items[items.length - 1];
      const active = document.activeElement;
      if (event.shiftKey && (active === first || !el.contains(active))) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && (active === last || !el.contains(active))) {
        event.preventDefault();
        first.focus();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  const valid = isAnswerValid(request, text, chosen);

  const submit = async (override?: string) => {
    const answerText = override ?? text;
    if (leaving || busy || !isAnswerValid(request, answerText, chosen)) return;
    const asked = request;
    const answer = answerFor(asked, answerText, chosen);
    setBusy(true);
    live.current.busy = true;
    setError(null);
    try {
      await asked.onConfirm?.(answer);
      if (current.current !== asked) return;
      const toast = successToastFor(asked, answer);
      if (toast) onToast(toast);
      setBusy(false);
      live.current.busy = false;
      onClose();
    } catch (err) {
      if (current.current !== asked) return;
      setError(failureText(err));
      setBusy(false);
      live.current.busy = false;
    }
  };

  const { icon, ink } = headIcon(request);
  const cancelLabel =
    request.kind === "confirm" && request.cancelLabel ? request.cancelLabel : "Cancel";
  const onFieldKey = (event: ReactKeyboardEvent) => {
    if (event.key === "Enter") {
      event.preventDefault();
      void submit();
    }
  };

  return (
    <div
      className="zuvo-dialog-backdrop"
      data-leaving={leaving || undefined}
      ref={(el) => {
        backdrop.current = el;
        el?.toggleAttribute("inert", leaving);
      }}
      onClick={(e) => {
        if (e.target === e.currentTarget) close();
      }}
    >
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={request.message ? messageId : undefined}
        className="zuvo-auth-panel zuvo-modal zuvo-dialog-panel"
        tabIndex={-1}
        aria-busy={busy || undefined}
      >
        <div className="zuvo-dialog-head">
          <span className="zuvo-dialog-tile" data-elev="soft" style={{ color: ink }}>
            <span className="ms" aria-hidden="true">
              {icon}
            </span>
          </span>
          <div className="zuvo-dialog-heading">
            <h2 id={titleId} className="zuvo-dialog-title">
              {request.title}
            </h2>
            {request.message && (
              <p id={messageId} className="zuvo-dialog-message">
                {request.message}
              </p>
            )}
          </div>
          <button
            type="button"
            className="zuvo-dialog-close dcv-h2"
            aria-label="Close dialog"
            disabled={busy}
            onClick={close}
          >
            <span className="ms" aria-hidden="true">
              close
            </span>
          </button>
        </div>

        {request.kind === "confirm" && request.consequences && request.consequences.length > 0 && (
          <ul
            className="zuvo-dialog-points"
            data-elev="in"
            data-tone={request.pointsTone ?? "remove"}
          >
            {request.consequences.map((line) => (
              <li key={line}>
                <span className="ms" aria-hidden="true">
                  {POINT_ICONS[request.pointsTone ?? "remove"]}
                </span>
                {line}
              </li>
            ))}
          </ul>
        )}

        {request.kind === "prompt" && (
          <label className="zuvo-dialog-field">
            <span className="zuvo-dialog-field-label">{request.label}</span>
            <input
              type="text"
              value={text}
              placeholder={request.placeholder}
              onChange={(e) => setText(e.target.value)}
              onKeyDown={onFieldKey}
              disabled={busy}
            />
          </label>
        )}

        {request.kind === "date" && (
          <div className="zuvo-dialog-date">
            <div className="zuvo-dialog-caption">DATE</div>
            <DatePicker
              value={text}
              todayIso={todayIso ?? localDayText(new Date())}
              minIso={request.min}
              maxIso={request.max}
              onChange={setText}
              onCommit={(day) => void submit(day)}
            />
          </div>
        )}

        {request.kind === "time" && (
          <TimePicker value={text} onChange={setText} onCommit={(t) => void submit(t)} />
        )}

        {request.kind === "choose" && (
          <ChoiceList
            options={request.options ?? []}
            chosen={chosen}
            multi={request.multi === true}
            emptyText={request.emptyText}
            quickPicks={request.quickPicks}
            groups={request.groups}
            onChange={setChosen}
          />
        )}

        {error && (
          <div className="zuvo-dialog-error" role="alert">
            <span className="ms" aria-hidden="true">
              error
            </span>
            {error}
          </div>
        )}

        <div className="zuvo-dialog-actions">
          {!(request.kind === "confirm" && request.sole) && (
            <button
              type="button"
              className="zuv-btn zuv-btn-m zuv-btn-secondary"
              disabled={busy}
              onClick={close}
            >
              {cancelLabel}
            </button>
          )}
          <button
            type="button"
            className="zuv-btn zuv-btn-m zuv-btn-primary zuvo-dialog-main"
            disabled={!valid || busy}
            onClick={() => void submit()}
          >
            {busy ? (request.busyLabel ?? "Working…") : request.confirmLabel}
          </button>
        </div>
        {request.kind === "confirm" && request.danger && (
          <div className="zuvo-dialog-danger-note">This cannot be undone</div>
        )}
      </div>
    </div>
  );
}
