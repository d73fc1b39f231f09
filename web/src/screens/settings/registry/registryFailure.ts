const FALLBACK = "That did not work. Please try again.";

/** The failure's own sentence, else the fallback. */
export const messageOf = (error: unknown) =>
  error instanceof Error && error.message.trim() !== "" ? error.message : FALLBACK;
