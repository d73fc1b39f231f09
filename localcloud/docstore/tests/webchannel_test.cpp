/*
 * Pins the wire details of the WebChannel protocol helpers: how chunks are framed, how a client's
 * form-encoded batch is decoded, and how the Outbox numbers messages in both directions. Outgoing
 * messages stay queued until acknowledged, and incoming ones are recognised by index, so a resend
 * on either side does no harm.
 */
#include <gtest/gtest.h>

#include "docstore/webchannel.hpp"

using namespace lc::docstore::webchannel;

TEST(WebChannel, ChunksArePrefixedWithTheirLength) {
  // The prefix is the payload's length in characters, 8 for [1,17,0], followed by a newline.
  EXPECT_EQ(frame("[1,17,0]"), "8\n[1,17,0]");
  EXPECT_EQ(frame(handshake_payload("SID1", 30000)),
            "32\n[[0,[\"c\",\"SID1\",\"\",8,14,30000]]]");
  EXPECT_EQ(frame(forward_reply_payload(false, 3)), "7\n[0,3,0]");
}

TEST(WebChannel, ForwardBodyDecodes) {
  // The headers field is itself percent-encoded and holds "Name:value" lines split by CR LF. The
  // names come out in lower case, and %2B stays a plus sign.
  const std::string body = "headers=X-Goog-Api-Client%3Agl-js%2F%20fire%2F11."
                           "10.0%0D%0AAuthorization%3ABearer%20tok%2Bx%0D%0A"
                           "&count=2&ofs=5&req0___data__=%7B%22a%22%3A%22%C3%"
                           "A9%22%7D&req1___data__=%7B%22b%22%3A1%7D";
  ForwardBatch b = parse_forward(body);
  EXPECT_EQ(b.offset, 5);
  ASSERT_EQ(b.messages.size(), 2u);
  EXPECT_EQ(b.messages[0]["a"], "\xc3\xa9");
  EXPECT_EQ(b.messages[1]["b"], 1);
  EXPECT_EQ(b.headers["authorization"], "Bearer tok+x");
  EXPECT_EQ(b.headers["x-goog-api-client"], "gl-js/ fire/11.10.0");
  EXPECT_EQ(parse_forward("count=0&ofs=0").messages.size(), 0u);
  // The count promises two messages but only req0 is present, so the batch is refused as a whole.
  EXPECT_THROW(parse_forward("count=2&ofs=0&req0___data__=%7B%7D"),
               std::invalid_argument);
  EXPECT_THROW(parse_forward("count=1&ofs=0&req0___data__=%7Bnope"),
               std::invalid_argument);
  EXPECT_EQ(parse_form("a=1+2&b=%zz&c")["a"], "1 2");
  // A percent sign not followed by two hex digits is kept as it stands.
  EXPECT_EQ(parse_form("a=1+2&b=%zz&c")["b"], "%zz");
  EXPECT_EQ(parse_form("a=1&b=3&a=2")["a"], "2"); // the later one wins
}

TEST(WebChannel, OutboxResendsUntilAcknowledged) {
  Outbox box;
  EXPECT_EQ(box.batch_after(0), "");
  box.push({{"targetChange", {{"targetChangeType", "ADD"}}}});
  box.push_noop();
  box.push({{"x", "\xc3\xa9"}});
  EXPECT_EQ(box.last_id(), 3);
  EXPECT_EQ(box.batch_after(0),
            "[[1,[{\"targetChange\":{\"targetChangeType\":\"ADD\"}}]],[2,["
            "\"noop\"]],[3,[{\"x\":\"\\u00e9\"}]]]");
  // Asking for a batch only filters by id and removes nothing; acknowledge() is what drops
  // messages.
  EXPECT_EQ(box.batch_after(2), "[[3,[{\"x\":\"\\u00e9\"}]]]");
  // A new back channel with AID=1 gets 2 and 3 again.
  box.acknowledge(1);
  EXPECT_EQ(box.batch_after(1), "[[2,[\"noop\"]],[3,[{\"x\":\"\\u00e9\"}]]]");
  // Counts the queued payloads without their ids: 8 bytes for ["noop"] and 16 for the escaped
  // object, 24 in all.
  EXPECT_EQ(box.bytes(), std::string("[\"noop\"]").size() +
                             std::string("[{\"x\":\"\\u00e9\"}]").size());
  box.acknowledge(3);
  EXPECT_EQ(box.batch_after(0), "");
  EXPECT_EQ(box.bytes(), 0u);
  // Ids go on from the last one even after the queue has emptied.
  EXPECT_EQ(box.push({{"y", 1}}), 4);
}

TEST(WebChannel, RetransmittedClientMessagesAreDroppedByIndex) {
  Outbox box;
  EXPECT_EQ(box.accept_client(0, {1, 2, 3}).size(), 3u);
  // The batch starts at index 2, which was already taken as the third message above, so only index
  // 3, the value 4, is new.
  EXPECT_EQ(box.accept_client(2, {3, 4}), (std::vector<nlohmann::json>{4}));
  EXPECT_TRUE(box.accept_client(0, {1, 2}).empty());
}
