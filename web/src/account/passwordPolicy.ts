// The one local policy every new password passes before it is sent. The cloud
// may still refuse a password; its reason then replaces the local one.

export interface PasswordContext {
  role?: string;
  email?: string;
  factoryName?: string;
  displayName?: string | null;
}

export type PasswordReason =
  | "too_short"
  | "too_long"
  | "contains_zuvo"
  | "contains_factory"
  | "contains_email"
  | "contains_name"
  | "everyday";

export const MAX_PASSWORD_UNITS = 128;

export const PASSWORD_REASON_TEXTS: Record<PasswordReason, string> = {
  too_short: "Use at least {min} characters. A short sentence you'll remember works well.",
  too_long: "Use 128 characters or fewer.",
  contains_zuvo: "It can't contain \"zuvo\". It's the first word anyone would try.",
  contains_factory:
    "It can't contain your factory's name. People who know the factory could guess it.",
  contains_email: "It can't contain your email address or part of it.",
  contains_name: "It can't contain your name. People who know you could guess it.",
  everyday:
    "That's an everyday password that people try first. Pick something only you would think of.",
};

export function passwordReasonText(reason: PasswordReason, role?: string): string {
  return PASSWORD_REASON_TEXTS[reason].replace("{min}", String(minPasswordLength(role)));
}

export const FACTORY_NAME_FILLERS: ReadonlySet<string> = new Set([
  "private",
  "limited",
  "pvt",
  "ltd",
  "llp",
  "and",
  "the",
  "industries",
  "industry",
  "knits",
  "knit",
  "knitting",
  "fabrics",
  "fabric",
  "textiles",
  "textile",
  "mills",
  "mill",
  "exports",
  "export",
  "company",
  "enterprises",
  "enterprise",
  "garments",
  "processing",
  "yarns",
  "yarn",
  "india",
  "group",
]);

export const MAIL_PROVIDER_WORDS: ReadonlySet<string> = new Set([
  "gmail",
  "googlemail",
  "yahoo",
  "ymail",
  "rediffmail",
  "rediff",
  "outlook",
  "hotmail",
  "live",
  "msn",
  "icloud",
  "me",
  "mac",
  "aol",
  "proton",
  "protonmail",
  "zoho",
  "mail",
  "gmx",
  "yandex",
  "com",
  "co",
  "in",
  "net",
  "org",
]);

/** Words attackers try first, in their look-alike-normalised form. */
export const COMMON_PASSWORDS: readonly string[] = [
  "qwerty",
  "qwertyuiop",
  "asdfgh",
  "asdfghjkl",
  "zxcvbnm",
  "qazwsx",
  "password",
  "passwd",
  "passcode",
  "passwort",
  "letmein",
  "welcome",
  "hello",
  "namaste",
  "goodmorning",
  "football",
  "cricket",
  "baseball",
  "soccer",
  "hockey",
  "michael",
  "jessica",
  "ashley",
  "krishna",
  "ganesh",
  "iloveyou",
  "sunshine",
  "princess",
  "monkey",
  "dragon",
  "secret",
];

export const STRENGTH_LABELS: readonly string[] = ["", "Weak", "Fair", "Strong", "Very strong"];

export function minPasswordLength(role?: string): number {
  return role === "staff" ? 15 : 12;
}

export function characterCount(text: string): number {
  return [...text].length;
}

const LOOK_ALIKES: Record<string, string> = {
  "@": "a",
  "4": "a",
  "3": "e",
  "1": "i",
  "!": "i",
  "|": "i",
  "0": "o",
  $: "s",
  "5": "s",
  "7": "t",
};

export function normalizeLookAlikes(text: string): string {
  return [...text.toLowerCase()]
    .map((c) => LOOK_ALIKES[c] ?? c)
    .join("")
    .replace(/[^a-z0-9]/g, "");
}

function words(text: string): string[] {
  return text
    .toLowerCase()
    .split(/[^a-z0-9]+/)
    .filter((w) => w.length >= 4);
}

export interface PersonalTokens {
  factory: string[];
  email: string[];
  name: string[];
}

function normalisedTokens(candidates: string[]): string[] {
  return [...new Set(candidates.map(normalizeLookAlikes).filter((t) => t.length >= 4))];
}

/** The parts of the factory name, the e-mail and the person's name a password must not hold. */
export function personalTokens(context: PasswordContext): PersonalTokens {
  const factoryName = context.factoryName ?? "";
  const factory = normalisedTokens([
    ...words(factoryName).filter((w) => !FACTORY_NAME_FILLERS.has(w)),
    factoryName,
  ]);
  const email = (context.email ?? "").trim().toLowerCase();
  const at = email.indexOf("@");
  const local = at >= 0 ? email.slice(0, at) : email;
  const domainLabels =
    at >= 0
      ? email
          .slice(at + 1)
          .split(".")
          .slice(0, -1)
      : [];
  const domainWords = domainLabels.flatMap(words).filter((w) => !MAIL_PROVIDER_WORDS.has(w));
  return {
    factory,
    email: normalisedTokens([local, ...words(local), ...domainWords]),
    name: normalisedTokens(words(context.displayName ?? "")),
  };
}

function isPatternLike(password: string): boolean {
  const p = password.replace(/\s+/g, "").toLowerCase();
  if (new Set(p).size <= 2) return true;
  for (const k of [2, 3, 4]) {
    if (
      p
        .slice(0, k)
        .repeat(Math.ceil(p.length / k))
        .slice(0, p.length) === p
    )
      return true;
  }
  let runs = 0;
  for (let i = 0; i + 1 < p.length; i += 1) {
    const step = p.charCodeAt(i + 1) - p.charCodeAt(i);
    if (step === 1 || step === -1 || (p[i] === "9" && p[i + 1] === "0")) runs += 1;
  }
  return runs >= p.length - 2;
}

export function isEverydayPassword(password: string): boolean {
  if (isPatternLike(password)) return true;
  const core = normalizeLookAlikes(password.replace(/^[^\p{L}]+|[^\p{L}]+$/gu, ""));
  if (core === "") return false;
  return COMMON_PASSWORDS.some(
    (word) =>
      core === word ||
      (core.length >= word.length &&
        core.length <= word.length * 3 &&
        word.repeat(4).startsWith(core)),
  );
}

/** The first rule the content breaks, lengths aside. */
export function passwordContentProblem(
  password: string,
  context: PasswordContext,
): PasswordReason | null {
  const n = normalizeLookAlikes(password);
  if (n.includes("zuvo")) return "contains_zuvo";
  const tokens = personalTokens(context);
  if (tokens.factory.some((t) => n.includes(t))) return "contains_factory";
  if (tokens.email.some((t) => n.includes(t))) return "contains_email";
  if (tokens.name.some((t) => n.includes(t))) return "contains_name";
  return isEverydayPassword(password) ? "everyday" : null;
}

export function passwordProblem(password: string, context: PasswordContext): PasswordReason | null {
  if (characterCount(password) < minPasswordLength(context.role)) return "too_short";
  if (password.length > MAX_PASSWORD_UNITS) return "too_long";
  return passwordContentProblem(password, context);
}

export function passwordStrength(password: string): number {
  if (password === "") return 0;
  const classes = [/[a-z]/, /[A-Z]/, /[0-9]/, /[^a-zA-Z0-9]/].filter((r) =>
    r.test(password),
  ).length;
  const wordCount = password
    .trim()
    .split(/\s+/)
    .filter((w) => w.length >= 2).length;
  const length = characterCount(password);
  let score = length >= 20 ? 3 : length >= 16 ? 2 : length >= 12 ? 1 : 0;
  if (classes >= 3 || wordCount >= 4) score += 1;
  if (isEverydayPassword(password)) return 0;
  return Math.max(0, Math.min(4, score));
}
