import type { RememberedAccount } from "../rememberedAccounts";

export type FirstSignInStep = "intro" | "code" | "email" | "password" | "done";
export type MainStep = "accounts" | "signin" | "verify" | "forgot" | "mailcode" | "handoff";
export type SignInStep = MainStep | `code-${FirstSignInStep}`;

export const SIGN_IN_STEP_HEADERS: Record<MainStep, { title: string; subtitle: string }> = {
  accounts: { title: "Welcome back", subtitle: "Choose an account to continue" },
  signin: { title: "Sign in", subtitle: "Access your factory control layer" },
  verify: { title: "Check your email", subtitle: "One click on the link and you're in" },
  forgot: { title: "Reset your password", subtitle: "Type the email you sign in with." },
  mailcode: { title: "Check your email", subtitle: "Sign in with the code we emailed you" },
  handoff: { title: "Finish in your browser", subtitle: "Your passkey works there" },
};

export const isMainStep = (step: SignInStep): step is MainStep => step in SIGN_IN_STEP_HEADERS;

export interface StartFacts {
  accounts: readonly RememberedAccount[];
  unverifiedEmail: string;
  handedOverEmail: string;
}

export function firstStep({ accounts, unverifiedEmail, handedOverEmail }: StartFacts): SignInStep {
  if (unverifiedEmail) return "verify";
  if (handedOverEmail) return "signin";
  return accounts.length > 0 ? "accounts" : "signin";
}

/** Where Escape leads from a step, if anywhere. */
export function escapeTarget(step: SignInStep, hasAccounts: boolean): SignInStep | null {
  if (step === "forgot" || step === "code-intro" || step === "mailcode") return "signin";
  if (step === "signin" && hasAccounts) return "accounts";
  return null;
}

export const VERIFY_POLL_MS = 4_000;
export const VERIFIED_CONTINUE_MS = 1_100;
export const VERIFIED_LONG_WAIT_MS = 9_000;
export const RESET_RESEND_S = 60;
