// Reading the code and message of whatever a cloud call threw, without trusting its shape.

export function errorCode(error: unknown): string {
  if (typeof error === "object" && error !== null && "code" in error) {
    const code = (error as { code: unknown }).code;
    if (typeof code === "string") return code;
  }
  return "";
}

export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "object" && error !== null && "message" in error) {
    const message = (error as { message: unknown }).message;
    if (typeof message === "string") return message;
  }
  return typeof error === "string" ? error : "";
}

export function asError(error: unknown): Error {
  return error instanceof Error ? error : new Error(String(error));
}

export function browserIsOffline(): boolean {
  return typeof navigator !== "undefined" && navigator.onLine === false;
}

export function isPermissionError(error: unknown): boolean {
  const code = errorCode(error).toLowerCase();
  if (code === "permission-denied" || code === "permission_denied") return true;
  return /permission denied|permission_denied|insufficient permissions/i.test(errorMessage(error));
}
