#pragma once
// A document backend held in memory, for tests and benchmarks of the protocol
// layer.
#include <map>
#include <mutex>
#include <vector>

#include "docstore/backend.hpp"
#include "docstore/clock.hpp"

namespace lc::docstore {

class MemoryBackend : public DocumentBackend {
public:
  std::optional<Document> get(const std::string &path) override;
  std::vector<Document> list(const std::string &collection) override;
  CommitResult commit(const json &writes, const std::string &database) override;
  Micros read_time() override { return clock_.now(); }
  void on_commit(ChangeHandler handler) override;

private:
  std::mutex mutex_;
  std::mutex notify_mutex_;
  std::map<std::string, Document> docs_;
  std::vector<ChangeHandler> handlers_;
  ForwardClock clock_;
};

} // namespace lc::docstore
