/*
 * Turns WebChannel request bodies into messages and server messages into reply text. A forward
 * post goes through parse_form into parse_forward, whose offset and messages have the shape
 * accept_client takes to drop repeats. The other way, push and push_noop queue text under rising
 * ids, batch_after joins the queued arrays into one payload, and frame puts the length in front.
 * Building a batch removes nothing: arrays stay queued until acknowledge is given their id or a
 * higher one, so the same batch can be built again.
 */
#include "docstore/webchannel.hpp"

#include <algorithm>
#include <stdexcept>

#include "common/json_input.hpp"
#include "common/percent_decode.hpp"
#include "docstore/values.hpp"

namespace lc::docstore::webchannel {

// The count leaves out the newline after it: "[1]" becomes "3\n[1]".
std::string frame(std::string_view payload) {
  std::string out = std::to_string(payload.size());
  out += '\n';
  out += payload;
  return out;
}

std::map<std::string, std::string> parse_form(std::string_view text) {
  std::map<std::string, std::string> out;
  for (auto &field : lc::parse_form_urlencoded(text))
    out.insert_or_assign(field.first, std::move(field.second));
  return out;
}

ForwardBatch parse_forward(std::string_view body) {
  auto form = parse_form(body);
  ForwardBatch out;
  try {
    // A body without a count is a valid post of no messages.
    std::int64_t count = form.count("count") ? std::stoll(form["count"]) : 0;
    out.offset = form.count("ofs") ? std::stoll(form["ofs"]) : 0;
    if (count < 0 || count > 10000 || out.offset < 0)
      throw std::invalid_argument("bad count");
    for (std::int64_t i = 0; i < count; ++i) {
      auto it = form.find("req" + std::to_string(i) + "___data__");
      if (it == form.end())
        throw std::invalid_argument("missing message");
      json message = parse_json(it->second);
      if (message.is_discarded())
        throw std::invalid_argument("a message is not JSON");
      out.messages.push_back(std::move(message));
    }
  } catch (const std::invalid_argument &) {
    // Already the promised type; the next handler converts the rest, such as the out_of_range that
    // stoll throws for a huge number.
    throw;
  } catch (const std::exception &e) {
    throw std::invalid_argument(e.what());
  }
  if (auto it = form.find("headers"); it != form.end()) {
    std::string_view h = it->second;
    std::size_t start = 0;
    while (start < h.size()) {
      std::size_t end = h.find("\r\n", start);
      if (end == std::string_view::npos)
        end = h.size();
      std::string_view line = h.substr(start, end - start);
      std::size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        std::string name(line.substr(0, colon));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ')
          value.remove_prefix(1);
        out.headers[name] = std::string(value);
      }
      // For the last line end is h.size(), so start passes it and the loop stops.
      start = end + 2;
    }
  }
  return out;
}

std::string handshake_payload(std::string_view sid, int keep_alive_hint_ms) {
  return dump_ascii(json::array({json::array(
      {0, json::array({"c", sid, "", 8, 14, keep_alive_hint_ms})})}));
}

std::string forward_reply_payload(bool back_channel_present,
                                  std::int64_t last_array_id) {
  return dump_ascii(
      json::array({back_channel_present ? 1 : 0, last_array_id, 0}));
}

std::int64_t Outbox::push(const json &message) {
  const std::int64_t id = next_id_++;
  pending_.emplace_back(id, dump_ascii(json::array({message})));
  // Counts the message text without the id and brackets batch_after adds; acknowledge subtracts
  // the same size, which keeps the total exact.
  bytes_ += pending_.back().second.size();
  return id;
}

std::int64_t Outbox::push_noop() {
  const std::int64_t id = next_id_++;
  pending_.emplace_back(id, "[\"noop\"]");
  bytes_ += pending_.back().second.size();
  return id;
}

// Ids rise from front to back, so the loop can stop at the first one above acked_id. A repeated
// acknowledgement frees nothing and answers 0.
std::size_t Outbox::acknowledge(std::int64_t acked_id) {
  const std::size_t before = bytes_;
  while (!pending_.empty() && pending_.front().first <= acked_id) {
    bytes_ -= pending_.front().second.size();
    pending_.pop_front();
  }
  return before - bytes_;
}

std::string Outbox::batch_after(std::int64_t after_id) const {
  std::string out;
  for (const auto &[id, text] : pending_) {
    if (id <= after_id)
      continue;
    out += out.empty() ? "[[" : ",[";
    out += std::to_string(id);
    out += ',';
    out += text;
    out += ']';
  }
  if (!out.empty())
    out += ']';
  return out;
}

// With last_client_index_ at 4, a post at offset 3 holding three messages has indexes 3, 4 and 5,
// and only the last is returned.
std::vector<json> Outbox::accept_client(std::int64_t offset,
                                        std::vector<json> messages) {
  std::vector<json> fresh;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const std::int64_t index = offset + static_cast<std::int64_t>(i);
    if (index <= last_client_index_)
      continue;
    last_client_index_ = index;
    fresh.push_back(std::move(messages[i]));
  }
  return fresh;
}

} // namespace lc::docstore::webchannel
