#include "docstore/backend.hpp"

#include <algorithm>
#include <map>

#include "docstore/mutation.hpp"
#include "docstore/status.hpp"

namespace lc::docstore {

CommitResult applyBatch(const json &writes, CommitView &view, Micros commitTime,
                        const std::string &database) {
  if (!writes.is_array())
    throw RpcError(Code::InvalidArgument, "A commit needs a list of writes.");
  CommitResult out;
  out.commitTime = commitTime;
  // Later writes of the batch see the earlier ones; nothing reaches the view
  // until all passed.
  std::map<std::string, std::optional<Document>> staged;
  std::vector<std::string> order;
  for (const auto &w : writes) {
    const std::string path = writePath(w);
    auto it = staged.find(path);
    std::optional<Document> before =
        it != staged.end() ? it->second : view.get(path);
    AppliedWrite applied = applyWrite(w, before, commitTime, database);
    json result = json{
        {"updateTime", formatTimestamp(applied.after ? applied.after->updateTime
                                                     : commitTime)}};
    if (!applied.transformResults.empty())
      result["transformResults"] = applied.transformResults;
    out.writeResults.push_back(std::move(result));
    if (!applied.changed) {
      if (it == staged.end())
        staged.emplace(path, before);
      continue;
    }
    if (it == staged.end())
      order.push_back(path);
    else if (std::find(order.begin(), order.end(), path) == order.end())
      order.push_back(path);
    staged[path] = std::move(applied.after);
  }
  for (const auto &path : order) {
    const auto &doc = staged[path];
    if (doc)
      view.put(*doc);
    else
      view.erase(path);
    out.changes.push_back(Change{path, doc});
  }
  return out;
}

} // namespace lc::docstore
