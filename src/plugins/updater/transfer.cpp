/*
 * Carries out the updater's requests with libcurl, using a new handle for each. Both public calls
 * describe in an Exchange where the bytes should go and pass it to run, which checks the address,
 * sets the limits and turns curl's outcome into a FetchResult. While the transfer runs, on_data
 * either appends to the body or feeds the receiver. The transfer blocks, so the receiver's
 * callbacks run on the caller's thread.
 */
#include "transfer.h"

#include <curl/curl.h>

#include <memory>

namespace zuvo::updater {
namespace {

struct CurlDeleter {
  void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

// The static makes the setup run once, even when several threads create transports at the same
// moment. It has to come before the first handle is made.
void global_init_once() {
  static const CURLcode ready = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)ready;
}

// Links one transfer to curl's callback. Either receiver or body is set, and limit matters only
// for body. It lives on the caller's stack, which is enough because the transfer ends before run
// returns.
struct Exchange {
  const StreamReceiver *receiver = nullptr;
  std::string *body = nullptr;
  std::size_t limit = 0;
  bool started = false;
  bool over_limit = false;
  CURL *handle = nullptr;
};

// curl passes an element size of 1 and the byte count after it. Returning less than that count
// makes curl stop with a write error.
std::size_t on_data(char *data, std::size_t, std::size_t size, void *user) {
  auto &x = *static_cast<Exchange *>(user);
  if (x.receiver) {
    // Start waits for the first bytes of the body, when the headers and so the length are known.
    // curl gives -1 for an unknown length, which becomes nullopt.
    if (!x.started) {
      x.started = true;
      curl_off_t length = -1;
      curl_easy_getinfo(x.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      x.receiver->start(
          length >= 0 ? std::optional<std::uint64_t>(std::uint64_t(length))
                      : std::nullopt);
    }
    return x.receiver->chunk(data, size) ? size : 0;
  }
  // Checked before appending, so the body can't grow past the limit. With a limit of 100 and 90
  // bytes held, 10 more fit, but a chunk of 11 ends the transfer.
  if (x.body->size() + size > x.limit) {
    x.over_limit = true;
    return 0;
  }
  x.body->append(data, size);
  return size;
}

class CurlTransport final : public Transport {
public:
  explicit CurlTransport(SourcePolicy policy) : policy_(std::move(policy)) {
    global_init_once();
  }

  FetchResult fetch(const std::string &url, std::size_t limit) override {
    FetchResult result;
    Exchange x{nullptr, &result.body, limit};
    run(url, x, result);
    // run reports no failure when on_data stops the transfer, so the reason has to be filled in
    // here.
    if (x.over_limit)
      result.failure =
          "The update feed is larger than it may be, so it was not read.";
    return result;
  }

  FetchResult stream(const std::string &url,
                     const StreamReceiver &receiver) override {
    FetchResult result;
    Exchange x{&receiver, nullptr, 0};
    run(url, x, result);
    // An empty body doesn't reach on_data, so start is made up for here. After a failure it is
    // left out.
    if (!x.started && result.failure.empty() && receiver.start)
      receiver.start(std::nullopt);
    return result;
  }

private:
  void run(const std::string &url, Exchange &x, FetchResult &result) {
    // Covers only the first address; redirects are held to https by the options below.
    if (!policy_.allows(url)) {
      result.failure = "The update address is not an https address, so it was "
                       "not contacted.";
      return;
    }
    CurlHandle handle(curl_easy_init());
    if (!handle) {
      result.failure =
          "The network connection for the update could not be prepared.";
      return;
    }
    x.handle = handle.get();
    char error[CURL_ERROR_SIZE] = {};
    CURL *h = handle.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR,
                     url.starts_with("https://") ? "https" : "http");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    // Keeps curl from using signals for its timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 20L);
    // A stalled transfer ends instead of hanging: under 1 byte a second for a
    // minute.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &x);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "zuvo-updater");
    const CURLcode code = curl_easy_perform(h);
    // Read before the result code is judged, so a stopped or shortened transfer still carries its
    // status. An HTTP error such as 404 isn't a failure here; the caller sees it in status.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
    if (code == CURLE_OK || code == CURLE_WRITE_ERROR)
      return; // a write error is the receiver's own stop
    if (code == CURLE_PARTIAL_FILE) {
      result.cut_short = true;
      return;
    }
    // The buffer stays empty when curl has nothing more exact to say, and the general text for the
    // code is used then.
    const std::string detail = error[0] ? error : curl_easy_strerror(code);
    result.failure =
        "The update server could not be reached over the network connection (" +
        detail + ").";
  }

  SourcePolicy policy_;
};

} // namespace

std::unique_ptr<Transport> make_curl_transport(SourcePolicy policy) {
  return std::make_unique<CurlTransport>(std::move(policy));
}

} // namespace zuvo::updater
