// Fan-out of the document store under the factory's live load: 20 gateways,
// each rewriting its record and its live board (about 40 machines) every
// interval, with three listening clients on streaming back channels. Reports
// the latency from the start of each server-side commit to its arrival in each
// client's back channel (median, p99) and the process CPU time per update.
//
//   lc_docstore_bench [--rounds N] [--interval-ms MS] [--machines M]
#include <sys/resource.h>

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "docstore/paths.hpp"
#include "docstore/server_writes.hpp"
#include "docstore/service.hpp"
#include "docstore/store_backend.hpp"
#include "docstore/tests/channel_body.hpp"
#include "docstore/webchannel.hpp"

using namespace lc::docstore;
using SteadyClock = std::chrono::steady_clock;

namespace {

// Each client listens to two documents per gateway, so these counts give 40 targets a client and,
// with three clients, three expected deliveries for each committed document.
constexpr int kGateways = 20;
constexpr int kClients = 3;

// Adds user and system time of the whole process, so the I/O threads and the committing main
// thread are both in the figure. Only the difference between two calls is meaningful.
double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string gateway_id(int g) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "G%02d", g);
  return buf;
}

// One listening client: records what arrives, with the arrival time (parsed
// after the run), and reopens its back channel when the server recycles it, as
// the browser does.
struct Client : std::enable_shared_from_this<Client> {
  // Guards chunks, which back channels append to while the run lasts and main reads at the end.
  std::mutex m;
  std::vector<std::pair<SteadyClock::time_point, std::string>> chunks;
  // Must be set before the first back channel opens, because finish() calls it without checking.
  std::function<void(std::int64_t aid)> reopen;

  struct Channel : BackChannel {
    // The channel keeps its client alive. The client holds no channel in return, so the two form
    // no ownership cycle.
    std::shared_ptr<Client> client;
    void write(std::string data) override {
      // The time is taken before the lock, so that waiting for the mutex does not count as
      // delivery latency.
      auto now = SteadyClock::now();
      std::lock_guard l(client->m);
      client->chunks.emplace_back(now, std::move(data));
    }
    void finish() override {
      // The new channel must acknowledge what has already arrived. The last chunk is a length, a
      // newline and a JSON list of [id, messages] arrays, so a list ending in [8, ...] gives 8.
      // This needs at least one chunk, and a last chunk that holds a single frame.
      std::int64_t aid = 0;
      {
        std::lock_guard l(client->m);
        const std::string &last = client->chunks.back().second;
        aid = json::parse(last.substr(last.find('\n') + 1))
                  .back()[0]
                  .get<std::int64_t>();
      }
      client->reopen(aid);
    }
  };
  std::shared_ptr<Channel> channel() {
    auto c = std::make_shared<Channel>();
    c->client = shared_from_this();
    return c;
  }
};

// Values depend on seq, so successive writes of a document differ. With seq 1, machine 10 gets rpm
// 20 + 11 % 7 = 24, counter 13 and state "stop", as 11 % 11 is 0. The list form carries the node
// name inside each entry, the object form uses it as the key.
json machines(int count, int seq, bool as_list) {
  json out = as_list ? json::array() : json::object();
  for (int i = 0; i < count; ++i) {
    json m = {{"rpm", 20 + (seq + i) % 7},
              {"state", (seq + i) % 11 ? "run" : "stop"},
              {"counter", seq * 3 + i},
              {"fault", 0},
              {"operator", "W" + std::to_string(i % 9)},
              {"ts", 1700000000000LL + seq * 5000}};
    if (as_list) {
      m["node"] = "N" + std::to_string(i);
      out.push_back(m);
    } else {
      out["N" + std::to_string(i)] = m;
    }
  }
  return out;
}

// Takes the value at the rounded rank: for 240 values and p 0.99, 0.99 * 239 + 0.5 = 237.11 gives
// index 237. The vector is a copy, so sorting leaves the caller's order alone. The empty check
// also keeps size() - 1 from wrapping around.
double percentile(std::vector<double> v, double p) {
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1,
                    static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char **argv) {
  int rounds = 6, interval_ms = 5000, machine_count = 40;
  // Arguments are read in pairs: an unknown name is skipped with its value, and a last name
  // without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--rounds"))
      rounds = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--interval-ms"))
      interval_ms = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--machines"))
      machine_count = std::atoi(argv[i + 1]);
  }
  // The process id in the name keeps runs at the same time from sharing a store file.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("lc-docstore-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    lc::Clock clock;
    lc::store::Store store(dir / "store.db", clock);
    boost::asio::io_context io;
    // Without this guard io.run() would return, and its thread end, whenever no handler is
    // pending.
    auto work = boost::asio::make_work_guard(io);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
      threads.emplace_back([&io] { io.run(); });
    StoreBackend backend(store, io);
    DocstoreService service(
        backend,
        [](const std::string &) {
          return std::optional<Caller>(Caller{"bench", json::object()});
        },
        DocstoreService::Options{});

    json gateways = json::array();
    for (int g = 0; g < kGateways; ++g)
      gateways.push_back(gateway_id(g));
    // Written before any client subscribes, under the same uid that the callback above returns for
    // every token.
    commit_to_store(store,
                    json::array({set_write(
                        kDatabase, "users/bench",
                        {{"factory_id", "F"}, {"gateway_ids", gateways}})}));

    std::vector<std::shared_ptr<Client>> clients;
    for (int c = 0; c < kClients; ++c) {
      std::vector<json> adds;
      for (int g = 0; g < kGateways; ++g) {
        for (int k = 0; k < 2; ++k) {
          const std::string path = "device_telemetry/" + gateway_id(g) +
                                   (k ? "/live_board/current" : "");
          // Target ids are even, distinct and above zero: gateway 0 gets 2 and 4, gateway 19 gets
          // 78 and 80.
          adds.push_back(
              {{"database", kDatabase},
               {"addTarget",
                {{"documents", {{"documents", {full_name(kDatabase, path)}}}},
                 {"targetId", 2 * (2 * g + k + 1)}}}});
        }
      }
      const std::string body =
          lc::docstore::testkit::channel_body(0, adds, "bench");
      // Opens the session and adds all 40 targets in one request. There is no back channel yet, so
      // the session id comes in the reply's own body, after the length line.
      auto reply = service.channel(
          {"POST", "Listen", {{"database", kDatabase}}, body}, nullptr);
      const std::string payload =
          reply->body.substr(reply->body.find('\n') + 1);
      const std::string sid = json::parse(payload)[0][1][1];
      auto client = std::make_shared<Client>();
      // The client owns reopen, so capturing a shared pointer here would keep the client alive for
      // ever.
      std::weak_ptr<Client> weak = client;
      client->reopen = [&service, &io, sid, weak](std::int64_t aid) {
        // Posting lets finish() return before the next channel is opened, instead of calling back
        // into the service from inside it.
        boost::asio::post(io, [&service, sid, weak, aid] {
          if (auto c = weak.lock())
            service.channel({"GET",
                             "Listen",
                             {{"SID", sid},
                              {"RID", "rpc"},
                              {"AID", std::to_string(aid)},
                              {"CI", "0"}},
                             ""},
                            c->channel());
        });
      };
      service.channel(
          {"GET",
           "Listen",
           {{"SID", sid}, {"RID", "rpc"}, {"AID", "0"}, {"CI", "0"}},
           ""},
          client->channel());
      clients.push_back(client);
    }

    // Only main touches this map, so it needs no lock; arrivals are matched against it after the
    // run.
    std::map<std::pair<std::string, int>, SteadyClock::time_point> started;
    std::vector<double> commit_ms;
    const double cpu_before = cpu_seconds();
    const auto begin = SteadyClock::now();
    int updates = 0;
    for (int r = 0; r < rounds; ++r) {
      for (int g = 0; g < kGateways; ++g) {
        // Due times count from the start, so a slow commit does not push later ones back. With the
        // defaults gateways are 250 ms apart: round 1, gateway 3 is due at 5000 + 750 = 5750 ms.
        const auto due =
            begin + std::chrono::milliseconds(r * interval_ms +
                                              g * interval_ms / kGateways);
        std::this_thread::sleep_until(due);
        // Rises by 20 a round for each gateway (gateway 3 writes 4, 24, 44), so path and seq
        // together name one commit.
        const int seq = r * kGateways + g + 1;
        for (int k = 0; k < 2; ++k) {
          const std::string path = "device_telemetry/" + gateway_id(g) +
                                   (k ? "/live_board/current" : "");
          json w =
              set_write(kDatabase, path,
                        {{"seq", seq},
                         {"machines", machines(machine_count, seq, k == 1)}});
          add_server_timestamp(w, "updated_at");
          // Taken after the document is built, so that building it is not part of the latency.
          const auto t0 = SteadyClock::now();
          started[{path, seq}] = t0;
          commit_to_store(store, json::array({w}));
          commit_ms.push_back(
              std::chrono::duration<double, std::milli>(SteadyClock::now() - t0)
                  .count());
          ++updates;
        }
      }
    }
    // Gives the last deliveries time to arrive; what comes after the parsing below counts as
    // missing.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Read before the chunks are parsed, which keeps that work out of the figure. Building the
    // documents in the loop above is still in it.
    const double cpu = cpu_seconds() - cpu_before;

    std::vector<double> latencies;
    std::size_t missing = 0;
    for (auto &client : clients) {
      std::lock_guard l(client->m);
      std::map<std::pair<std::string, int>, bool> seen;
      for (auto &[at, data] : client->chunks) {
        std::size_t pos = 0;
        // One chunk may hold several frames. For "12\n" and 12 bytes of JSON, nl is 2 and the next
        // frame starts at 2 + 1 + 12 = 15.
        while (pos < data.size()) {
          std::size_t nl = data.find('\n', pos);
          std::size_t len = std::stoul(data.substr(pos, nl - pos));
          json arrays = json::parse(data.substr(nl + 1, len));
          pos = nl + 1 + len;
          for (auto &a : arrays) {
            // Each array is [id, [message]]. Messages that are not objects, and objects without a
            // document change, carry no update to time.
            const json &msg = a[1][0];
            if (!msg.is_object() || !msg.contains("documentChange"))
              continue;
            const json &doc = msg["documentChange"]["document"];
            auto path = parse_name(doc["name"].get<std::string>())->relative;
            int seq = std::stoi(
                doc["fields"]["seq"]["integerValue"].get<std::string>());
            auto it = started.find({path, seq});
            if (it == started.end())
              continue;
            // A change delivered twice adds two latencies but one entry here, so a repeat cannot
            // hide a missing delivery.
            seen[{path, seq}] = true;
            latencies.push_back(
                std::chrono::duration<double, std::milli>(at - it->second)
                    .count());
          }
        }
      }
      // Counted per client: with the defaults 240 commits are expected, so a client that saw 238
      // adds 2.
      missing += started.size() - seen.size();
    }
    std::printf("docstore fan-out: %d gateways x 2 documents, %d machines "
                "each, every %d ms, %d rounds, %d clients\n",
                kGateways, machine_count, interval_ms, rounds, kClients);
    std::printf("updates: %d, deliveries: %zu, missing deliveries: %zu\n",
                updates, latencies.size(), missing);
    std::printf("fan-out latency (commit start to back channel): median %.2f "
                "ms, p99 %.2f ms, max %.2f ms\n",
                percentile(latencies, 0.5), percentile(latencies, 0.99),
                percentile(latencies, 1.0));
    std::printf("commit: median %.2f ms, p99 %.2f ms\n",
                percentile(commit_ms, 0.5), percentile(commit_ms, 0.99));
    std::printf(
        "CPU per update (all threads, incl. fan-out to %d clients): %.3f ms\n",
        kClients, 1000.0 * cpu / updates);
    std::printf("goal p99 < 50 ms: %s\n",
                percentile(latencies, 0.99) < 50 ? "met" : "NOT met");

    // The threads must be joined before this block ends, because queued handlers refer to the
    // service, which is destroyed with it.
    work.reset();
    io.stop();
    for (auto &t : threads)
      t.join();
  }
  // The store went out of scope with the block above, so its files are closed before the folder
  // goes.
  std::filesystem::remove_all(dir);
  return 0;
}
