// The staff console's address, kept for the tab only, and only in the one shape it can take.
import { readStoredText, removeStored, writeStoredText } from "../../runtime/storage";

const CONSOLE_KEY = "zuvo-staff-visit-admin";
// An https origin and nothing else: no path, port, credentials or upper-case tricks.
const CONSOLE_ADDRESS = /^https:\/\/[a-z0-9.-]+$/;

export const isStaffConsoleAddress = (address: string) => CONSOLE_ADDRESS.test(address);

export function keepStaffConsoleAddress(address: unknown): void {
  if (typeof address === "string" && isStaffConsoleAddress(address))
    writeStoredText(CONSOLE_KEY, address, "session");
  else removeStored(CONSOLE_KEY, "session");
}

export function staffConsoleAddress(): string | null {
  const stored = readStoredText(CONSOLE_KEY, "session");
  return stored !== null && isStaffConsoleAddress(stored) ? stored : null;
}

export const forgetStaffConsoleAddress = () => removeStored(CONSOLE_KEY, "session");
