/*
 * Turns a stream of machine readings into open and closed incident documents in the sink. Each
 * machine has a track with two timers, where 0 means not started, and the id of its open incident,
 * where empty means none. look() moves the timers and calls open() or close(); both write
 * documents at once, so the stored state follows the tracks. resume() rebuilds the tracks from
 * stored documents and has to run before the first look(), or a machine with an open incident
 * could get a second one.
 */
#include "sim/sensor_incident_watch.hpp"

#include "factory/factory_spec.hpp"

namespace lc::sim {
namespace {
using nlohmann::json;

// The factory's own name for the node, else the simulated one.
std::string shown_name(history::SimSink &sink, const std::string &factory_id,
                       const factory::MachineIdentity &machine) {
  const auto factory = sink.read_document("factory_configs/" + factory_id);
  if (factory && factory->contains("renamed_nodes")) {
    // The type checks come before the conversion because reading a non-string JSON value as a
    // string throws. An empty rename counts as no rename.
    const json &names = (*factory)["renamed_nodes"];
    if (names.is_object() && names.contains(machine.node) &&
        names[machine.node].is_string() &&
        !names[machine.node].get<std::string>().empty())
      return names[machine.node];
  }
  return machine.name.empty() ? machine.node : machine.name;
}

void close_incident(history::SimSink &sink, const std::string &path,
                    std::int64_t t) {
  // The stored document is read back and only two fields change, so everything open() wrote
  // survives. A missing document is left missing.
  auto incident = sink.read_document(path);
  if (!incident || !incident->is_object())
    return;
  (*incident)["lifecycle"] = "closed";
  (*incident)["closed_at_ms"] = t;
  sink.write_document(path, *incident);
}

} // namespace

void SensorIncidentWatch::resume(history::SimSink &sink, std::int64_t t) {
  tracks_.clear();
  const std::string collection = factory::sensor_incidents_path(factory_id_);
  // Machine key to its newest open incident: detection time and id.
  std::map<std::string, std::pair<std::int64_t, std::string>> newest;
  for (const auto &[path, doc] : sink.list_documents(collection)) {
    if (doc.value("lifecycle", "") != "open" ||
        !doc.value("machine_key", json()).is_string())
      continue;
    // Pairs compare by detection time first and then by id, so copies detected at the same instant
    // still have a definite newest one.
    std::pair<std::int64_t, std::string> seen{
        doc.value("detected_at_ms", std::int64_t{0}),
        path.substr(collection.size() + 1)};
    auto [kept, first] =
        newest.try_emplace(doc["machine_key"].get<std::string>(), seen);
    if (first)
      continue;
    // After the swap, seen holds the older of the two, whichever came first in the listing. With
    // 1000 kept and 2000 seen, 2000 is kept and 1000 is closed.
    if (kept->second < seen)
      std::swap(kept->second, seen);
    close_incident(sink, collection + "/" + seen.second, t);
  }
  // Only the id is restored. The timers stay 0, so the five measured minutes are counted afresh
  // from the first measured reading after the resume.
  for (const auto &[machine_key, incident] : newest)
    tracks_[machine_key].open_id = incident.second;
}

void SensorIncidentWatch::look(history::SimSink &sink,
                               const factory::MachineIdentity &machine,
                               const MachineSnapshot &reading, std::int64_t t) {
  // This key has to be built like the machine_key field in open(), since resume() fills the tracks
  // from that field.
  Track &track = tracks_[machine.gateway + "_" + machine.node];
  // The panel's own running state is what rule 2 accepts; the speed-derived
  // operational flag is not eligible while no speed is measured.
  const bool runs = reading.online && reading.state == 1;
  // Stopping or going offline ends the incident at once, without the five-minute wait, and clears
  // both timers.
  if (!runs) {
    track.unmeasured_since = 0;
    track.measured_since = 0;
    if (!track.open_id.empty())
      close(sink, track, t);
    return;
  }
  // One unmeasured reading restarts the closing wait, so the five minutes must be unbroken.
  if (reading.quality != RpmQuality::Measured) {
    track.measured_since = 0;
    if (track.unmeasured_since == 0)
      track.unmeasured_since = t;
    // Time advances only with readings: if the speed is first missing at 100000, the incident
    // opens on the first reading at 160000 or later.
    if (track.open_id.empty() &&
        t - track.unmeasured_since >= kIncidentOpenAfterMs)
      open(sink, machine, track, t);
    return;
  }
  track.unmeasured_since = 0;
  if (track.open_id.empty())
    return;
  if (track.measured_since == 0)
    track.measured_since = t;
  if (t - track.measured_since >= kIncidentCloseAfterMs)
    close(sink, track, t);
}

void SensorIncidentWatch::open(history::SimSink &sink,
                               const factory::MachineIdentity &machine,
                               Track &track, std::int64_t t) {
  // The id uses the start of the outage, not the moment of opening, so a later outage of the same
  // machine gets its own document.
  track.open_id = "si-" + machine.gateway + "-" + machine.node + "-" +
                  std::to_string(track.unmeasured_since);
  const std::string name = shown_name(sink, factory_id_, machine);
  sink.write_document(factory::sensor_incidents_path(factory_id_) + "/" +
                          track.open_id,
                      {{"schema_version", 1},
                       {"operational_rule_version", 2},
                       {"measurement_schema_version", 1},
                       {"lifecycle", "open"},
                       {"incident_id", track.open_id},
                       {"factory_id", factory_id_},
                       {"current_gateway_uid", machine.gateway},
                       {"current_slave_uid", machine.node},
                       {"machine_key", machine.gateway + "_" + machine.node},
                       {"current_name", name},
                       {"name_at_detection", name},
                       {"detected_at_ms", t},
                       {"first_affected_at_ms", track.unmeasured_since}});
}

void SensorIncidentWatch::close(history::SimSink &sink, Track &track,
                                std::int64_t t) {
  // The path has to be built before open_id is cleared, because it contains the id.
  const std::string path =
      factory::sensor_incidents_path(factory_id_) + "/" + track.open_id;
  track.open_id.clear();
  track.measured_since = 0;
  close_incident(sink, path, t);
}

} // namespace lc::sim
