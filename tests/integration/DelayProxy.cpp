#include "integration/DelayProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>

namespace sorvane::integration {

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kChunkSize = 64 * 1024;

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// What the two directions of a connection tell each other for counting.
struct Traffic {
  std::atomic<int> towardClient{0};  // chunks read from the server, not yet written to the client
  std::atomic<long> roundTrips{0};
};

// One direction of a connection: the reader stamps each chunk with the time
// it may leave, the writer sends the chunks in order when their time comes.
// An empty chunk stands for the end of the stream.
class DelayedPipe {
 public:
  enum class Direction { ToServer, ToClient };

  DelayedPipe(int from, int to, std::chrono::milliseconds delay, Direction direction, Traffic& traffic)
      : from_(from), to_(to), delay_(delay), direction_(direction), traffic_(traffic) {
    reader_ = std::thread([this] { Read(); });
    writer_ = std::thread([this] { Write(); });
  }
  ~DelayedPipe() {
    reader_.join();
    writer_.join();
  }

 private:
  struct Chunk {
    Clock::time_point due;
    std::string bytes;
  };

  void Read() {
    std::string buffer(kChunkSize, '\0');
    for (;;) {
      ssize_t got = ::recv(from_, buffer.data(), buffer.size(), 0);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0) {
        if (direction_ == Direction::ToClient) ++traffic_.towardClient;
        if (direction_ == Direction::ToServer && traffic_.towardClient == 0) ++traffic_.roundTrips;
      }
      Push(Chunk{Clock::now() + delay_, got > 0 ? buffer.substr(0, static_cast<size_t>(got)) : std::string()});
      if (got <= 0) return;
    }
  }

  void Write() {
    bool open = true;
    for (;;) {
      Chunk chunk;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !queue_.empty(); });
        chunk = std::move(queue_.front());
        queue_.pop_front();
      }
      std::this_thread::sleep_until(chunk.due);
      if (chunk.bytes.empty()) {
        // Pass the end of the stream on; the other direction may go on.
        ::shutdown(to_, SHUT_WR);
        return;
      }
      // Handed to the client: a command it sends from now on has had this reply.
      if (direction_ == Direction::ToClient) --traffic_.towardClient;
      // After a failed write the rest is read and dropped until the end.
      if (open) open = WriteAll(to_, chunk.bytes.data(), chunk.bytes.size());
    }
  }

  void Push(Chunk chunk) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(chunk));
    }
    ready_.notify_one();
  }

  int from_;
  int to_;
  std::chrono::milliseconds delay_;
  Direction direction_;
  Traffic& traffic_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Chunk> queue_;
  std::thread reader_;
  std::thread writer_;
};

}  // namespace

struct DelayProxy::Connection {
  Connection(int client, int server, std::chrono::milliseconds delay)
      : clientFd(client),
        serverFd(server),
        upstream(std::make_unique<DelayedPipe>(client, server, delay, DelayedPipe::Direction::ToServer, traffic)),
        downstream(std::make_unique<DelayedPipe>(server, client, delay, DelayedPipe::Direction::ToClient, traffic)) {}
  ~Connection() {
    // Wakes both readers; the pipes join their threads before the close.
    ::shutdown(clientFd, SHUT_RDWR);
    ::shutdown(serverFd, SHUT_RDWR);
    upstream.reset();
    downstream.reset();
    ::close(clientFd);
    ::close(serverFd);
  }
  int clientFd;
  int serverFd;
  Traffic traffic;
  std::unique_ptr<DelayedPipe> upstream;
  std::unique_ptr<DelayedPipe> downstream;
};

DelayProxy::DelayProxy(int targetPort, std::chrono::milliseconds oneWayDelay)
    : targetPort_(targetPort), delay_(oneWayDelay) {}

DelayProxy::~DelayProxy() { Stop(); }

bool DelayProxy::Start() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof(address);
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listenFd_, 16) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    error_ = std::string("cannot listen on loopback: ") + std::strerror(errno);
    return false;
  }
  port_ = ntohs(address.sin_port);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void DelayProxy::Stop() {
  if (listenFd_ >= 0) {
    // Wakes the accept loop, which then ends.
    ::shutdown(listenFd_, SHUT_RDWR);
    if (acceptThread_.joinable()) acceptThread_.join();
    ::close(listenFd_);
    listenFd_ = -1;
  }
  std::lock_guard lock(mutex_);
  connections_.clear();
}

std::vector<long> DelayProxy::RoundTrips() {
  std::lock_guard lock(mutex_);
  std::vector<long> counts;
  for (const auto& connection : connections_) counts.push_back(connection->traffic.roundTrips);
  return counts;
}

void DelayProxy::AcceptLoop() {
  for (;;) {
    int client = ::accept(listenFd_, nullptr, nullptr);
    if (client < 0) {
      if (errno == EINTR) continue;
      return;
    }
    int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in target = Loopback(targetPort_);
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&target), sizeof(target)) != 0) {
      if (server >= 0) ::close(server);
      ::close(client);
      continue;
    }
    // The delay is the point; Nagle's algorithm would add its own on top.
    int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    std::lock_guard lock(mutex_);
    connections_.push_back(std::make_unique<Connection>(client, server, delay_));
  }
}

}  // namespace sorvane::integration
