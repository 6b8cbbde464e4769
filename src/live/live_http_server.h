#pragma once
// The HTTP server of the live results: it answers the phones' requests with what an answer
// function gives (the live site's pages and JSON), and keeps the Server-Sent Events streams
// of `/events` itself. It only reads: no request changes anything, nothing from the disk is
// served, and a request with a body or another method than GET and HEAD is refused.
//
// Built on libmicrohttpd, which runs the connections on its own threads (epoll). Requests
// are answered on those threads, so the answer function must be thread-safe. Broadcast and
// the accessors may be called from any thread; none of them waits for a client.
//
// The streams: each `/events` client gets every broadcast event, written as
//   id: ID\ndata: DATA\n\n
// (the default event type "message"), and a comment line ": heartbeat" every
// `heartbeat`, which keeps phones and proxies from closing a quiet stream. A stream begins
// with "retry: 1000" so a browser reconnects within a second after a restart. A client that
// names the last event it has (the Last-Event-ID header a browser sends when it reconnects,
// or `/events?after=ID`) and is behind gets the latest event at once. A stream waiting for an
// event costs no thread and no timeout; a client that stops reading falls behind the last
// `streamBacklog` events and is dropped, and so is one that takes nothing for
// `idleTimeout`. The events are kept once for all streams, so memory does not grow with a
// slow client.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "live/live_site.h"

namespace ln40 {

// The knobs of the server, all with values for a finish with a thousand phones.
struct LiveServerLimits {
  // Connections at once: event streams and page requests together. Each is a file
  // descriptor: the server raises the process's soft limit of open files to fit.
  unsigned maxConnections = 4000;
  // At most this many connections from one address (0: no limit). Phones behind one
  // access point with address translation share one address, so the default is none.
  unsigned maxConnectionsPerAddress = 0;
  // A request's line and headers must have come this long after the connection opened or
  // its previous answer was sent, or the connection is closed: idle keep-alive connections
  // and slow-loris clients that trickle their headers byte by byte.
  std::chrono::milliseconds requestTimeout{10000};
  // A connection that neither sends nor takes anything for this long is closed: a client
  // that stops reading its answer. A stream waiting for its next event does not count.
  std::chrono::seconds idleTimeout{30};
  // The memory of one connection: the request line and headers must fit in it (a longer
  // request gets 414 or 431), and the buffer of its answer is taken from it.
  std::size_t connectionMemory = 16 * 1024;
  // Events a stream may fall behind before its client is dropped.
  std::size_t streamBacklog = 64;
  std::chrono::milliseconds heartbeat{15000};
  // The server's threads, each with its own epoll set.
  unsigned threads = 2;
};

struct LiveServerAddress {
  // A numeric IPv4 or IPv6 address or a host name; empty: every interface (IPv6 and IPv4).
  std::string address;
  // 0 takes a free port (tests); Port() tells which.
  int port = 8040;
};

class LiveHttpServer {
 public:
  using Answer = std::function<LiveResponse(const LiveRequest&)>;

  // Binds and starts serving. Throws Error saying why in Linux terms, with the remedy: the
  // port in use by another program, a port below 1024, an address that is not this
  // computer's, too few file descriptors.
  LiveHttpServer(const LiveServerAddress& where, const LiveServerLimits& limits, Answer answer);
  // Ends every stream and closes every connection.
  ~LiveHttpServer();
  LiveHttpServer(const LiveHttpServer&) = delete;
  LiveHttpServer& operator=(const LiveHttpServer&) = delete;

  // Sends the event `data` (one line; a newline in it is sent as several data lines) with
  // its `id` to every stream. Returns at once; the streams take it at their own pace.
  void Broadcast(std::uint64_t id, const std::string& data);

  // The port bound, and the address as given (empty: every interface).
  int Port() const;
  const std::string& Address() const;
  // The event streams open now.
  std::size_t StreamCount() const;

 private:
  class Core;
  std::unique_ptr<Core> core_;
};

// Splits "[ADDR:]PORT" ("8040", "127.0.0.1:8040", "[::1]:8040", "localhost:8040"). Throws
// Error for a port that is not a number from 1 to 65535.
LiveServerAddress ParseLiveServerAddress(const std::string& text);

}  // namespace ln40
