#pragma once
// The document backend over the local cloud's SQLite store. Every write of the
// store, whoever makes it (a client, the simulator, a function), reaches the
// commit handlers, in commit order, on a strand of their own (the store's bus
// must not be held up).
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include "common/bus.hpp"
#include "docstore/backend.hpp"
#include "docstore/clock.hpp"
#include "store/store.hpp"

namespace lc::docstore {

inline const std::string kDatabase = "projects/zuvo-local/databases/(default)";

Document from_store(const store::Document &d);

// The server-side write API for code inside the local cloud (simulator,
// functions): commits proto3-JSON writes (see server_writes.hpp) through the
// store's one write path, so every listener sees them. Throws RpcError when a
// write or precondition fails.
CommitResult commit_to_store(store::Store &store, const json &writes,
                             const std::string &database = kDatabase);

class StoreBackend : public DocumentBackend {
public:
  StoreBackend(store::Store &store, boost::asio::io_context &io);
  ~StoreBackend() override;

  std::optional<Document> get(const std::string &path) override;
  std::vector<Document> list(const std::string &collection) override;
  CommitResult commit(const json &writes, const std::string &database) override;
  Micros read_time() override;
  void on_commit(ChangeHandler handler) override;
  void drop_changes_unless(std::function<bool()> wanted) override {
    wanted_ = std::move(wanted);
  }

private:
  void note_commit(Micros time);

  store::Store &store_;
  boost::asio::strand<boost::asio::io_context::executor_type> strand_;
  std::shared_ptr<std::vector<ChangeHandler>> handlers_ =
      std::make_shared<std::vector<ChangeHandler>>();
  std::function<bool()> wanted_;
  std::atomic<Micros> last_commit_{0};
  ForwardClock clock_;
  Subscription subscription_;
};

} // namespace lc::docstore
