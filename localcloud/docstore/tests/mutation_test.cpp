/*
 * Checks what a write does to a document and how a batch commits. The Mutation tests call
 * apply_write on the document from existing(), without a store, and look at the fields, the two
 * times and the changed flag. The Batch and ServerWrites tests go through MemoryBackend, where the
 * writes of a commit see one another and fail together. existing() carries create time 100 and
 * update time 200 while writes come at 300 or later, so the times show whether a new version was
 * made.
 */
#include <gtest/gtest.h>

#include "docstore/memory_backend.hpp"
#include "docstore/mutation.hpp"
#include "docstore/server_writes.hpp"
#include "docstore/status.hpp"

using namespace lc::docstore;

namespace {

const std::string kDb = "projects/zuvo-local/databases/(default)";
const std::string kF1 = kDb + "/documents/factory_configs/F1";

// Document fields hold typed values, so expectations have to be built in that form: a number is an
// object naming its type, and a map wraps its fields in "mapValue" and "fields".
json intv(int n) { return integer_value(n); }
json mapv(json fields) { return json{{"mapValue", {{"fields", fields}}}}; }

// The fields are chosen for the mask tests: a nested map with two siblings, a number to overwrite,
// one field to delete and one that must survive untouched.
Document existing() {
  Document d;
  d.path = "factory_configs/F1";
  d.fields = {{"a", mapv({{"b", intv(1)}, {"c", intv(2)}})},
              {"n", intv(1)},
              {"obsolete", intv(9)},
              {"keep", intv(5)}};
  d.create_time = 100;
  d.update_time = 200;
  return d;
}

} // namespace

TEST(Mutation, MergeWithMaskDeletesMaskedFieldsMissingFromData) {
  // setDoc(F1, {a:{c:deleteField()}, obsolete:deleteField(), n:2},
  // {merge:true}) as the SDK sends it.
  json w = {{"update",
             {{"name", kF1},
              {"fields", {{"a", mapv(json::object())}, {"n", intv(2)}}}}},
            {"updateMask", {{"fieldPaths", {"a.c", "n", "obsolete"}}}}};
  // The mask decides and the data supplies: a.c and obsolete are in the mask but not in the data,
  // so they go; n is in both, so it becomes 2; a.b and keep are outside the mask and stay.
  AppliedWrite r = apply_write(w, existing(), 300, kDb);
  ASSERT_TRUE(r.after);
  const json want = {
      {"a", mapv({{"b", intv(1)}})}, {"n", intv(2)}, {"keep", intv(5)}};
  EXPECT_EQ(r.after->fields, want);
  EXPECT_EQ(r.after->update_time, 300);
  // A merge into an existing document keeps its creation time; just the update time moves to the
  // commit.
  EXPECT_EQ(r.after->create_time, 100);
  EXPECT_TRUE(r.changed);
}

TEST(Mutation, FieldsOutsideTheMaskAreIgnored) {
  json w = {{"update",
             {{"name", kF1},
              {"fields", {{"a", mapv({{"b", intv(7)}})}, {"stray", intv(1)}}}}},
            {"updateMask", {{"fieldPaths", {"a.b"}}}}};
  AppliedWrite r = apply_write(w, existing(), 300, kDb);
  // The data holds a map with b alone, yet c keeps its 2, because the mask names a.b and not a.
  // The field stray is in the data but not in the mask, so it is dropped.
  EXPECT_EQ(r.after->fields["a"], mapv({{"b", intv(7)}, {"c", intv(2)}}));
  EXPECT_FALSE(r.after->fields.contains("stray"));
}

TEST(Mutation, SetReplacesAndServerTimestampResolvesToCommitTime) {
  json w = {
      {"update", {{"name", kF1}, {"fields", {{"x", intv(1)}}}}},
      {"updateTransforms",
       {{{"fieldPath", "meta.updated_at"},
         {"setToServerValue", "REQUEST_TIME"}},
        {{"fieldPath", "count"}, {"increment", {{"integerValue", "2"}}}}}}};
  // Without a mask the document's fields are replaced by x, and the transforms run on that new
  // state. The old document has no count, so the increment starts from zero and gives 2, and the
  // map meta is created on the way to updated_at.
  AppliedWrite r = apply_write(w, existing(), 1'700'000'000'123'456, kDb);
  const json stamp = timestamp_value(1'700'000'000'123'456);
  // Results come in the order of the transforms. The time result is the value stored in the
  // document, which lets the client show the same stamp.
  EXPECT_EQ(r.transform_results, json::array({stamp, intv(2)}));
  EXPECT_EQ(r.after->fields, (json{{"x", intv(1)},
                                   {"meta", mapv({{"updated_at", stamp}})},
                                   {"count", intv(2)}}));
}

TEST(Mutation, TransformsOnExistingValues) {
  Document d = existing();
  d.fields["tags"] = json{
      {"arrayValue",
       {{"values", {json{{"stringValue", "a"}}, json{{"stringValue", "b"}}}}}}};
  d.fields["ratio"] = json{{"doubleValue", 0.5}};
  json w = {
      {"transform",
       {{"document", kF1},
        {"fieldTransforms",
         {{{"fieldPath", "n"}, {"increment", {{"doubleValue", 0.5}}}},
          {{"fieldPath", "tags"},
           {"appendMissingElements",
            {{"values", {{{"stringValue", "b"}}, {{"stringValue", "c"}}}}}}},
          {{"fieldPath", "tags"},
           {"removeAllFromArray", {{"values", {{{"stringValue", "a"}}}}}}},
          {{"fieldPath", "ratio"}, {"maximum", {{"integerValue", "3"}}}},
          {{"fieldPath", "keep"}, {"minimum", {{"integerValue", "9"}}}}}}}}};
  // Transforms run in order, and a later one sees what an earlier one did to the same field: tags
  // goes from [a, b] to [a, b, c], since b is already there, and then to [b, c].
  AppliedWrite r = apply_write(w, d, 300, kDb);
  // An integer plus a double gives a double: 1 + 0.5 = 1.5.
  EXPECT_EQ(r.after->fields["n"], (json{{"doubleValue", 1.5}}));
  EXPECT_EQ(
      r.after->fields["tags"],
      (json{{"arrayValue",
             {{"values",
               {json{{"stringValue", "b"}}, json{{"stringValue", "c"}}}}}}}));
  // The larger operand wins together with its type, so the double 0.5 is replaced by the integer
  // 3. The minimum of 5 and 9 leaves keep at 5.
  EXPECT_EQ(r.after->fields["ratio"], intv(3));
  EXPECT_EQ(r.after->fields["keep"], intv(5));
  // Array transforms fill a place in the results too, so that positions match the five transforms.
  EXPECT_EQ(r.transform_results.size(), 5u);
}

TEST(Mutation, PreconditionsFailWithTheirCodes) {
  // The document's update time is 200 microseconds, so 0.000201 s is a mismatch. In the last case
  // the time would be right but there is no document, which also counts as a failed precondition
  // and not as "not found".
  struct Case {
    json precondition;
    bool present;
    Code code;
  } cases[] = {
      {{{"exists", true}}, false, Code::NotFound},
      {{{"exists", false}}, true, Code::AlreadyExists},
      {{{"updateTime", "1970-01-01T00:00:00.000201Z"}},
       true,
       Code::FailedPrecondition},
      {{{"updateTime", "1970-01-01T00:00:00.000200Z"}},
       false,
       Code::FailedPrecondition},
  };
  for (const auto &c : cases) {
    json w = {{"update", {{"name", kF1}, {"fields", json::object()}}},
              {"currentDocument", c.precondition}};
    std::optional<Document> before =
        c.present ? std::optional(existing()) : std::nullopt;
    try {
      apply_write(w, before, 300, kDb);
      // Reaching this line means the write was accepted, so the case fails with its precondition
      // as the message.
      ADD_FAILURE() << c.precondition.dump();
    } catch (const RpcError &e) {
      EXPECT_EQ(e.code(), c.code) << c.precondition.dump();
    }
  }
  // The update time compares as a time, not as text (the client resends nine
  // digits).
  json ok = {
      {"verify", kF1},
      {"currentDocument", {{"updateTime", "1970-01-01T00:00:00.0002Z"}}}};
  // 0.0002 s is the same 200 microseconds written with fewer digits. A verify checks its
  // precondition and writes nothing, so the result is unchanged.
  EXPECT_FALSE(apply_write(ok, existing(), 300, kDb).changed);
}

TEST(Mutation, RewritingTheSameFieldsKeepsTheVersion) {
  json w = {{"update", {{"name", kF1}, {"fields", existing().fields}}}};
  AppliedWrite r = apply_write(w, existing(), 300, kDb);
  // Writing equal fields makes no new version, so the update time stays 200 although the write
  // came at 300.
  EXPECT_FALSE(r.changed);
  EXPECT_EQ(r.after->update_time, 200);
}

TEST(Batch, AllOrNothingAndLaterWritesSeeEarlierOnes) {
  MemoryBackend store;
  store.commit(json::array({set_write(kDb, "orders/O1", {{"n", 1}})}), kDb);
  // The first write would succeed on its own; the second demands that O2 exists, which it does
  // not. The whole commit is refused and O1 keeps n at 1.
  json failing = json::array({merge_write(kDb, "orders/O1", {{"n", 2}}),
                              json{{"update",
                                    {{"name", kDb + "/documents/orders/O2"},
                                     {"fields", json::object()}}},
                                   {"currentDocument", {{"exists", true}}}}});
  EXPECT_THROW(store.commit(failing, kDb), RpcError);
  EXPECT_EQ(store.get("orders/O1")->fields["n"], intv(1));

  // The second write passes its "exists" check because the first one created O2 in the same batch.
  // Its empty mask leaves the stored fields alone, where no mask at all would have wiped n before
  // the increment; so 1 + 4 = 5.
  json chain = json::array(
      {set_write(kDb, "orders/O2", {{"n", 1}}),
       json{{"update",
             {{"name", kDb + "/documents/orders/O2"},
              {"fields", json::object()}}},
            {"updateMask", {{"fieldPaths", json::array()}}},
            {"currentDocument", {{"exists", true}}},
            {"updateTransforms",
             {{{"fieldPath", "n"}, {"increment", {{"integerValue", "4"}}}}}}},
       delete_write(kDb, "orders/O1")});
  CommitResult r = store.commit(chain, kDb);
  EXPECT_EQ(store.get("orders/O2")->fields["n"], intv(5));
  EXPECT_FALSE(store.get("orders/O1"));
  ASSERT_EQ(r.write_results.size(), 3u);
  EXPECT_EQ(r.write_results[1]["transformResults"], json::array({intv(5)}));
  ASSERT_EQ(r.changes.size(), 2u); // O2 once, with its final state, then O1
  EXPECT_EQ(r.changes[0].path, "orders/O2");
  // A deletion is reported as a change with no document after it.
  EXPECT_FALSE(r.changes[1].after);
}

TEST(ServerWrites, MergeKeepsNestedSiblings) {
  MemoryBackend store;
  store.commit(json::array({set_write(
                   kDb, "factory_configs/F1",
                   {{"renamed_nodes", {{"n1", "Loom 1"}, {"n2", "Loom 2"}}}})}),
               kDb);
  store.commit(json::array({merge_write(
                   kDb, "factory_configs/F1",
                   {{"renamed_nodes", {{"n2", "Big loom"}}}}, {"gone"})}),
               kDb);
  // Plain maps are merged level by level: n1 is not mentioned and survives, n2 is replaced. The
  // extra name "gone", which the document does not have, leaves no trace.
  EXPECT_EQ(plain_from_fields(store.get("factory_configs/F1")->fields),
            (json{{"renamed_nodes", {{"n1", "Loom 1"}, {"n2", "Big loom"}}}}));
}
