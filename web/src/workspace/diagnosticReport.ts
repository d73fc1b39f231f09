// The plain-text support report: what runs, who is signed in, what the fleet
// looks like and the recent problems. It never carries a token or a password.
import type { LiveMachine, MachineStatus } from "../fleet/liveMachine";
import { machineStatus } from "../fleet/status";
import { errorLogEntries, redactSecrets } from "../runtime/errorLog";
import { factoryTimeZone } from "../runtime/time";

export interface DiagnosticShiftConfig {
  shifts: ReadonlyArray<{ label: string; start: string; end: string }>;
  noShiftPeriods?: ReadonlyArray<{ start_time: string; end_time: string }>;
}

export interface DiagnosticReportInput {
  appVersion: string;
  email?: string | null;
  role?: string | null;
  factoryId?: string | null;
  factoryName?: string | null;
  gatewayIds: readonly string[];
  gatewaysOnline: number;
  machines: readonly LiveMachine[];
  shiftConfig?: DiagnosticShiftConfig | null;
  online: boolean;
  nowMs: number;
  userAgent?: string | null;
}

const LABEL_WIDTH = 24;
const row = (label: string, value: string | number) => `${label.padEnd(LABEL_WIDTH, " ")}${value}`;
const orDash = (value: string | null | undefined) => (value ? value : "—");

export function buildDiagnosticReport(input: DiagnosticReportInput): string {
  const lines: string[] = [
    "ZUVO CONTROL SYSTEM — DIAGNOSTIC REPORT",
    `Written ${new Date(input.nowMs).toISOString()}`,
    "",
    "APP",
    row("Version", input.appVersion),
    row("Platform", input.userAgent || globalThis.navigator?.userAgent || "unknown"),
    row("Internet", input.online ? "connected" : "not connected"),
    "",
    "ACCOUNT",
    row("Signed in as", orDash(input.email)),
    row("Role", orDash(input.role)),
    row("Factory", `${orDash(input.factoryName)} (${input.factoryId || "no factory id"})`),
    "",
    "GATEWAYS",
    row("Linked", input.gatewayIds.length),
    row("Reachable now", input.gatewaysOnline),
    ...input.gatewayIds.map((id) => `  - ${id}`),
    "",
    "MACHINES",
    row("Total", input.machines.length),
  ];
  const counts = new Map<MachineStatus, number>();
  for (const machine of input.machines) {
    const status = machineStatus(machine, { nowMs: input.nowMs });
    counts.set(status, (counts.get(status) ?? 0) + 1);
  }
  for (const [status, count] of counts) lines.push(row(`  ${status}`, count));
  const shifts = input.shiftConfig?.shifts ?? [];
  const breaks = input.shiftConfig?.noShiftPeriods ?? [];
  lines.push(
    "",
    "SHIFTS",
    row("Factory timezone", factoryTimeZone()),
    row("Configured shifts", shifts.length),
  );
  for (const shift of shifts) lines.push(`  - ${shift.label}: ${shift.start} → ${shift.end}`);
  if (breaks.length > 0) {
    lines.push("No-shift periods");
    for (const period of breaks) lines.push(`  - ${period.start_time} → ${period.end_time}`);
  }
  lines.push("", "RECENT ERRORS");
  const entries = errorLogEntries();
  if (entries.length === 0) lines.push("  none recorded this session");
  for (const entry of entries) {
    lines.push(
      redactSecrets(`  ${new Date(entry.atMs).toISOString()}  ${entry.where}: ${entry.message}`),
    );
  }
  lines.push("");
  return lines.join("\n");
}

export function diagnosticReportFileName(nowMs: number): string {
  return `ZUVO-diagnostics-${new Date(nowMs).toISOString().slice(0, 10)}.txt`;
}
