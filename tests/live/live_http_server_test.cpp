// The live results server on real sockets, with a small answer function in place of the
// site: what reaches the answer, what is refused before it, the event streams, and the
// clients that would hold the server up (silent, trickling, never reading).
#include "live/live_http_server.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "http_test_client.h"
#include "live/live_addresses.h"
#include "text/error.h"

namespace ln40 {
namespace {

using namespace std::chrono_literals;
using testing::EventIds;
using testing::Fetch;
using testing::TestConnection;

// The answer function: records what reaches it; "/page" is the one page, everything else 404.
class RecordingSite {
 public:
  // Every request is recorded under the mutex, so the test thread can call Requests() while the
  // server is still answering. "/page" and any path starting "/results/" get the same 200 page, so
  // tests can send varied result paths and still find each one recorded.
  LiveHttpServer::Answer Answer() {
    return [this](const LiveRequest& request) {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      if (request.path != "/page" && request.path.rfind("/results/", 0) != 0) {
        return LiveResponse{404, "text/plain; charset=utf-8", "Not found\n"};
      }
      return LiveResponse{200, "text/html; charset=utf-8", "<p>hello</p>"};
    };
  }
  // Returns a copy, so the caller can inspect it without holding the lock.
  std::vector<LiveRequest> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<LiveRequest> requests_;
};

// Short limits keep the tests that wait for a drop quick: 600 ms for an unfinished request and 1 s
// for an idle connection.
LiveServerLimits QuickLimits() {
  LiveServerLimits limits;
  limits.requestTimeout = 600ms;
  limits.idleTimeout = 1s;
  return limits;
}

struct TestServer {
  // site is declared before server, so it already exists when its Answer is handed to the server's
  // constructor, and it is destroyed only after the server. Port 0 is given, and the tests connect
  // to whatever Port() reports.
  explicit TestServer(const LiveServerLimits& limits = QuickLimits())
      : server(LiveServerAddress{"127.0.0.1", 0}, limits, site.Answer()) {}
  int Port() const { return server.Port(); }
  RecordingSite site;
  LiveHttpServer server;
};

// Checks every 10 ms; the condition is always tested before the deadline, so one that turns true
// just as the limit passes still counts.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// An `/events` client over HTTP/1.0, so the stream arrives without chunk framing.
std::unique_ptr<TestConnection> OpenStream(int port, const std::string& extra = "", int receive_buffer = 0) {
  // A receive_buffer above 0 shrinks the client's socket buffer, so a stream that is never read
  // fills it after little data.
  auto stream = std::make_unique<TestConnection>(port, receive_buffer);
  stream->Send("GET /events" + extra + " HTTP/1.0\r\n\r\n");
  return stream;
}

TEST(LiveHttpServer, HandsTheDecodedPathAndTheRawQueryToTheSite) {
  TestServer server;
  int status = 0;
  std::string body;
  // "%20" in the path must reach the site decoded as a space, while the query, "%C3%85" included,
  // must arrive exactly as sent.
  const std::string answer = Fetch(server.Port(), "GET", "/results/H%2021?after=5&x=%C3%85", &status, &body);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "<p>hello</p>");
  EXPECT_NE(answer.find("Content-Type: text/html; charset=utf-8"), std::string::npos) << answer;
  EXPECT_NE(answer.find("X-Content-Type-Options: nosniff"), std::string::npos);
  EXPECT_NE(answer.find("Content-Security-Policy: default-src 'self'"), std::string::npos);
  const std::vector<LiveRequest> requests = server.site.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/results/H 21");
  EXPECT_EQ(requests[0].query, "after=5&x=%C3%85");
}

TEST(LiveHttpServer, HeadGivesTheHeadersWithoutTheBody) {
  TestServer server;
  int status = 0;
  std::string body;
  const std::string answer = Fetch(server.Port(), "HEAD", "/page", &status, &body);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "");
  // 12 is the length of "<p>hello</p>", the body a GET would get, even though no body follows the
  // headers.
  EXPECT_NE(answer.find("Content-Length: 12"), std::string::npos) << answer;
}

TEST(LiveHttpServer, UnknownPathsGetTheSitesNotFound) {
  TestServer server;
  // Unknown paths, paths that climb with plain or encoded dots, and near misses of "/page" with a
  // trailing or doubled slash must all answer 404.
  for (const char* target : {"/nothing", "/../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "/page/", "//page"}) {
    int status = 0;
    Fetch(server.Port(), "GET", target, &status);
    EXPECT_EQ(status, 404) << target;
  }
}

// Each request is refused (a 4xx answer, or the connection closed) before the site sees it,
// and the server goes on serving a stream that was open all along and new clients.
TEST(LiveHttpServer, RefusesWhatItDoesNotServeAndServesOthersOn) {
  struct Case {
    const char* name;
    std::string request;
  };
  // 20 KB of query characters make the request line itself too long.
  const std::string long_target = "/page?" + std::string(20 * 1024, 'a');
  std::string many_headers;
  // Each header line is about 115 bytes, so close to 900 of them are added before the total passes
  // 100 KB.
  for (int i = 0; many_headers.size() < 100 * 1024; ++i) many_headers += "X-Filler-" + std::to_string(i) + ": " + std::string(100, 'b') + "\r\n";
  // Methods other than GET and HEAD, GETs with a body by length or by chunks, oversized request
  // lines and headers, and bytes that form no request line at all.
  const Case cases[] = {
      {"POST", "POST /page HTTP/1.1\r\nHost: t\r\nContent-Length: 5\r\n\r\nhello"},
      {"PUT", "PUT /page HTTP/1.1\r\nHost: t\r\nContent-Length: 5\r\n\r\nhello"},
      {"DELETE", "DELETE /page HTTP/1.1\r\nHost: t\r\n\r\n"},
      {"a GET with a body", "GET /page HTTP/1.1\r\nHost: t\r\nContent-Length: 10\r\n\r\n0123456789"},
      {"a GET with a chunked body", "GET /page HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"},
      {"a 20 KB request line", "GET " + long_target + " HTTP/1.1\r\nHost: t\r\n\r\n"},
      {"100 KB of headers", "GET /page HTTP/1.1\r\nHost: t\r\n" + many_headers + "\r\n"},
      {"not HTTP", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + std::string(200, '\0')},
  };
  TestServer server;
  // Opened before any refusal; it must still get an event at the end, showing the refused clients
  // did not disturb open streams.
  auto bystander = OpenStream(server.Port());
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TestConnection connection(server.Port());
    connection.Send(test.request);  // may fail half-way: the server closed early
    const bool closed = connection.ReceiveUntilClosed(5s);
    const int status = connection.Status();
    // A refusal may come as a 4xx answer or as a bare close with nothing received, where Status
    // gives 0.
    EXPECT_TRUE((status >= 400 && status < 500) || (status == 0 && closed)) << connection.Headers();
    EXPECT_TRUE(closed) << "the connection stays open after a refused request";
  }
  // The text after << is built only when the check fails, and then the vector is non-empty, so
  // front() names the first method that reached the site.
  EXPECT_TRUE(server.site.Requests().empty()) << server.site.Requests().front().method;

  server.server.Broadcast(1, "after");
  // An event is framed as an id line, a data line and a blank line.
  EXPECT_TRUE(bystander->ReceiveUntil("id: 1\ndata: after\n\n", 5s));
  int status = 0;
  Fetch(server.Port(), "GET", "/page", &status);
  EXPECT_EQ(status, 200);
}

TEST(LiveHttpServer, MethodsOtherThanGetAndHeadGet405WithAllow) {
  TestServer server;
  const std::string answer = Fetch(server.Port(), "OPTIONS", "/page");
  // The raw answer starts with "HTTP/1.x ", so characters 9 to 11 are the status code.
  EXPECT_EQ(answer.substr(9, 3), "405");
  EXPECT_NE(answer.find("Allow: GET, HEAD"), std::string::npos) << answer;
}

// A connection that sends nothing, and one that trickles its headers a line at a time
// (slow-loris), are both closed once the request is overdue, while others are served.
TEST(LiveHttpServer, DropsSilentAndTricklingClients) {
  TestServer server;
  TestConnection silent(server.Port());
  TestConnection trickling(server.Port());
  // The headers are started but never ended by a blank line, so the request stays incomplete.
  ASSERT_TRUE(trickling.Send("GET /page HTTP/1.1\r\nHost: t\r\n"));
  bool trickle_refused = false;
  for (int i = 0; i < 60 && !trickle_refused; ++i) {
    std::this_thread::sleep_for(100ms);
    // Receive(0ms) returns false only when the server has closed the connection, so the trickler
    // counts as refused after a failed send or a close.
    trickle_refused = !trickling.Send("X-Slow-" + std::to_string(i) + ": a\r\n") || !trickling.Receive(0ms);
    // About once a second a normal fetch must succeed while the silent and trickling clients hold
    // their connections.
    if (i % 10 == 0) {
      int status = 0;
      Fetch(server.Port(), "GET", "/page", &status);
      EXPECT_EQ(status, 200);
    }
  }
  // 60 rounds of 100 ms give the server 6 s, far beyond the 600 ms request timeout.
  EXPECT_TRUE(trickle_refused) << "a client trickling its headers for 6 s was not dropped";
  EXPECT_TRUE(silent.ReceiveUntilClosed(3s)) << "a silent connection stays open";
  EXPECT_EQ(silent.Received(), "");
}

TEST(LiveHttpServer, AKeptAliveConnectionIsServedAgainAndThenDroppedWhenIdle) {
  TestServer server;
  TestConnection connection(server.Port());
  std::string expected;
  // Each round counts every "<p>" in all text received so far, so a missing or repeated answer
  // never matches the expected run of bodies.
  for (int i = 0; i < 3; ++i) {
    connection.Send("GET /page HTTP/1.1\r\nHost: t\r\n\r\n");
    expected += "<p>hello</p>";
    ASSERT_TRUE(WaitFor([&] {
      connection.Receive(20ms);
      std::string bodies;
      for (size_t at = connection.Received().find("<p>"); at != std::string::npos;
           at = connection.Received().find("<p>", at + 1)) {
        bodies += "<p>hello</p>";
      }
      return bodies == expected;
    })) << "request " << i;
  }
  // Nothing more is sent, so the 1 s idle timeout must close the connection within the 3 s
  // allowed.
  EXPECT_TRUE(connection.ReceiveUntilClosed(3s));
}

TEST(LiveHttpServer, SendsEveryEventToEveryStream) {
  LiveServerLimits limits = QuickLimits();
  // A 30 s idle timeout, so it cannot end these streams during the test.
  limits.idleTimeout = 30s;
  TestServer server(limits);
  std::vector<std::unique_ptr<TestConnection>> streams;
  for (int i = 0; i < 3; ++i) streams.push_back(OpenStream(server.Port()));
  // Events are sent only once all three streams are counted, so none of them misses event 1.
  ASSERT_TRUE(WaitFor([&] { return server.server.StreamCount() == 3; }));
  // Each stream starts with "retry: 1000" and a blank line before any event.
  for (auto& stream : streams) ASSERT_TRUE(stream->ReceiveUntil("retry: 1000\n\n", 5s));

  server.server.Broadcast(1, "{\"version\":1}");
  // Data holding a newline must come out as one "data:" line per line, as the expected body shows.
  server.server.Broadcast(2, "two\nlines");
  std::this_thread::sleep_for(50ms);  // waiting streams are woken, not polled
  server.server.Broadcast(3, "{\"version\":3}");
  for (auto& stream : streams) {
    ASSERT_TRUE(stream->ReceiveUntil("id: 3\n", 5s)) << stream->Received();
    EXPECT_NE(stream->Headers().find("Content-Type: text/event-stream"), std::string::npos);
    EXPECT_NE(stream->Body().find("id: 1\ndata: {\"version\":1}\n\nid: 2\ndata: two\ndata: lines\n\nid: 3\n"),
              std::string::npos)
        << stream->Body();
  }
  // Streams over HTTP/1.1 come chunked, as browsers take them.
  TestConnection chunked(server.Port());
  // Over HTTP/1.1 the answer must be chunked, yet each event's text is expected unbroken by the
  // chunk framing.
  chunked.Send("GET /events HTTP/1.1\r\nHost: t\r\n\r\n");
  ASSERT_TRUE(chunked.ReceiveUntil("retry: 1000", 5s));
  server.server.Broadcast(4, "four");
  EXPECT_TRUE(chunked.ReceiveUntil("id: 4\ndata: four\n\n", 5s)) << chunked.Received();
  EXPECT_NE(chunked.Headers().find("Transfer-Encoding: chunked"), std::string::npos);
}

TEST(LiveHttpServer, AClientThatNamesAnOlderEventGetsTheLatestAtOnce) {
  TestServer server;
  // Events 6 and 7 exist before any client connects; only 7, the latest, may ever be replayed, and
  // 6 never.
  server.server.Broadcast(6, "six");
  server.server.Broadcast(7, "seven");
  struct Case {
    std::string request;
    bool getsLatest;
  };
  // An id below 7, named by Last-Event-ID or by ?after=, gets event 7 at once; naming 7, naming
  // nothing, or "x" gets nothing until the next event.
  const Case cases[] = {
      {"GET /events HTTP/1.0\r\nLast-Event-ID: 6\r\n\r\n", true},
      {"GET /events?after=5 HTTP/1.0\r\n\r\n", true},
      {"GET /events?after=7 HTTP/1.0\r\n\r\n", false},
      {"GET /events HTTP/1.0\r\nLast-Event-ID: 7\r\n\r\n", false},
      {"GET /events HTTP/1.0\r\n\r\n", false},
      {"GET /events?after=x HTTP/1.0\r\n\r\n", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.request);
    TestConnection stream(server.Port());
    stream.Send(test.request);
    ASSERT_TRUE(stream.ReceiveUntil("retry: 1000\n\n", 5s));
    // One more 200 ms read catches a replay that arrives after the opening lines.
    stream.Receive(200ms);
    EXPECT_EQ(stream.Body().find("id: 7\ndata: seven\n\n") != std::string::npos, test.getsLatest) << stream.Body();
    EXPECT_EQ(stream.Body().find("six"), std::string::npos);
  }
}

TEST(LiveHttpServer, QuietStreamsGetAHeartbeat) {
  LiveServerLimits limits = QuickLimits();
  // Heartbeats every 300 ms, well inside the 1 s idle timeout.
  limits.heartbeat = 300ms;
  TestServer server(limits);
  auto stream = OpenStream(server.Port());
  EXPECT_TRUE(stream->ReceiveUntil(": heartbeat\n\n", 5s)) << stream->Received();
  // The heartbeats keep a waiting stream open past the idle timeout.
  std::this_thread::sleep_for(1500ms);
  stream->Receive(100ms);
  EXPECT_FALSE(stream->Closed());
  EXPECT_EQ(server.server.StreamCount(), 1u);
}

// A client that opens a stream and never reads is dropped; the others get every event.
TEST(LiveHttpServer, DropsAStreamThatIsNeverReadWhileOthersGetEveryEvent) {
  LiveServerLimits limits = QuickLimits();
  // A small backlog on the server and a 4096-byte receive buffer on never_read mean its unread
  // events pile up after only a few broadcasts.
  limits.streamBacklog = 8;
  TestServer server(limits);
  auto never_read = OpenStream(server.Port(), "", 4096);
  std::vector<std::unique_ptr<TestConnection>> readers;
  for (int i = 0; i < 3; ++i) readers.push_back(OpenStream(server.Port()));
  ASSERT_TRUE(WaitFor([&] { return server.server.StreamCount() == 4; }));

  // Each event carries 32 KB, so the silent client's buffers fill after few events.
  const std::string data(32 * 1024, 'x');
  int sent = 0;
  // Up to 400 events, stopping once the count drops; each reader must see an event before the next
  // is sent, so the readers are never the slow ones.
  for (int id = 1; id <= 400 && server.server.StreamCount() == 4; ++id) {
    server.server.Broadcast(static_cast<std::uint64_t>(id), data);
    sent = id;
    const std::string mark = "id: " + std::to_string(id) + "\n";
    for (auto& reader : readers) ASSERT_TRUE(reader->ReceiveUntil(mark, 5s)) << "event " << id;
  }
  // Events go on until the silent client is gone (at most the idle timeout after its
  // buffers filled).
  for (int id = sent + 1; server.server.StreamCount() > 3 && id < sent + 200; ++id) {
    server.server.Broadcast(static_cast<std::uint64_t>(id), data);
    sent = id;
    for (auto& reader : readers) ASSERT_TRUE(reader->ReceiveUntil("id: " + std::to_string(id) + "\n", 5s));
    // Spreads the extra events out so the 1 s idle timeout can run out for the silent stream while
    // events continue.
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(WaitFor([&] { return server.server.StreamCount() == 3; })) << "the silent client was never dropped";

  for (auto& reader : readers) {
    // The readers must hold ids 1 to sent in order, with none missing or repeated, despite the
    // drop happening among them.
    const std::vector<std::string> ids = EventIds(reader->Body());
    ASSERT_EQ(ids.size(), static_cast<size_t>(sent));
    for (int id = 1; id <= sent; ++id) ASSERT_EQ(ids[static_cast<size_t>(id - 1)], std::to_string(id));
  }
  // The readers' streams are still live.
  server.server.Broadcast(9999, "last");
  for (auto& reader : readers) EXPECT_TRUE(reader->ReceiveUntil("id: 9999\n", 5s));
}

TEST(LiveHttpServer, ServesAThousandStreamsAndPagesBesideThem) {
  LiveServerLimits limits = QuickLimits();
  limits.idleTimeout = 30s;
  TestServer server(limits);
  std::vector<std::unique_ptr<TestConnection>> streams;
  // Counting a thousand streams may take a while, so the wait gets 10 s.
  for (int i = 0; i < 1000; ++i) streams.push_back(OpenStream(server.Port()));
  ASSERT_TRUE(WaitFor([&] { return server.server.StreamCount() == 1000; }, 10s)) << server.server.StreamCount();
  server.server.Broadcast(1, "one");
  int status = 0;
  Fetch(server.Port(), "GET", "/page", &status);
  EXPECT_EQ(status, 200);
  for (auto& stream : streams) ASSERT_TRUE(stream->ReceiveUntil("id: 1\ndata: one\n\n", 5s));
}

TEST(LiveHttpServer, StoppingEndsTheStreams) {
  // Held in a unique_ptr, so reset() runs the server's destructor while the clients live on to see
  // their connections closed.
  auto server = std::make_unique<TestServer>();
  std::vector<std::unique_ptr<TestConnection>> streams;
  for (int i = 0; i < 5; ++i) streams.push_back(OpenStream(server->Port()));
  ASSERT_TRUE(WaitFor([&] { return server->server.StreamCount() == 5; }));
  for (auto& stream : streams) ASSERT_TRUE(stream->ReceiveUntil("retry", 5s));
  // Streams waiting for an event (suspended) must not hold the stop up.
  server.reset();
  for (auto& stream : streams) EXPECT_TRUE(stream->ReceiveUntilClosed(3s));
}

TEST(LiveHttpServer, SaysWhyItCannotListen) {
  // A port another program holds.
  const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  socklen_t length = sizeof address;
  ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);
  RecordingSite site;
  struct Case {
    LiveServerAddress where;
    std::string message;
  };
  std::vector<Case> cases = {
      {{"127.0.0.1", port},
       "Port " + std::to_string(port) + " is in use by another program; choose another port for live results"},
      {{"", port},
       "Port " + std::to_string(port) + " is in use by another program; choose another port for live results"},
      {{"198.51.100.77", 8040}, "The address 198.51.100.77 is not one of this computer's addresses"},
      {{"no-such-host.invalid", 8040}, "The address no-such-host.invalid for live results cannot be used"},
  };
  // The port 80 case is added only when not running as root, because root may bind ports below
  // 1024.
  if (::geteuid() != 0) {
    cases.push_back({{"127.0.0.1", 80}, "Port 80 may only be used by the administrator (ports below 1024)"});
  }
  for (const Case& test : cases) {
    try {
      LiveHttpServer server(test.where, QuickLimits(), site.Answer());
      ADD_FAILURE() << test.where.address << ":" << test.where.port << " was bound";
    } catch (const Error& error) {
      // Only the start of each message is compared, so any text the server adds after it is
      // ignored.
      EXPECT_EQ(std::string(error.what()).substr(0, test.message.size()), test.message) << error.what();
    }
  }
  ::close(holder);
}

TEST(LiveHttpServer, ParsesAddressAndPort) {
  struct Case {
    std::string text;
    std::string address;
    int port;
  };
  // A bare number is a port with no address, and an IPv6 address comes in brackets, which are
  // removed.
  const Case cases[] = {
      {"8040", "", 8040},
      {"127.0.0.1:8041", "127.0.0.1", 8041},
      {"[::1]:8042", "::1", 8042},
      {"localhost:1", "localhost", 1},
      {":65535", "", 65535},
  };
  for (const Case& test : cases) {
    const LiveServerAddress where = ParseLiveServerAddress(test.text);
    EXPECT_EQ(where.address, test.address) << test.text;
    EXPECT_EQ(where.port, test.port) << test.text;
  }
  // Empty text, port 0, ports past 65535, trailing letters, a colon with no port, a negative
  // number, and an address with no port must all be refused.
  for (const char* bad : {"", "0", "65536", "80a", "host:", "-1", "127.0.0.1"}) {
    EXPECT_THROW(ParseLiveServerAddress(bad), Error) << bad;
  }
}

TEST(LiveResultsUrls, OneAddressWhenBoundToOneAndEveryInterfaceOtherwise) {
  EXPECT_EQ(LiveResultsUrls("192.168.1.20", 8040), std::vector<std::string>{"http://192.168.1.20:8040/"});
  EXPECT_EQ(LiveResultsUrls("::1", 8040), std::vector<std::string>{"http://[::1]:8040/"});
  EXPECT_EQ(LiveResultsUrls("localhost", 8041), std::vector<std::string>{"http://localhost:8041/"});
  for (const char* every : {"", "0.0.0.0", "::"}) {
    SCOPED_TRACE(every);
    const std::vector<std::string> urls = LiveResultsUrls(every, 8040);
    ASSERT_FALSE(urls.empty());
    // The loopback interface is always up: it comes last, after the addresses phones can use.
    EXPECT_NE(std::find(urls.begin(), urls.end(), "http://127.0.0.1:8040/"), urls.end());
    bool seen_ipv6 = false, seen_loopback = false;
    for (const std::string& url : urls) {
      EXPECT_EQ(url.rfind("http://", 0), 0u) << url;
      EXPECT_EQ(url.substr(url.size() - 6), ":8040/") << url;
      const bool ipv6 = url[7] == '[', loopback = url.find("127.0.0.1") != std::string::npos || url == "http://[::1]:8040/";
      EXPECT_FALSE(url.find("[fe80") != std::string::npos) << "a link-local address: " << url;
      // No other address may follow a loopback one, no IPv4 address may follow an IPv6 one, and no
      // IPv6 address may appear at all when bound to 0.0.0.0.
      EXPECT_FALSE(!loopback && seen_loopback) << url << " after a loopback address";
      EXPECT_FALSE(!ipv6 && !loopback && seen_ipv6) << url << " after an IPv6 address";
      EXPECT_FALSE(ipv6 && std::string(every) == "0.0.0.0") << url;
      seen_ipv6 |= ipv6;
      seen_loopback |= loopback;
    }
  }
}

}  // namespace
}  // namespace ln40
