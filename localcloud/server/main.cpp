// zuvo-localcloud: the local stand-in for the factory's cloud project.
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <iostream>
#include <thread>

#include "common/crypto.hpp"
#include "common/log.hpp"
#include "common/memory.hpp"
#include "common/options.hpp"
#include "server/demo_seed.hpp"
#include "server/local_cloud.hpp"
#include "server/server.hpp"
#include "server/static_files.hpp"
#include "server/update_files.hpp"

namespace {

// The order matters throughout: routes are added before any thread serves them, and the threads
// are joined before the objects their handlers refer to go away.
int run(const lc::Options &options) {
  lc::map_large_blocks_apart();
  lc::crypto::init();
  if (const char *level = std::getenv("ZUVO_LOCALCLOUD_LOG");
      level && std::string(level) == "debug")
    lc::log::set_min_level(lc::log::Level::Debug);
  // A factory file that cannot be used is refused before the data folder is
  // touched.
  nlohmann::json factory =
      options.factory_file.empty()
          ? lc::server::demo_factory()
          : lc::server::read_factory_file(options.factory_file);
  // A web folder that cannot be served is refused before the data folder is
  // touched too.
  std::optional<lc::server::StaticFiles> web;
  if (!options.web_root.empty())
    web.emplace(options.web_root);
  lc::server::LocalCloud cloud(options, std::move(factory));
  // The handler refers to `web`, which is declared before the cloud and so outlives the router
  // that keeps the handler.
  if (web)
    cloud.router().set_fallback(
        [&web](const lc::server::Incoming &in) { return web->answer(in); });
  std::optional<lc::server::UpdateFiles> updates;
  if (!options.updates_dir.empty()) {
    updates.emplace(options.updates_dir);
    cloud.router().add(
        lc::server::Match::prefix(
            std::string(lc::server::kUpdatesPrefix),
            {lc::server::http::verb::get, lc::server::http::verb::head}),
        [&updates](const lc::server::Incoming &in) {
          return updates->answer(in);
        });
  }
  const auto &data = cloud.data();
  auto &io = cloud.io();

  lc::server::ServerLimits limits;
  // Raised first, since the derived cap depends on the limit then in force; a max_connections of 0
  // asks for that derived cap.
  const std::size_t open_files = lc::server::raise_open_file_limit();
  limits.max_connections = options.max_connections
                               ? options.max_connections
                               : lc::server::connection_cap_for(open_files);
  lc::server::Server server(
      io, cloud.router(),
      lc::server::CorsPolicy(data.settings().allowed_origins), options.port,
      limits);
  server.start();
  // The port is known only from the bound server, as port 0 lets the system choose one. No request
  // is handled in between, because accepts complete only once run_io runs below.
  if (updates)
    updates->set_origin("http://127.0.0.1:" + std::to_string(server.port()));

  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  boost::asio::steady_timer stop_timer(io);
  signals.async_wait([&](const boost::system::error_code &, int) {
    lc::log::info("server", "Shutting down.");
    // The modules are told while their connections still work; then accepting ends, and 200 ms
    // later io.stop() makes every run_io return.
    cloud.stopping();
    server.stop();
    // Lets the modules' last answers reach their clients.
    stop_timer.expires_after(std::chrono::milliseconds(200));
    stop_timer.async_wait(
        [&](const boost::system::error_code &) { io.stop(); });
  });

  const auto &s = data.settings();
  // Printed after the port is bound, so a program waiting for this line can connect at once.
  std::cout << "ZUVO_LOCALCLOUD_READY http://127.0.0.1:" << server.port()
            << "\n"
            << "Demo account: " << s.demo_owner_email << " / "
            << s.demo_owner_password << "\n"
            << "Data folder: " << data.root().string() << "\n";
  if (web)
    std::cout << "Open in a browser: http://localhost:" << server.port()
              << "/\n";
  // Output to a pipe is held back in a buffer; without the flush a waiting reader could see
  // nothing.
  std::cout << std::flush;
  lc::log::info("server", "Listening.",
                {{"port", server.port()}, {"data", data.root().string()}});

  std::vector<std::thread> threads;
  // At least 2 and at most 4 threads: one core gives 2, sixteen give 4, and an unknown count,
  // reported as 0, gives 2. The calling thread is one of them, so the loop below starts at 1.
  const unsigned n =
      std::max(2u, std::min(4u, std::thread::hardware_concurrency()));
  for (unsigned i = 1; i < n; ++i)
    threads.emplace_back([&io] { lc::server::run_io(io); });
  lc::server::run_io(io);
  for (auto &t : threads)
    t.join();
  return 0;
}

} // namespace

// Exit code 2 stands for refused options or a refused factory, 1 for any other failure.
// FactoryRefused is itself a std::exception, so its catch has to come first.
int main(int argc, char **argv) {
  const auto parsed = lc::parse_options(argc, argv);
  if (const auto *error = std::get_if<std::string>(&parsed)) {
    std::cerr << *error << "\n";
    return 2;
  }
  try {
    return run(std::get<lc::Options>(parsed));
  } catch (const lc::server::FactoryRefused &e) {
    std::cerr << e.what() << "\n";
    return 2;
  } catch (const std::exception &e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
