#pragma once
// The local cloud assembled on a data folder: the store, the realtime tree, the
// accounts, the seeded factory and every module, started in the order
// local_cloud.cpp lists them.
// On a fresh data folder the simulator's module back-fills its weeks of history
// while this is built, so the program and the back-fill benchmark share this
// one start.
#include <boost/asio/io_context.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "auth/identity.hpp"
#include "common/clock.hpp"
#include "common/data_folder.hpp"
#include "common/options.hpp"
#include "livedb/tree.hpp"
#include "server/router.hpp"
#include "server/services.hpp"
#include "store/store.hpp"

namespace lc::server {

// One local cloud per data folder: two writers of one database would race on
// its seeds.
class FolderLock {
public:
  explicit FolderLock(const std::filesystem::path &dir);
  ~FolderLock();
  FolderLock(const FolderLock &) = delete;
  FolderLock &operator=(const FolderLock &) = delete;

private:
  int fd_ = -1;
};

class LocalCloud {
public:
  // `factory`: the built-in demo factory or a completed factory file
  // (demo_seed.hpp). Throws FactoryRefused for a data folder filled from
  // another factory.
  LocalCloud(const Options &options, nlohmann::json factory);
  // Modules stop (timers, subscriptions) before the store and the tree go away.
  ~LocalCloud();

  const DataFolder &data() const { return data_; }
  Router &router() { return router_; }
  boost::asio::io_context &io() { return io_; }
  // Tells every module that the server is about to stop.
  void stopping();

private:
  DataFolder data_;
  FolderLock lock_;
  Clock clock_;
  store::Store store_;
  livedb::Tree live_;
  auth::Users users_;
  auth::Identity identity_;
  Router router_;
  boost::asio::io_context io_;
  nlohmann::json factory_;
  void start(const char *name,
             std::unique_ptr<ModuleInstance> (*start_module)(Services &));

  Services services_;
  std::vector<std::unique_ptr<ModuleInstance>> modules_;
};

} // namespace lc::server
