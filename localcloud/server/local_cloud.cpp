/*
 * Locks a data folder, builds the services on it, fills them from the factory and starts the
 * modules in a fixed order. Members are built in the order the class declares them, so the lock is
 * held before the store opens the database. The modules all receive the same services object, made
 * from those members, and are destroyed before them.
 */
#include "server/local_cloud.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <stdexcept>

#include "auth/module.hpp"
#include "common/log.hpp"
#include "docstore/module.hpp"
#include "functions/fleet_seed.hpp"
#include "functions/module.hpp"
#include "functions/order_actions.hpp"
#include "livedb/module.hpp"
#include "reports/module.hpp"
#include "server/demo_seed.hpp"
#include "sim/module.hpp"

namespace lc::server {

FolderLock::FolderLock(const std::filesystem::path &dir) {
  // O_CLOEXEC keeps the descriptor out of programs started from here; inherited, it would hold the
  // lock after this process ended.
  fd_ = ::open((dir / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // LOCK_NB makes a taken lock fail at once instead of waiting. The kernel drops the lock with the
  // descriptor, even after a crash, so a leftover .lock file blocks nobody.
  if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    // A constructor that throws gets no destructor call, so the descriptor is closed by hand.
    if (fd_ >= 0)
      ::close(fd_);
    throw std::runtime_error(
        "Another local cloud is already using the data folder " + dir.string() +
        ".");
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0)
    ::close(fd_);
}

LocalCloud::LocalCloud(const Options &options, nlohmann::json factory)
    : data_(DataFolder::open(options.data_dir)), lock_(data_.root()),
      clock_(options.clock_skew_ms, options.time_scale),
      store_(data_.database_path(), clock_), live_(store_, clock_),
      users_(store_), identity_(users_, clock_, data_.token_key()),
      factory_(std::move(factory)), services_{options, data_, clock_,
                                              store_,  live_, identity_,
                                              router_, io_,   factory_} {
  // Checked before the seeding, so that a refused folder gets nothing written into it by the seed.
  check_seeded_factory(services_, factory_);
  seed_demo_factory(services_, factory_);
  start("auth", auth::start_module);
  start("livedb", livedb::start_module);
  start("docstore", docstore::start_module);
  start("functions", functions::start_module);
  // The fleet's settings go in before the simulator reads them.
  functions::seed_fleet(store_, factory_, clock_.now_ms());
  // The demo's orders count from the simulated machines.
  if (options.simulate)
    functions::seed_demo_orders(
        store_, factory_, data_.settings().demo_owner_email, clock_.now_ms());
  start("sim", sim::start_module);
  start("reports", reports::start_module);
}

void LocalCloud::start(const char *name, std::unique_ptr<ModuleInstance> (
                                             *start_module)(Services &)) {
  modules_.push_back(start_module(services_));
  log::debug("server", "Module started.", {{"module", name}});
}

LocalCloud::~LocalCloud() { modules_.clear(); }

void LocalCloud::stopping() {
  for (auto &m : modules_)
    if (m)
      m->stopping();
}

} // namespace lc::server
