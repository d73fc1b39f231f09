#pragma once
// The demo factory: on first start (and whenever the owner account is missing)
// it creates the owner account from settings.json, the owner's users/{uid}
// document, the factory document and one document per gateway, from
// localcloud/demo/factory.json or from the factory file given with --factory.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "server/services.hpp"

namespace lc::server {

// A factory file that cannot be used, or one the data folder was not filled
// from; the text is a sentence for the user.
struct FactoryRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The seed compiled into the program.
const nlohmann::json &demo_factory();
// Reads a factory file of the demo's form and answers it completed: every
// detail the simulator would fill in (panel type, speed, set value, recorder,
// firmware) is written out, so that the seed and the simulator describe the
// same machines. Throws FactoryRefused.
nlohmann::json read_factory_file(const std::filesystem::path &file);
// Refuses (FactoryRefused) a factory other than the one the data folder was
// first filled from: another factory id, or other gateways or machines, would
// leave the owner's documents, the registry and the stored history describing a
// different factory.
void check_seeded_factory(Services &services, const nlohmann::json &factory);
// Answers the owner's uid.
std::string seed_demo_factory(Services &services,
                              const nlohmann::json &factory);

} // namespace lc::server
