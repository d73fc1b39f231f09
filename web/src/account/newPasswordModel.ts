import {
  MAX_PASSWORD_UNITS,
  STRENGTH_LABELS,
  characterCount,
  minPasswordLength,
  passwordContentProblem,
  passwordReasonText,
  passwordStrength,
  type PasswordContext,
  type PasswordReason,
} from "./passwordPolicy";

export type RuleState = "todo" | "ok" | "bad";
export type MeterTone = "good" | "fair" | "weak" | null;

export interface NewPasswordView {
  placeholder: string;
  reasonText: string | null;
  segments: boolean[];
  tone: MeterTone;
  meterLabel: string;
  meterHidden: boolean;
  rules: { text: string; state: RuleState; icon: string }[];
}

const RULE_ICONS: Record<RuleState, string> = { todo: "pending", ok: "check_circle", bad: "error" };

/** What the new-password field shows for the value typed so far. */
export function newPasswordView(
  value: string,
  context: PasswordContext,
  serverReason: string | null = null,
): NewPasswordView {
  const min = minPasswordLength(context.role);
  const empty = value === "";
  // Padding to the minimum lets a short value already show what is wrong with its content.
  const contentReason: PasswordReason | null = empty
    ? null
    : passwordContentProblem(value + " ".repeat(min), context);
  const shownReason: PasswordReason | null =
    contentReason ?? (value.length > MAX_PASSWORD_UNITS ? "too_long" : null);
  const strength = passwordStrength(value);
  const rule = (ok: boolean): RuleState => (empty ? "todo" : ok ? "ok" : "bad");
  const lengthState = rule(characterCount(value) >= min);
  const contentState = rule(contentReason === null);
  return {
    placeholder: `At least ${min} characters`,
    reasonText:
      serverReason ?? (shownReason ? passwordReasonText(shownReason, context.role) : null),
    segments: [1, 2, 3, 4].map((n) => !empty && strength >= n),
    tone: strength >= 3 ? "good" : strength === 2 ? "fair" : strength === 1 ? "weak" : null,
    meterLabel: empty ? "" : shownReason ? "Not allowed" : STRENGTH_LABELS[strength] || "Weak",
    meterHidden: empty,
    rules: [
      { text: `At least ${min} characters`, state: lengthState, icon: RULE_ICONS[lengthState] },
      {
        text: 'Not "zuvo", your factory\'s name, your email, or an everyday password like "password123"',
        state: contentState,
        icon: RULE_ICONS[contentState],
      },
    ],
  };
}
