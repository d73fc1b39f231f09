import { EmailAuthProvider, reauthenticateWithCredential } from "firebase/auth";
import { cloudHandles } from "../../runtime/cloud";
import { unlockErrorText } from "./lockTexts";

export const NO_LONGER_SIGNED_IN_TEXT = "You are no longer signed in. Please sign in again.";
export const EMPTY_UNLOCK_TEXT = "Enter your password to unlock.";

/** Asks the authentication service every time; nothing of the password stays on the computer. */
export async function verifyUnlockPassword(password: string): Promise<void> {
  const user = cloudHandles.auth.currentUser;
  const email = user?.email;
  if (!user || !email) throw new Error(NO_LONGER_SIGNED_IN_TEXT);
  if (password === "") throw new Error(EMPTY_UNLOCK_TEXT);
  try {
    await reauthenticateWithCredential(user, EmailAuthProvider.credential(email, password));
  } catch (error) {
    throw new Error(unlockErrorText(error));
  }
}
