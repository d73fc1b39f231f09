import type { SpeedMeasurement } from "../fleet/liveMachine";

/** A measurement by the operational rule: eligible or not, and running, stopped or unknown. */
export function ruleTwoMeasurement(eligible: boolean, running: boolean | null): SpeedMeasurement {
  return {
    operationalRuleVersion: 2,
    measurementSchemaVersion: 1,
    operationalStateEligible: eligible,
    sensorObservationEligible: eligible,
    operationalRunning: running,
    rpmQuality: eligible ? "measured" : "unavailable",
  };
}
