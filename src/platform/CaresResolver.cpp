/*
 * Resolves one name to an IPv4 address with c-ares, using a new channel for each call. QueryA
 * initialises the library once per process and builds the channel: truncated answers kept, no
 * search domains, one try, optionally pinned to the configured server. It then starts an A query
 * whose callback, OnAnswer, fills a Pending on QueryA's stack. Drive polls the channel's sockets
 * until that Pending is done or a deadline passes. The channel is destroyed before the reply is
 * returned.
 */
#include "platform/CaresResolver.h"

#include <ares.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace sorvane::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Beyond c-ares's own time-out: a last guard against a query that never
// completes.
constexpr auto kGrace = std::chrono::milliseconds(250);

// Lives on QueryA's stack and is filled by OnAnswer. It stays alive until after ares_destroy, so
// the callback never writes to a dead object. If the callback never runs, `status` stays at
// ARES_ECANCELLED.
struct Pending {
  bool done = false;
  int status = ARES_ECANCELLED;
  filter::Resolver::Reply reply;
};

void OnAnswer(void* arg, int status, int /*timeouts*/, unsigned char* answer, int length) {
  auto* pending = static_cast<Pending*>(arg);
  pending->done = true;
  pending->status = status;
  // NXDOMAIN is the only failing status with a result of its own. Other failures leave `reply`
  // untouched and only record `status`, which QueryA turns into lastError_.
  if (status == ARES_ENOTFOUND) {
    pending->reply.result = filter::Resolver::Result::NameNotFound;
    return;
  }
  if (status != ARES_SUCCESS) return;
  hostent* host = nullptr;
  // `count` is used both ways: it goes in as the array's capacity (8) and comes out as the number
  // of records parsed. Only the first address is reported.
  ares_addrttl addresses[8];
  int count = 8;
  const int parsed = ares_parse_a_reply(answer, length, &host, addresses, &count);
  // Only the addrttl array is used, so any hostent that ares_parse_a_reply allocated is freed at
  // once.
  if (host != nullptr) ares_free_hostent(host);
  if (parsed != ARES_SUCCESS || count < 1) {
    // An answer without an A record (ENODATA) or a malformed one.
    pending->status = parsed != ARES_SUCCESS ? parsed : ARES_ENODATA;
    return;
  }
  char text[INET_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET, &addresses[0].ipaddr, text, sizeof text) == nullptr) return;
  pending->reply.result = filter::Resolver::Result::Answer;
  pending->reply.address = text;
}

// Runs the channel until the query is done or the deadline has passed.
void Drive(ares_channel channel, const Pending& pending, Clock::time_point deadline) {
  while (!pending.done) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      ares_cancel(channel);  // completes the query with ARES_ECANCELLED
      return;
    }
    ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
    // ares_getsock returns a bit mask saying which of its sockets c-ares wants watched for reading
    // and which for writing. The poll list is rebuilt every round because c-ares may open or close
    // sockets between rounds.
    const int mask = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
    std::vector<pollfd> fds;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
      short events = 0;
      if (ARES_GETSOCK_READABLE(mask, i)) events |= POLLIN;
      if (ARES_GETSOCK_WRITABLE(mask, i)) events |= POLLOUT;
      if (events != 0) fds.push_back(pollfd{sockets[i], events, 0});
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    // Example: 1250 ms left gives {1 s, 250000 us}.
    timeval most{static_cast<time_t>(left.count() / 1000), static_cast<suseconds_t>(left.count() % 1000 * 1000)};
    timeval wait{};
    // ares_timeout returns the earlier of `most` (the deadline) and c-ares's own next retry time.
    // The round-up in the next line turns 1.0005 s into 1001 ms, so poll does not wake just before
    // that time and spin.
    const timeval* next = ares_timeout(channel, &most, &wait);
    const int waitMs = static_cast<int>(next->tv_sec * 1000 + (next->tv_usec + 999) / 1000);
    const int ready = ::poll(fds.data(), fds.size(), waitMs);
    if (ready <= 0) {
      // Time-outs (and an interrupted wait) are handled by processing no socket.
      ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
      continue;
    }
    for (const pollfd& fd : fds) {
      // Errors and hang-ups are passed on as readable, so c-ares reads the socket and sees the
      // failure itself.
      const bool readable = (fd.revents & (POLLIN | POLLERR | POLLHUP)) != 0;
      const bool writable = (fd.revents & POLLOUT) != 0;
      if (readable || writable)
        ares_process_fd(channel, readable ? fd.fd : ARES_SOCKET_BAD, writable ? fd.fd : ARES_SOCKET_BAD);
    }
  }
}

bool LibraryReady() {
  static std::once_flag once;
  static int status = ARES_ENOTINITIALIZED;
  // call_once makes ares_library_init run only once, even when several threads query at the same
  // time. A failed initialisation is remembered and never retried.
  std::call_once(once, [] { status = ares_library_init(ARES_LIB_INIT_ALL); });
  return status == ARES_SUCCESS;
}

std::string ServerFromEnvironment() {
  const char* value = std::getenv(CaresResolver::kServerVariable);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

CaresResolver::CaresResolver(int timeoutMs) : CaresResolver(ServerFromEnvironment(), timeoutMs) {}

CaresResolver::CaresResolver(std::string server, int timeoutMs) : server_(std::move(server)), timeoutMs_(timeoutMs) {}

filter::Resolver::Reply CaresResolver::QueryA(const std::string& name) {
  lastError_.clear();
  if (!LibraryReady()) {
    lastError_ = "c-ares could not be initialised";
    return {};
  }
  ares_options options{};
  // IGNTC keeps a truncated UDP answer instead of retrying over TCP. NOSEARCH queries `name`
  // exactly as given, with no search domains appended.
  options.flags = ARES_FLAG_IGNTC | ARES_FLAG_NOSEARCH;
  options.timeout = timeoutMs_;
  options.tries = 1;
  ares_channel channel = nullptr;
  int status = ares_init_options(&channel, &options, ARES_OPT_FLAGS | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES);
  if (status != ARES_SUCCESS) {
    lastError_ = ares_strerror(status);
    return {};
  }
  if (!server_.empty()) {
    // On failure the channel is destroyed here, since no query has been started on it.
    status = ares_set_servers_ports_csv(channel, server_.c_str());
    if (status != ARES_SUCCESS) {
      lastError_ = std::string("name server '") + server_ + "': " + ares_strerror(status);
      ares_destroy(channel);
      return {};
    }
  }
  // c-ares gives each of the servers one try of timeoutMs_; the deadline
  // covers them all.
  const int servers = [&] {
    ares_addr_port_node* list = nullptr;
    int count = 0;
    if (ares_get_servers_ports(channel, &list) == ARES_SUCCESS) {
      for (ares_addr_port_node* node = list; node != nullptr; node = node->next) ++count;
    }
    if (list != nullptr) ares_free_data(list);
    // A channel that lists no servers still counts as one. Example: 3 servers and 3000 ms give a
    // deadline of 3 × 3000 + 250 = 9250 ms.
    return count < 1 ? 1 : count;
  }();
  Pending pending;
  ares_query(channel, name.c_str(), 1 /* class IN */, 1 /* type A */, OnAnswer, &pending);
  // Drive checks `done` before it waits, so a query that completed inside ares_query returns at
  // once.
  Drive(channel, pending, Clock::now() + std::chrono::milliseconds(timeoutMs_) * servers + kGrace);
  ares_destroy(channel);
  // lastError_ is set only when the result is OtherError. Its text comes from the status OnAnswer
  // recorded, which is ARES_ECANCELLED when the deadline cut the query off.
  if (pending.reply.result == Result::OtherError) lastError_ = ares_strerror(pending.status);
  return pending.reply;
}

}  // namespace sorvane::platform
