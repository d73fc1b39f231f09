// The one test of a decoded value before its fields are read.

/** A non-null object that is not an array, as a JSON object decodes. */
export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}
