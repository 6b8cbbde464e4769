#include "live/live_http_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "text/codepage.h"
#include "text/error.h"

namespace ln40 {
namespace {

// File descriptors kept for the station itself (serial port, journal, logs, autosave)
// beyond the server's connections.
constexpr rlim_t kDescriptorsForTheStation = 256;
// The size of the pieces a stream is asked for. libmicrohttpd gives no more than is free of
// the connection's memory, so this asks for all of it: an event of tens of kilobytes then
// goes out in two or three writes, not ten. With a thousand streams that is what keeps them
// up with the events: in 4 KB pieces they fell seconds behind.
constexpr std::size_t kStreamBlock = 32 * 1024;
constexpr const char* kEventsPath = "/events";

std::string PortText(int port) { return std::to_string(port); }

// A listening socket bound to `where`, with the reason and remedy when it cannot be had.
struct ListenSocket {
  int fd = -1;
  bool ipv6 = false;
  int port = 0;
};

[[noreturn]] void ThrowBindError(int error, const LiveServerAddress& where) {
  const std::string port = PortText(where.port);
  const std::string address = Utf8ToCp1252(where.address);
  switch (error) {
    case EADDRINUSE:
      throw Error("Port " + port + " is in use by another program; choose another port for live results");
    case EACCES:
    case EPERM:
      throw Error("Port " + port + " may only be used by the administrator (ports below 1024); choose a port of 1024 "
                  "or above for live results");
    case EADDRNOTAVAIL:
      throw Error("The address " + address + " is not one of this computer's addresses (ip address shows them); "
                  "give one of them, or none to serve on every network interface");
    case EMFILE:
    case ENFILE:
      throw Error("Live results cannot start: the program may open no more files (" + std::string(std::strerror(error)) +
                  "); raise the limit with ulimit -n");
    default:
      throw Error("Live results cannot listen on " + (address.empty() ? std::string("port ") : address + " port ") +
                  port + ": " + std::strerror(error));
  }
}

int OpenListening(const sockaddr* address, socklen_t length, bool dual_stack) {
  const int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -errno;
  const int on = 1;
  // A station started again at once must get its port back while old connections linger.
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (address->sa_family == AF_INET6) {
    const int v6only = dual_stack ? 0 : 1;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
  }
  if (::bind(fd, address, length) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    const int error = errno;
    ::close(fd);
    return -error;
  }
  return fd;
}

ListenSocket Listen(const LiveServerAddress& where) {
  if (where.port < 0 || where.port > 65535) {
    throw Error("Invalid live results port: " + PortText(where.port) + " (1 to 65535)");
  }
  ListenSocket result;
  int fd = -EAFNOSUPPORT;
  if (where.address.empty()) {
    // Every interface: IPv6 and IPv4 on one socket, or IPv4 alone where IPv6 is off.
    sockaddr_in6 any6{};
    any6.sin6_family = AF_INET6;
    any6.sin6_addr = in6addr_any;
    any6.sin6_port = htons(static_cast<std::uint16_t>(where.port));
    fd = OpenListening(reinterpret_cast<const sockaddr*>(&any6), sizeof any6, true);
    result.ipv6 = fd >= 0;
    // A port taken or not allowed is so for IPv4 too; anything else is IPv6 switched off.
    if (fd < 0 && fd != -EADDRINUSE && fd != -EACCES && fd != -EPERM) {
      sockaddr_in any4{};
      any4.sin_family = AF_INET;
      any4.sin_addr.s_addr = htonl(INADDR_ANY);
      any4.sin_port = htons(static_cast<std::uint16_t>(where.port));
      fd = OpenListening(reinterpret_cast<const sockaddr*>(&any4), sizeof any4, false);
    }
  } else {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = PortText(where.port);
    const int status = ::getaddrinfo(where.address.c_str(), service.c_str(), &hints, &found);
    if (status != 0) {
      throw Error("The address " + Utf8ToCp1252(where.address) + " for live results cannot be used: " +
                  ::gai_strerror(status) + "; give a numeric address such as 192.168.1.20, or none for every "
                  "network interface");
    }
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
      fd = OpenListening(entry->ai_addr, entry->ai_addrlen, false);
      if (fd >= 0) {
        result.ipv6 = entry->ai_family == AF_INET6;
        break;
      }
    }
    ::freeaddrinfo(found);
  }
  if (fd < 0) ThrowBindError(-fd, where);
  result.fd = fd;
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  result.port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port
                                                   : reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
  return result;
}

// Raises the soft limit of open files towards what the connections need, and returns how
// many connections fit beside the station's own files.
unsigned ConnectionsThatFit(unsigned wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return wanted;
  const rlim_t needed = static_cast<rlim_t>(wanted) + kDescriptorsForTheStation;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed) return wanted;
  // Never all of them: the reader's files must still open.
  const rlim_t left = limit.rlim_cur > 2 * kDescriptorsForTheStation ? limit.rlim_cur - kDescriptorsForTheStation
                                                                      : limit.rlim_cur / 2;
  return static_cast<unsigned>(std::max<rlim_t>(left, 1));
}

// The SSE text of an event: its id and one data line per line of `data`.
std::string EventText(std::uint64_t id, const std::string& data) {
  std::string text = "id: " + std::to_string(id) + "\n";
  std::size_t begin = 0;
  while (true) {
    std::size_t end = data.find_first_of("\r\n", begin);
    text += "data: ";
    text.append(data, begin, end == std::string::npos ? std::string::npos : end - begin);
    text += '\n';
    if (end == std::string::npos) break;
    if (data[end] == '\r' && end + 1 < data.size() && data[end + 1] == '\n') ++end;
    begin = end + 1;
  }
  text += '\n';
  return text;
}

std::optional<std::uint64_t> ParseEventId(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The value of `name` in a raw query ("after=12&x=y"), undecoded.
std::string QueryValue(const std::string& query, const std::string& name) {
  std::size_t begin = 0;
  while (begin <= query.size()) {
    std::size_t end = query.find('&', begin);
    if (end == std::string::npos) end = query.size();
    const std::string_view pair(query.data() + begin, end - begin);
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=') {
      return std::string(pair.substr(name.size() + 1));
    }
    begin = end + 1;
  }
  return "";
}

void AddCommonHeaders(MHD_Response* response) {
  // Live data: never from a cache. Nothing a page loads may come from elsewhere.
  MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
  MHD_add_response_header(response, "Content-Security-Policy",
                          "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
                          "img-src 'self' data:; connect-src 'self'; frame-ancestors 'none'; form-action 'none'");
}

MHD_Result QueueText(MHD_Connection* connection, unsigned status, const std::string& text,
                     const char* allow = nullptr) {
  MHD_Response* response =
      MHD_create_response_from_buffer(text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_MUST_COPY);
  if (!response) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=utf-8");
  AddCommonHeaders(response);
  if (allow) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, allow);
  const MHD_Result result = MHD_queue_response(connection, status, response);
  MHD_destroy_response(response);
  return result;
}

bool HasBody(MHD_Connection* connection) {
  if (MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING)) return true;
  const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
  return length && std::string_view(length) != "0";
}

}  // namespace

// The server's state shared with libmicrohttpd's threads: the events of the streams and the
// streams themselves, under one mutex that is held only for copying and bookkeeping.
class LiveHttpServer::Core {
 public:
  Core(const LiveServerAddress& where, const LiveServerLimits& limits, Answer answer)
      : address_(where.address), limits_(limits), answer_(std::move(answer)) {
    const ListenSocket listening = Listen(where);
    port_ = listening.port;
    const unsigned connections = ConnectionsThatFit(limits.maxConnections);
    unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME;
    if (listening.ipv6) flags |= MHD_USE_IPv6;
    std::vector<MHD_OptionItem> options = {
        {MHD_OPTION_LISTEN_SOCKET, listening.fd, nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, connections, nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(limits.idleTimeout.count()), nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(limits.connectionMemory), nullptr},
        {MHD_OPTION_URI_LOG_CALLBACK, reinterpret_cast<intptr_t>(&Core::BeginRequest), this},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Core::EndRequest), this},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&Core::ConnectionChanged), this},
    };
    if (limits.maxConnectionsPerAddress > 0) {
      options.push_back({MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits.maxConnectionsPerAddress, nullptr});
    }
    if (limits.threads > 1) options.push_back({MHD_OPTION_THREAD_POOL_SIZE, limits.threads, nullptr});
    options.push_back({MHD_OPTION_END, 0, nullptr});
    daemon_ = MHD_start_daemon(flags, 0, nullptr, nullptr, &Core::Access, this, MHD_OPTION_ARRAY, options.data(),
                               MHD_OPTION_END);
    if (!daemon_) {
      const int error = errno;
      ::close(listening.fd);
      throw Error("Live results cannot start on port " + PortText(port_) + ": " + std::strerror(error));
    }
    housekeeping_ = std::thread([this] { Housekeeping(); });
  }

  ~Core() {
    {
      // The streams end: none waits any more, none suspends again, none begins.
      std::lock_guard resuming(resume_mutex_);
      std::vector<MHD_Connection*> waiting;
      {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting = TakeWaiting();
      }
      for (MHD_Connection* connection : waiting) MHD_resume_connection(connection);
    }
    {
      // Taken so the housekeeping thread is either waiting or yet to look at stopping_.
      std::lock_guard lock(housekeeping_mutex_);
    }
    housekeeping_wake_.notify_all();
    housekeeping_.join();
    MHD_stop_daemon(daemon_);  // closes the listening socket too
  }

  void Broadcast(std::uint64_t id, const std::string& data) {
    auto text = std::make_shared<const std::string>(EventText(id, data));
    {
      std::lock_guard lock(mutex_);
      latest_id_ = id;
      latest_ = text;
    }
    Send(std::move(text));
  }

  int Port() const { return port_; }
  const std::string& Address() const { return address_; }
  std::size_t StreamCount() const {
    std::lock_guard lock(mutex_);
    return streams_.size();
  }

 private:
  // One `/events` client.
  struct Stream {
    Core* core = nullptr;
    MHD_Connection* connection = nullptr;
    std::uint64_t next = 0;                     // the number of the next event to send
    std::shared_ptr<const std::string> piece;  // what is being sent, from `offset` on
    std::size_t offset = 0;
    bool waiting = false;  // suspended until the next event
  };

  // A connection, for the deadline of its request.
  struct Peer {
    int fd = -1;
    std::chrono::steady_clock::time_point since;  // when it began to wait for a request
    bool awaitingRequest = true;
    bool shutDown = false;
  };

  // The request's raw target, before libmicrohttpd decodes the path: the query is kept raw.
  struct Request {
    std::string target;
    bool headersIn = false;
  };

  // Adds an event for every stream and wakes those that wait for one.
  void Send(std::shared_ptr<const std::string> text) {
    std::lock_guard resuming(resume_mutex_);
    std::vector<MHD_Connection*> waiting;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      events_.push_back(std::move(text));
      // Kept once for all streams; a stream behind the oldest one kept is dropped.
      while (events_.size() > std::max<std::size_t>(limits_.streamBacklog, 1)) {
        events_.pop_front();
        ++first_event_;
      }
      waiting = TakeWaiting();
    }
    // Outside the mutex: libmicrohttpd's own locks are never taken while holding ours.
    for (MHD_Connection* connection : waiting) MHD_resume_connection(connection);
  }

  std::vector<MHD_Connection*> TakeWaiting() {
    std::vector<MHD_Connection*> waiting;
    for (Stream* stream : streams_) {
      if (!stream->waiting) continue;
      stream->waiting = false;
      waiting.push_back(stream->connection);
    }
    return waiting;
  }

  // Every quarter second: the heartbeat when it is due, and the connections whose request
  // is overdue closed.
  void Housekeeping() {
    using Clock = std::chrono::steady_clock;
    const auto comment = std::make_shared<const std::string>(": heartbeat\n\n");
    const auto tick = std::min<std::chrono::milliseconds>(std::chrono::milliseconds(250), limits_.heartbeat);
    auto next_heartbeat = Clock::now() + limits_.heartbeat;
    std::unique_lock lock(housekeeping_mutex_);
    while (true) {
      housekeeping_wake_.wait_for(lock, tick, [this] { return StoppingNow(); });
      if (StoppingNow()) return;
      const auto now = Clock::now();
      if (now >= next_heartbeat) {
        Send(comment);
        next_heartbeat = now + limits_.heartbeat;
      }
      CloseOverdueRequests(now);
    }
  }

  // A connection still without its request's headers after requestTimeout is shut down;
  // libmicrohttpd sees the end and closes it. Its descriptor stays open until the close is
  // notified (ConnectionChanged), so it is never another connection's.
  void CloseOverdueRequests(std::chrono::steady_clock::time_point now) {
    std::lock_guard lock(peers_mutex_);
    for (auto& [connection, peer] : peers_) {
      if (peer.awaitingRequest && !peer.shutDown && now - peer.since > limits_.requestTimeout) {
        ::shutdown(peer.fd, SHUT_RDWR);
        peer.shutDown = true;
      }
    }
  }

  void AwaitRequest(MHD_Connection* connection, bool awaiting) {
    std::lock_guard lock(peers_mutex_);
    const auto found = peers_.find(connection);
    if (found == peers_.end()) return;
    found->second.awaitingRequest = awaiting;
    found->second.since = std::chrono::steady_clock::now();
  }

  bool StoppingNow() const {
    std::lock_guard lock(mutex_);
    return stopping_;
  }

  // ---- libmicrohttpd's callbacks, on its threads ----

  static void* BeginRequest(void* cls, const char* uri, MHD_Connection*) {
    (void)cls;
    return new Request{uri ? uri : "", false};
  }

  static void EndRequest(void* cls, MHD_Connection* connection, void** request_state, MHD_RequestTerminationCode) {
    delete static_cast<Request*>(*request_state);
    *request_state = nullptr;
    // A kept-alive connection waits for its next request from now on.
    static_cast<Core*>(cls)->AwaitRequest(connection, true);
  }

  static void ConnectionChanged(void* cls, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code) {
    Core& core = *static_cast<Core*>(cls);
    std::lock_guard lock(core.peers_mutex_);
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
      core.peers_.erase(connection);
      return;
    }
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info) core.peers_[connection] = Peer{info->connect_fd, std::chrono::steady_clock::now()};
  }

  // Called once the request's headers are in, and again after its (empty) body: what is
  // refused is refused at once, which also closes the connection; the answer is given at
  // the second call, which keeps the connection for the next request.
  static MHD_Result Access(void* cls, MHD_Connection* connection, const char* url, const char* method,
                           const char*, const char*, size_t*, void** request_state) {
    Core& core = *static_cast<Core*>(cls);
    Request* raw = static_cast<Request*>(*request_state);
    const std::string_view verb(method);
    if (!raw || !raw->headersIn) {
      core.AwaitRequest(connection, false);
      if (verb != MHD_HTTP_METHOD_GET && verb != MHD_HTTP_METHOD_HEAD) {
        return QueueText(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "Only GET and HEAD are answered here\n",
                         "GET, HEAD");
      }
      if (HasBody(connection)) {
        return QueueText(connection, MHD_HTTP_CONTENT_TOO_LARGE, "Requests here carry no body\n");
      }
      if (raw) {
        raw->headersIn = true;
        return MHD_YES;
      }
    }
    LiveRequest request;
    request.method = std::string(verb);
    request.path = url;
    if (raw) {
      const std::size_t question = raw->target.find('?');
      if (question != std::string::npos) {
        request.query = raw->target.substr(question + 1);
        if (const std::size_t hash = request.query.find('#'); hash != std::string::npos) request.query.resize(hash);
      }
    }
    if (request.path == kEventsPath) return core.OpenStream(connection, request);
    LiveResponse answer;
    try {
      answer = core.answer_(request);
    } catch (const std::exception&) {
      return QueueText(connection, MHD_HTTP_INTERNAL_SERVER_ERROR, "The page could not be made\n");
    }
    // The body moves to the response: pages are not copied again.
    auto* body = new std::string(std::move(answer.body));
    MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
        body->size(), body->data(), [](void* text) { delete static_cast<std::string*>(text); }, body);
    if (!response) {
      delete body;
      return MHD_NO;
    }
    if (!answer.contentType.empty()) {
      MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.c_str());
    }
    AddCommonHeaders(response);
    if (answer.status == MHD_HTTP_METHOD_NOT_ALLOWED) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    const MHD_Result result = MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
    MHD_destroy_response(response);
    return result;
  }

  MHD_Result OpenStream(MHD_Connection* connection, const LiveRequest& request) {
    if (request.method == MHD_HTTP_METHOD_HEAD) {
      MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
      MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/event-stream");
      AddCommonHeaders(response);
      const MHD_Result result = MHD_queue_response(connection, MHD_HTTP_OK, response);
      MHD_destroy_response(response);
      return result;
    }
    // The last event the client has: a browser's reconnection names it, a page may too.
    const char* last_event = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Last-Event-ID");
    std::optional<std::uint64_t> has = ParseEventId(last_event ? last_event : "");
    if (!has) has = ParseEventId(QueryValue(request.query, "after"));

    auto stream = std::make_unique<Stream>();
    stream->core = this;
    stream->connection = connection;
    std::string start = "retry: 1000\n\n";
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return QueueText(connection, MHD_HTTP_SERVICE_UNAVAILABLE, "The server is stopping\n");
      if (has && latest_ && latest_id_ > *has) start += *latest_;
      stream->next = first_event_ + events_.size();
      streams_.insert(stream.get());
    }
    stream->piece = std::make_shared<const std::string>(std::move(start));
    Stream* opened = stream.get();
    MHD_Response* response =
        MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kStreamBlock, &Core::ReadStream, stream.release(),
                                          &Core::CloseStream);
    if (!response) {
      CloseStream(opened);
      return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/event-stream");
    AddCommonHeaders(response);
    // Proxies in between must pass each event on at once.
    MHD_add_response_header(response, "X-Accel-Buffering", "no");
    const MHD_Result result = MHD_queue_response(connection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return result;
  }

  // Fills `buffer` with what the stream has to send; with nothing, suspends the connection
  // until the next event (a return of 0 alone would have the thread ask again at once).
  static ssize_t ReadStream(void* cls, std::uint64_t, char* buffer, size_t size) {
    Stream& stream = *static_cast<Stream*>(cls);
    Core& core = *stream.core;
    std::lock_guard lock(core.mutex_);
    if (core.stopping_) return MHD_CONTENT_READER_END_OF_STREAM;
    std::size_t written = 0;
    while (written < size) {
      if (!stream.piece || stream.offset == stream.piece->size()) {
        stream.piece.reset();
        if (stream.next < core.first_event_) return MHD_CONTENT_READER_END_WITH_ERROR;  // fell behind
        if (stream.next == core.first_event_ + core.events_.size()) break;
        stream.piece = core.events_[static_cast<std::size_t>(stream.next - core.first_event_)];
        stream.offset = 0;
        ++stream.next;
      }
      const std::size_t count = std::min(size - written, stream.piece->size() - stream.offset);
      std::memcpy(buffer + written, stream.piece->data() + stream.offset, count);
      stream.offset += count;
      written += count;
    }
    if (written == 0) {
      stream.waiting = true;
      MHD_suspend_connection(stream.connection);
    }
    return static_cast<ssize_t>(written);
  }

  static void CloseStream(void* cls) {
    Stream* stream = static_cast<Stream*>(cls);
    {
      std::lock_guard lock(stream->core->mutex_);
      stream->core->streams_.erase(stream);
    }
    delete stream;
  }

  const std::string address_;
  const LiveServerLimits limits_;
  const Answer answer_;
  int port_ = 0;
  MHD_Daemon* daemon_ = nullptr;

  // Held over taking the waiting streams and resuming them, so the stop never overtakes a
  // resumption.
  std::mutex resume_mutex_;
  mutable std::mutex mutex_;
  bool stopping_ = false;
  std::deque<std::shared_ptr<const std::string>> events_;
  std::uint64_t first_event_ = 0;  // the number of events_.front()
  std::uint64_t latest_id_ = 0;
  std::shared_ptr<const std::string> latest_;  // the latest event (no heartbeat)
  std::unordered_set<Stream*> streams_;

  std::mutex peers_mutex_;
  std::unordered_map<MHD_Connection*, Peer> peers_;

  std::mutex housekeeping_mutex_;
  std::condition_variable housekeeping_wake_;
  std::thread housekeeping_;
};

LiveHttpServer::LiveHttpServer(const LiveServerAddress& where, const LiveServerLimits& limits, Answer answer)
    : core_(std::make_unique<Core>(where, limits, std::move(answer))) {}

LiveHttpServer::~LiveHttpServer() = default;

void LiveHttpServer::Broadcast(std::uint64_t id, const std::string& data) { core_->Broadcast(id, data); }

int LiveHttpServer::Port() const { return core_->Port(); }

const std::string& LiveHttpServer::Address() const { return core_->Address(); }

std::size_t LiveHttpServer::StreamCount() const { return core_->StreamCount(); }

LiveServerAddress ParseLiveServerAddress(const std::string& text) {
  LiveServerAddress where;
  std::string port = text;
  const std::size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    where.address = text.substr(0, colon);
    port = text.substr(colon + 1);
    // An IPv6 address is written in brackets: [::1]:8040.
    if (where.address.size() >= 2 && where.address.front() == '[' && where.address.back() == ']') {
      where.address = where.address.substr(1, where.address.size() - 2);
    }
  }
  int value = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (port.empty() || error != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) {
    throw Error("Invalid live results port: " + Utf8ToCp1252(text) + " (a port from 1 to 65535, e.g. 8040, or " +
                "ADDRESS:PORT, e.g. 192.168.1.20:8040)");
  }
  where.port = value;
  return where;
}

}  // namespace ln40
