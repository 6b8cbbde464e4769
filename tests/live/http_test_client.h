#pragma once
// A small HTTP client for the server tests, on plain blocking sockets to 127.0.0.1, so the
// tests can also send what no browser would: huge request lines, trickled headers, bodies,
// and streams that are never read.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ln40::testing {

class TestConnection {
 public:
  // Connects to 127.0.0.1:port; `receive_buffer` > 0 sets a small receive buffer first (a
  // client that reads slowly fills it at once).
  explicit TestConnection(int port, int receive_buffer = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receive_buffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~TestConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  TestConnection(const TestConnection&) = delete;
  TestConnection& operator=(const TestConnection&) = delete;

  bool Connected() const { return connected_; }

  // False when the server has closed the connection (or reset it).
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
  }

  // Reads what arrives within `wait`; false once the server closed the connection.
  bool Receive(std::chrono::milliseconds wait) {
    pollfd entry{fd_, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(wait.count())) <= 0) return !closed_;
    char buffer[65536];
    const ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
    if (count <= 0) {
      closed_ = true;
      return false;
    }
    received_.append(buffer, static_cast<size_t>(count));
    return true;
  }

  // Reads until the server closes the connection or `limit` passes; true when it closed.
  bool ReceiveUntilClosed(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!closed_ && std::chrono::steady_clock::now() < end) Receive(std::chrono::milliseconds(50));
    return closed_;
  }

  // Reads until `text` has arrived, the connection closed or `limit` passed.
  bool ReceiveUntil(std::string_view text, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (received_.find(text) == std::string::npos && !closed_ && std::chrono::steady_clock::now() < end) {
      Receive(std::chrono::milliseconds(20));
    }
    return received_.find(text) != std::string::npos;
  }

  const std::string& Received() const { return received_; }
  bool Closed() const { return closed_; }
  // The status code of the first answer received, 0 when none came.
  int Status() const {
    if (received_.rfind("HTTP/1.", 0) != 0 || received_.size() < 12) return 0;
    return std::stoi(received_.substr(9, 3));
  }
  std::string Body() const {
    const size_t end = received_.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : received_.substr(end + 4);
  }
  std::string Headers() const { return received_.substr(0, received_.find("\r\n\r\n")); }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  std::string received_;
};

// One request with "Connection: close"; the whole answer.
inline std::string Fetch(int port, const std::string& method, const std::string& target, int* status = nullptr,
                         std::string* body = nullptr) {
  TestConnection connection(port);
  connection.Send(method + " " + target + " HTTP/1.1\r\nHost: test\r\nConnection: close\r\n\r\n");
  connection.ReceiveUntilClosed(std::chrono::seconds(10));
  if (status) *status = connection.Status();
  if (body) *body = connection.Body();
  return connection.Received();
}

// The ids of the events in a stream's text, in order.
inline std::vector<std::string> EventIds(const std::string& stream) {
  std::vector<std::string> ids;
  for (size_t at = stream.find("\nid: "); at != std::string::npos; at = stream.find("\nid: ", at + 1)) {
    const size_t end = stream.find('\n', at + 5);
    ids.push_back(stream.substr(at + 5, end - at - 5));
  }
  return ids;
}

}  // namespace ln40::testing
