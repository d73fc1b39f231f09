#pragma once
// What every folder of the local cloud is given at start-up. A folder that
// plugs in offers a start_module(Services&) that registers its routes on
// services.router and may return an object that lives (and keeps its timers
// and subscriptions) until shutdown; server/local_cloud.cpp starts them in
// order.
#include <boost/asio/io_context.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "common/clock.hpp"
#include "common/data_folder.hpp"
#include "common/options.hpp"
#include "server/router.hpp"

namespace lc::store {
class Store;
}
namespace lc::livedb {
class Tree;
}
namespace lc::auth {
class Identity;
}

namespace lc::server {

struct Services {
  const Options &options;
  const DataFolder &data;
  Clock &clock;
  store::Store &store;
  livedb::Tree &live;
  auth::Identity &identity;
  Router &router;
  boost::asio::io_context &io;
  // The factory the simulator runs and the seeds write: the built-in demo
  // factory or the completed --factory file (see server/demo_seed.hpp).
  const nlohmann::json &factory;
};

class ModuleInstance {
public:
  virtual ~ModuleInstance() = default;
  // Called on a shutdown request while the server still runs, so that held
  // answers can tell their clients to reconnect; the server stops a moment
  // later.
  virtual void stopping() {}
};

} // namespace lc::server

namespace lc::server {
struct Incoming;
// True when the request carries the data folder's local admin key in
// "X-Zuvo-Local-Key" (the /_local/ developer and test endpoints).
bool is_local_admin(const Services &services, const Incoming &request);
} // namespace lc::server
