import type { AlertSource } from "./alertSource";

/** An open machine line of a group, with its id made of the group and the time. */
export function alertLine(
  groupKey: string,
  atMs: number,
  fields: Partial<AlertSource> = {},
): AlertSource {
  return {
    id: `${groupKey}:${atMs}`,
    groupKey,
    category: "MACHINE",
    severity: "WARNING",
    title: `${groupKey} title`,
    body: "",
    atMs,
    open: true,
    ...fields,
  };
}
