/*
 * Runs a list of writes against a staged copy of the documents they touch, then hands the final
 * state of each changed path to the view. A write that throws leaves the loop before the view has
 * been altered, which is what makes the batch all or nothing.
 */
#include "docstore/backend.hpp"

#include <algorithm>
#include <map>

#include "docstore/mutation.hpp"
#include "docstore/status.hpp"

namespace lc::docstore {

CommitResult apply_batch(const json &writes, CommitView &view,
                         Micros commit_time, const std::string &database) {
  if (!writes.is_array())
    throw RpcError(Code::InvalidArgument, "A commit needs a list of writes.");
  CommitResult out;
  out.commit_time = commit_time;
  // Later writes of the batch see the earlier ones; nothing reaches the view
  // until all passed.
  std::map<std::string, std::optional<Document>> staged;
  // Changed paths by their first change; the map alone would give them sorted by name.
  std::vector<std::string> order;
  for (const auto &w : writes) {
    const std::string path = write_path(w);
    auto it = staged.find(path);
    std::optional<Document> before =
        it != staged.end() ? it->second : view.get(path);
    AppliedWrite applied = apply_write(w, before, commit_time, database);
    json result =
        json{{"updateTime",
              format_timestamp(applied.after ? applied.after->update_time
                                             : commit_time)}};
    if (!applied.transform_results.empty())
      result["transformResults"] = applied.transform_results;
    out.write_results.push_back(std::move(result));
    if (!applied.changed) {
      // An unchanged write still gets its result, but no put and no change entry.
      if (it == staged.end())
        staged.emplace(path, before);
      continue;
    }
    // A path can be staged yet not listed, when its earlier writes changed nothing.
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
