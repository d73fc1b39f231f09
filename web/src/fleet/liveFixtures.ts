// The gateway documents and feed the local cloud writes for one ingest revision, in small form.
import type { RecoveryHandle } from "../runtime/recovery";
import type { LiveFleetSources } from "./liveFleetStore";
import type { DocumentSource } from "./liveSourceSwitch";
import type { Json } from "./liveValues";

export const GTS = Date.UTC(2026, 1, 5, 9, 0);

export interface NodeReading {
  rpm: number;
  count1: number;
  state: number;
  faults?: number;
  online?: boolean;
  worker?: number;
  quality?: "measured" | "signal_only";
}

export const running: NodeReading = { rpm: 24.6, count1: 420, state: 1, worker: 7 };

export function record(
  revision: number,
  nodes: Record<string, NodeReading>,
  gts = GTS + revision * 5000,
  extra: Json = {},
): Json {
  const machines: Json = {};
  const slaves: Json = {};
  for (const [node, r] of Object.entries(nodes)) {
    const quality = r.quality ?? "measured";
    machines[node] = {
      d0: r.rpm,
      d1: r.count1,
      d2: 1200,
      d5: 90_000 + r.count1,
      d8: r.state,
      d4: 0,
      fault_flags_now: r.faults ?? 0,
      fault_flags: r.faults ?? 0,
      completed_rolls: 3,
      ts: gts,
      online: r.online ?? true,
      misses: 0,
      quality: {
        accepted_ingest_revision: revision,
        measurement_schema_version: 1,
        operational_rule_version: 2,
        rpm_quality: quality,
        rpm_valid: quality === "measured",
        rpm_value: quality === "measured" ? r.rpm : null,
        operational_state_eligible: quality === "measured",
        sensor_observation_eligible: quality === "measured",
        roll_end_stop: false,
        accepted_revision: revision,
      },
    };
    slaves[node] = {
      pc0ae_online: r.online ?? true,
      recorder: true,
      data_ts: gts,
      misses: 0,
      rssi: -61,
      fw_version: "3.4.1",
      uptime: 5000,
      boot_reason: "power_on",
      boot_count: 4,
      is_dspc: false,
      product_key: "ch_panel",
      wid_cloud_capable: true,
      active_worker_id: r.worker ?? 0,
      active_worker_id_known: true,
      worker_since_ms: gts - 3_600_000,
      last_real_worker_ms: gts,
      pc0ae_serial: 1201,
      machine: {
        speed1: r.rpm,
        result1: r.count1,
        preset1: 1200,
        total_count: 90_000 + r.count1,
        machine_state: r.state,
        fault_flags_now: r.faults ?? 0,
        fault_flags: r.faults ?? 0,
        starting: false,
        pulse_seen: true,
        completed_rolls: 3,
        shift_a: 1500,
        shift_b: 600,
        shift_c: 0,
      },
    };
  }
  return {
    accepted_ingest_revision: revision,
    gateway_ts: gts,
    last_ingest_processed_at: new Date(gts + 2000).toISOString(),
    last_update: gts,
    live_board_revision: revision,
    gateway_info: {
      network_type: "wifi",
      wifi_connected: true,
      gsm_connected: false,
      eth_present: false,
      eth_connected: false,
    },
    note_marks: {},
    slave_wipe_locks: {},
    guests: [],
    machines,
    slaves,
    ...extra,
  };
}

export function board(doc: Json, extra: Json = {}): Json {
  return { ...doc, board_complete: true, board_schema: 3, ...extra };
}

export function feed(
  revision: number,
  nodes: Record<string, NodeReading>,
  t = GTS + revision * 5000,
): Json {
  const m: Json = {};
  const health: Json = {};
  for (const [node, r] of Object.entries(nodes)) {
    const quality = r.quality ?? "measured";
    m[node] = [
      Math.round(r.rpm * 10),
      r.count1,
      r.state,
      r.faults ?? 0,
      r.online === false ? 0 : 1,
      0,
      3,
      r.worker ?? 0,
      0,
      0,
      1,
    ];
    health[node] = {
      schema_version: 1,
      accepted_ingest_revision: revision,
      accepted_revision: revision,
      rpm_quality: quality,
      operational_state_eligible: true,
      operational_running: r.state === 1,
    };
  }
  return {
    t,
    accepted_ingest_revision: revision,
    lag_ms: 2000,
    m,
    health,
    record_ingest_revision: revision,
  };
}

type Snapshot = (data: unknown, fromCache: boolean) => boolean;

export interface FakeListener {
  gatewayUid: string;
  source: DocumentSource | "feed";
  deliver: Snapshot;
  fail: (error: Error) => void;
  handle: RecoveryHandle & { recovered: boolean[]; stopped: boolean };
}

/** Listeners the test drives by hand; the newest open one per gateway and source answers. */
export function fakeSources(): LiveFleetSources & {
  open: FakeListener[];
  current(gatewayUid: string, source: FakeListener["source"]): FakeListener | undefined;
} {
  const open: FakeListener[] = [];
  const make = (
    gatewayUid: string,
    source: FakeListener["source"],
    deliver: Snapshot,
    fail: (error: Error) => void,
  ) => {
    const handle = {
      recovered: [] as boolean[],
      stopped: false,
      recover(force = false) {
        handle.recovered.push(force);
      },
      stop() {
        handle.stopped = true;
      },
    };
    open.push({ gatewayUid, source, deliver, fail, handle });
    return handle;
  };
  return {
    open,
    current: (gatewayUid, source) =>
      [...open]
        .reverse()
        .find((l) => l.gatewayUid === gatewayUid && l.source === source && !l.handle.stopped),
    listenDocument: (gatewayUid, source, onSnapshot, onError) =>
      make(gatewayUid, source, onSnapshot, onError),
    listenFeed: (gatewayUid, onValue, onError) =>
      make(gatewayUid, "feed", (data) => onValue(data), onError),
  };
}
