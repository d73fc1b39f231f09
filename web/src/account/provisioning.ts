import { endpointUrl } from "../runtime/cloudConfig";
import { abortAfter, readReplyBody } from "../runtime/httpClient";
import type { SignedInUser } from "./userProfile";

export type FactoryRequestOutcome = "allocated" | "declined" | "failed";

const UPSERT_TIMEOUT_MS = 30_000;
const PROVISION_ATTEMPTS = 3;
const PROVISION_GAP_MS = 1_500;

/** Asks the cloud to create (or confirm) the owner's factory. */
export async function requestFactory(user: SignedInUser): Promise<FactoryRequestOutcome> {
  const timer = abortAfter(UPSERT_TIMEOUT_MS);
  try {
    const token = await user.getIdToken(true);
    const body: Record<string, string> = {};
    const name = user.displayName?.trim();
    const phone = user.phoneNumber?.trim();
    if (name) body.display_name = name;
    if (phone) body.phone = phone;
    const response = await fetch(endpointUrl("ownerUpsertProfile"), {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
      body: JSON.stringify(body),
      signal: timer.signal,
    });
    if (!response.ok) return response.status >= 500 ? "failed" : "declined";
    const reply = await readReplyBody(response);
    if (reply.setup_state !== undefined && reply.setup_state !== "ready")
      return reply.retryable === true ? "failed" : "declined";
    return typeof reply.factory_id === "string" && reply.factory_id !== ""
      ? "allocated"
      : "declined";
  } catch {
    return "failed";
  } finally {
    timer.done();
  }
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Up to three requests 1.5 s apart; true once the factory is allocated. */
export async function provisionFactory(
  user: SignedInUser,
  cancelled: () => boolean,
  request: (user: SignedInUser) => Promise<FactoryRequestOutcome> = requestFactory,
): Promise<boolean> {
  if (!user.emailVerified) return false;
  for (let attempt = 0; attempt < PROVISION_ATTEMPTS; attempt += 1) {
    if (attempt > 0) await sleep(PROVISION_GAP_MS);
    if (cancelled()) return false;
    const outcome = await request(user);
    if (cancelled()) return false;
    if (outcome === "allocated") return true;
    if (outcome === "declined") return false;
  }
  return false;
}
