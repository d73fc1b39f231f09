/*
 * Carries an update through check, download and install on behalf of page commands that share one
 * Updater. A check stores the offer as a HeldUpdate in the resource table and returns its rid; the
 * other two find it by that rid, and its mutex guards the state they share. A download writes and
 * hashes a new cache file and verifies it before the held update takes it over. Install then hands
 * the file and its digest to the replacement step. The commands run on worker threads, while their
 * events are posted to the main thread.
 */
#include "updater_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

#include "minisign.h"
#include "replacement.h"
#include "webshell/log.h"

namespace zuvo::updater {
namespace {

using webshell::CommandReply;
using webshell::ResourceTable;
using webshell::Responder;
using Clock = std::chrono::steady_clock;

constexpr const char *kSignatureSentence =
    "The update's signature does not match, so it was not kept.";
constexpr const char *kNotNewerSentence =
    "This update package is not for a newer version, so nothing was installed.";
constexpr const char *kGoneSentence =
    "That update is no longer held here; check for updates again.";
constexpr const char *kDownloadEvent = "updater://download";
// Progress reaches the page at most 20 times a second.
constexpr auto kProgressGap = std::chrono::milliseconds(50);

// An offered release from its check until the page closes it; its downloaded
// package goes with it.
struct HeldUpdate {
  explicit HeldUpdate(Offer o) : offer(std::move(o)) {}
  // The destructor deletes the file, so a copy going away would take the package from the other
  // one.
  HeldUpdate(const HeldUpdate &) = delete;
  HeldUpdate &operator=(const HeldUpdate &) = delete;
  // Runs when the last share is gone. A download or install in progress holds a share of its own,
  // so closing the update on the page doesn't pull the file away from under it.
  ~HeldUpdate() {
    if (!package.empty())
      ::unlink(package.c_str());
  }

  // Constant, so it can be read without the mutex during a long download. The members after the
  // mutex may only be touched while holding it.
  const Offer offer;
  std::mutex mutex;
  bool downloading = false;
  bool installing = false;
  std::vector<Responder> waiting; // every download call for it while one runs
  std::filesystem::path package;  // the verified package, once downloaded
  // Digest of the bytes that were verified, passed along at install together with the path.
  Digest digest{};
};

// An empty failure means success, and only then do the other two fields hold anything.
struct Downloaded {
  std::string failure;
  std::filesystem::path package;
  Digest digest{};
};

Downloaded refused(std::string sentence) {
  return {std::move(sentence), {}, {}};
}

// Holds the main thread, the event sink and the resource table by reference, so these must outlive
// the commands built on it.
class Updater {
public:
  Updater(webshell::MainThread &main, webshell::EventSink &events,
          ResourceTable &resources, UpdaterSettings settings,
          std::shared_ptr<Transport> transport)
      : main_(main), events_(events), resources_(resources),
        settings_(std::move(settings)), transport_(std::move(transport)) {}

  // Tries the endpoints in order. A failed exchange or an unexpected status moves on to the next
  // one, and the last such failure is reported if none is left. A 204, or a feed without a usable
  // offer, ends the search with null.
  CommandReply check() {
    // Stays as it is only when the list of endpoints is empty.
    std::string failure = "No update feed is configured.";
    for (const auto &endpoint : settings_.endpoints) {
      const auto answer =
          transport_->fetch(feed_address(endpoint, settings_), kMaxFeedBytes);
      if (!answer.failure.empty()) {
        failure = answer.failure;
        continue;
      }
      if (answer.status == 204)
        return CommandReply::value();
      if (answer.status != 200) {
        failure = "The update feed answered with status " +
                  std::to_string(answer.status) + ".";
        continue;
      }
      auto reading =
          read_feed(answer.body, settings_.target + "-" + settings_.arch,
                    settings_.running_version, settings_.sources);
      // A problem in the feed goes to the log, while the page just sees that there is no update.
      if (!reading.problem.empty())
        webshell::log_error("updater: " + reading.problem +
                            "; no update is offered");
      if (!reading.offer)
        return CommandReply::value();
      const Offer &offer = *reading.offer;
      nlohmann::json answer_json = {
          {"currentVersion", settings_.running_version},
          {"version", offer.version},
          {"date",
           offer.date.empty() ? nlohmann::json() : nlohmann::json(offer.date)},
          {"body", offer.notes},
          {"rawJson", offer.entry}};
      // The offer is moved into the held update here, so the fields of the answer must have been
      // copied before this point.
      answer_json["rid"] = resources_.add(
          std::make_shared<HeldUpdate>(std::move(*reading.offer)));
      return CommandReply::value(std::move(answer_json));
    }
    return CommandReply::error(failure);
  }

  // The first call for an update does the transfer on its own thread, and calls arriving meanwhile
  // leave their responder and return. Once a package is held, further calls succeed at once
  // without a new transfer. After a failure the package stays empty, so the next call starts over.
  void download(ResourceTable::Rid rid, Responder respond) {
    const auto held = resources_.get<HeldUpdate>(rid);
    if (!held)
      return respond(CommandReply::error(kGoneSentence));
    {
      std::lock_guard lock(held->mutex);
      if (!held->package.empty())
        return respond(CommandReply::value());
      // Queued before the flag is tested, so the call that does the work is answered from the same
      // list as those that join it.
      held->waiting.push_back(std::move(respond));
      if (held->downloading)
        return; // joins the one already running
      held->downloading = true;
    }
    // Runs without the mutex; otherwise a joining call or an install would block for the whole
    // transfer instead of being queued or refused.
    auto result = fetch_and_verify(rid, held->offer);
    std::vector<Responder> waiting;
    {
      // Clearing the flag, storing the package and taking the list happen under one lock. If they
      // were split, a call could queue itself on a download that had already collected its
      // responders, and would not be answered.
      std::lock_guard lock(held->mutex);
      held->downloading = false;
      if (result.failure.empty()) {
        held->package = std::move(result.package);
        held->digest = result.digest;
      }
      waiting.swap(held->waiting);
    }
    // Answered outside the lock, because a responder that leads to another call for this update
    // would block on the same mutex.
    for (auto &r : waiting)
      r(result.failure.empty() ? CommandReply::value()
                               : CommandReply::error(result.failure));
  }

  CommandReply install(ResourceTable::Rid rid) {
    const auto held = resources_.get<HeldUpdate>(rid);
    if (!held)
      return CommandReply::error(kGoneSentence);
    std::filesystem::path package;
    Digest digest{};
    {
      std::lock_guard lock(held->mutex);
      if (held->downloading)
        return CommandReply::error(
            "The update is still downloading, so nothing was installed.");
      if (held->package.empty())
        return CommandReply::error("The update has not been downloaded yet, so "
                                   "nothing was installed.");
      if (held->installing)
        return CommandReply::error("The update is already being installed.");
      // Stands in for the mutex during the replacement: the lock can be released, and a second
      // install is refused rather than made to wait.
      held->installing = true;
      package = held->package;
      digest = held->digest;
    }
    // Compared again just before replacing. With 1.0.6 running, 1.0.7 goes through; an equal or
    // older version, or a pair without an order, is refused.
    const auto order =
        compare_versions(held->offer.version, settings_.running_version);
    std::string failure =
        order && *order > 0
            ? replace_executable(settings_.executable, package, digest)
            : std::string(kNotNewerSentence);
    {
      std::lock_guard lock(held->mutex);
      // Cleared after a failure too, so that the page can try again.
      held->installing = false;
    }
    if (!failure.empty())
      return CommandReply::error(failure);
    return CommandReply::value();
  }

private:
  void emit(ResourceTable::Rid rid, const char *event, nlohmann::json data) {
    nlohmann::json payload = {
        {"rid", rid}, {"event", event}, {"data", std::move(data)}};
    // The closure carries the payload and a reference to the sink but not the Updater, so an event
    // still queued needs only the sink to be alive.
    main_.post([&events = events_, payload = std::move(payload)] {
      events.emit(kDownloadEvent, payload);
    });
  }

  // Stores the package under a new name while hashing it, then checks transfer, length and
  // signature in turn. Every refusal after the name is chosen leaves no file behind, and only a
  // genuine package is kept for the caller.
  Downloaded fetch_and_verify(ResourceTable::Rid rid, const Offer &offer) {
    // Key and signature are parsed first, so nothing is downloaded that couldn't be verified
    // afterwards.
    const auto key = parse_public_key(settings_.pubkey);
    if (!key)
      webshell::log_error("updater: the configured public key cannot be read");
    const auto signature = parse_signature(offer.signature);
    if (!key || !signature)
      return refused(kSignatureSentence);

    std::error_code ec;
    std::filesystem::create_directories(settings_.cache_dir, ec);
    // create_directories leaves an existing directory's mode alone, so the mode is set explicitly
    // each time.
    if (ec || ::chmod(settings_.cache_dir.c_str(), 0700) != 0)
      return refused(
          "The update could not be stored in this computer's cache folder.");
    RemovedUnlessKept file(
        fresh_name(settings_.cache_dir, "update-" + std::to_string(rid) + "-"));
    // O_EXCL makes the open fail if the name is already taken, instead of writing into an existing
    // file.
    UniqueFd out(::open(file.path().c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out) {
      file.keep(); // nothing was made under that name
      return refused(
          file_failure(errno, "stored in this computer's cache folder"));
    }

    StreamingDigest digest;
    std::optional<std::uint64_t> announced;
    // received is the total for the length check; unreported counts the bytes since the last
    // Progress event.
    std::uint64_t received = 0, unreported = 0;
    int write_error = 0;
    auto last_report = Clock::now();
    const StreamReceiver receiver{
        [&](std::optional<std::uint64_t> length) {
          announced = length;
          emit(rid, "Started",
               {{"contentLength",
                 length ? nlohmann::json(*length) : nlohmann::json()}});
        },
        [&](const char *data, std::size_t size) {
          // Written before being counted or hashed, so the totals cover only bytes that reached
          // the file. Returning false ends the transfer.
          if ((write_error = write_all(out.get(), data, size)) != 0)
            return false;
          digest.add(data, size);
          received += size;
          unreported += size;
          // If chunks arrive 20, 40 and 60 ms after the last report, the first two only add to
          // unreported and the third reports all three together.
          if (const auto now = Clock::now();
              now - last_report >= kProgressGap) {
            emit(rid, "Progress",
                 {{"chunkLength", std::exchange(unreported, 0)}});
            last_report = now;
          }
          return true;
        }};
    const auto answer = transport_->stream(offer.url, receiver);
    // Sends what the time gap held back, so the chunk lengths add up to the bytes received.
    if (unreported > 0)
      emit(rid, "Progress", {{"chunkLength", unreported}});
    // Looked at first, because the transport doesn't report a stop by the receiver as a failure
    // and the status may well be 200.
    if (write_error != 0)
      return refused(
          file_failure(write_error, "stored in this computer's cache folder"));
    if (!answer.failure.empty())
      return refused(answer.failure);
    // The body of an error answer has been written to the file by now, and is removed with it.
    if (answer.status != 200)
      return refused("The update server answered with status " +
                     std::to_string(answer.status) +
                     ", so nothing was downloaded.");
    // Tells the page that the transfer is over, not that the package was accepted. The checks
    // follow, and their result comes with the command's reply.
    emit(rid, "Finished", nullptr);
    // A missing length skips the comparison, but an empty package is refused in either case. An
    // announced 100014 against 100013 received counts as cut short.
    if (answer.cut_short || received == 0 ||
        (announced && *announced != received))
      return refused(kCorruptSentence);
    // The descriptor is released before close so that UniqueFd doesn't close it a second time.
    // close is checked because a write error may only show up there.
    if (::fsync(out.get()) != 0 || ::close(out.release()) != 0)
      return refused(
          file_failure(errno, "stored in this computer's cache folder"));

    const Digest file_digest = digest.finish();
    // The offered version is part of the check: a good signature made for another version gets its
    // own verdict.
    switch (verify(*key, *signature, file_digest, offer.version)) {
    case Verdict::genuine:
      // From here on the file is no longer removed automatically; the held update that receives
      // the path deletes it.
      file.keep();
      return {{}, file.path(), file_digest};
    case Verdict::other_version:
      webshell::log_error(
          "updater: the package's signed version is not the offered " +
          offer.version);
      return refused(kNotNewerSentence);
    case Verdict::unhashed:
      webshell::log_error("updater: the package is signed in the unhashed "
                          "form, which is refused");
      return refused(kSignatureSentence);
    case Verdict::foreign_key:
      webshell::log_error("updater: the package is signed with another key");
      return refused(kSignatureSentence);
    case Verdict::forged:
    case Verdict::comment_forged:
      break;
    }
    return refused(kSignatureSentence);
  }

  webshell::MainThread &main_;
  webshell::EventSink &events_;
  ResourceTable &resources_;
  const UpdaterSettings settings_;
  const std::shared_ptr<Transport> transport_;
};

// The search goes on behind the inserted text, so a replacement that contains the searched text
// isn't expanded again and the loop ends. The searched text must not be empty.
void replace_all(std::string &text, std::string_view what,
                 std::string_view with) {
  for (auto at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

} // namespace

// A relative XDG_CACHE_HOME is ignored, and without a usable HOME the temporary directory serves
// instead. The identifier has to be a relative path, since joining an absolute one would discard
// the base.
std::filesystem::path update_cache_dir(const std::string &identifier) {
  const char *cache = std::getenv("XDG_CACHE_HOME");
  std::filesystem::path base;
  if (cache && *cache == '/')
    base = cache;
  else if (const char *home = std::getenv("HOME"); home && *home)
    base = std::filesystem::path(home) / ".cache";
  else
    base = std::filesystem::temp_directory_path();
  return base / identifier / "updates";
}

// Works on its own copy of the endpoint. Placeholders that don't occur change nothing, so a fixed
// address comes back as it was.
std::string feed_address(std::string endpoint,
                         const UpdaterSettings &settings) {
  replace_all(endpoint, "{{target}}", settings.target);
  replace_all(endpoint, "{{arch}}", settings.arch);
  replace_all(endpoint, "{{current_version}}", settings.running_version);
  return endpoint;
}

webshell::CommandSet
make_updater_commands(webshell::MainThread &main, webshell::EventSink &events,
                      webshell::ResourceTable &resources,
                      UpdaterSettings settings,
                      std::shared_ptr<Transport> transport) {
  using webshell::ArgKind;
  using webshell::CommandCall;
  using webshell::CommandThread;
  // Each handler shares ownership, so the Updater lives as long as any of them.
  auto updater = std::make_shared<Updater>(
      main, events, resources, std::move(settings), std::move(transport));
  const auto rid_of =
      [](const CommandCall &call) -> std::optional<ResourceTable::Rid> {
    // Read as a wide signed number so that the range can be tested before the conversion: -1 and
    // 4294967296 are both refused rather than turned into some other rid.
    const auto rid = call.args["rid"].get<long long>();
    if (rid <= 0 || rid > 0xffffffffLL)
      return std::nullopt;
    return ResourceTable::Rid(rid);
  };
  webshell::CommandSet set{"updater", {}, {}};
  // All three run on workers because they wait for the network or the disk. Download takes a
  // responder since its answer may come from another call's thread; the other two answer with
  // their return value.
  set.commands = {
      webshell::sync_command(
          "check", {}, CommandThread::worker,
          [updater](const CommandCall &) { return updater->check(); }),
      webshell::Command{"download",
                        {{"rid", ArgKind::integer}},
                        CommandThread::worker,
                        [updater, rid_of](CommandCall call, Responder respond) {
                          const auto rid = rid_of(call);
                          if (!rid)
                            return respond(CommandReply::error(kGoneSentence));
                          updater->download(*rid, std::move(respond));
                        }},
      webshell::sync_command("install", {{"rid", ArgKind::integer}},
                             CommandThread::worker,
                             [updater, rid_of](const CommandCall &call) {
                               const auto rid = rid_of(call);
                               return rid ? updater->install(*rid)
                                          : CommandReply::error(kGoneSentence);
                             }),
  };
  return set;
}

} // namespace zuvo::updater
