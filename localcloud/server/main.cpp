// zuvo-localcloud: the local stand-in for the factory's cloud project.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdio>
#include <iostream>
#include <thread>

#include "auth/identity.hpp"
#include "common/crypto.hpp"
#include "common/data_folder.hpp"
#include "common/log.hpp"
#include "common/options.hpp"
#include "livedb/tree.hpp"
#include "server/demo_seed.hpp"
#include "server/server.hpp"
#include "server/services.hpp"
#include "store/store.hpp"

namespace {

// One local cloud per data folder: two writers of one database would race on its seeds.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& dir) {
    fd_ = ::open((dir / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0)
      throw std::runtime_error("Another local cloud is already using the data folder " + dir.string() + ".");
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

int run(const lc::Options& options) {
  lc::crypto::init();
  if (const char* level = std::getenv("ZUVO_LOCALCLOUD_LOG"); level && std::string(level) == "debug")
    lc::log::set_min_level(lc::log::Level::debug);
  // A factory file that cannot be used is refused before the data folder is touched.
  const nlohmann::json factory = options.factory_file.empty() ? lc::server::demo_factory()
                                                               : lc::server::read_factory_file(options.factory_file);
  const auto data = lc::DataFolder::open(options.data_dir);
  FolderLock lock(data.root());

  lc::Clock clock(options.clock_skew_ms, options.time_scale);
  lc::store::Store store(data.database_path(), clock);
  lc::livedb::Tree live(store, clock);
  lc::auth::Users users(store);
  lc::auth::Identity identity(users, clock, data.token_key());
  lc::server::Router router;
  boost::asio::io_context io;
  lc::server::Services services{options, data, clock, store, live, identity, router, io, factory};

  lc::server::check_seeded_factory(services, factory);
  lc::server::seed_demo_factory(services, factory);

  std::vector<std::unique_ptr<lc::server::ModuleInstance>> modules;
  for (const auto& m : lc::server::registered_modules()) {
    modules.push_back(m.start(services));
    lc::log::debug("server", "Module started.", {{"module", m.name}});
  }

  lc::server::Server server(io, router, lc::server::CorsPolicy(data.settings().allowed_origins), options.port);
  server.start();

  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  boost::asio::steady_timer stop_timer(io);
  signals.async_wait([&](const boost::system::error_code&, int) {
    lc::log::info("server", "Shutting down.");
    for (auto& m : modules)
      if (m) m->stopping();
    server.stop();
    // Lets the modules' last answers reach their clients.
    stop_timer.expires_after(std::chrono::milliseconds(200));
    stop_timer.async_wait([&](const boost::system::error_code&) { io.stop(); });
  });

  const auto& s = data.settings();
  std::cout << "ZUVO_LOCALCLOUD_READY http://127.0.0.1:" << server.port() << "\n"
            << "Demo account: " << s.demo_owner_email << " / " << s.demo_owner_password << "\n"
            << "Data folder: " << data.root().string() << std::endl;
  lc::log::info("server", "Listening.", {{"port", server.port()}, {"data", data.root().string()}});

  std::vector<std::thread> threads;
  const unsigned n = std::max(2u, std::min(4u, std::thread::hardware_concurrency()));
  for (unsigned i = 1; i < n; ++i) threads.emplace_back([&io] { io.run(); });
  io.run();
  for (auto& t : threads) t.join();
  // Modules stop (timers, subscriptions) before the store and the tree go away.
  modules.clear();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = lc::parse_options(argc, argv);
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    std::cerr << *error << "\n";
    return 2;
  }
  try {
    return run(std::get<lc::Options>(parsed));
  } catch (const lc::server::FactoryRefused& e) {
    std::cerr << e.what() << "\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
