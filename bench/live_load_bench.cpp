// The live results under load, as at a large finish: `ln40sim --fast` sends reader lines to
// `ln40cli serve --http 127.0.0.1:PORT --sheet START.csv` (3,000 runners in 40 classes)
// while this program holds a thousand Server-Sent Events streams on `/events` open and asks
// for `/results` 200 times a second, all on the loopback.
//
// Measured:
// - for every line and every stream, the time from the write of the line's CR (the
//   simulator's --ack-times record, on the monotonic clock every process shares) to the
//   read of the first event that carries the line's read-times row;
// - the CR-to-acknowledgement time of every line, as the simulator sees it: from the write
//   of the CR to the read of the "+" CR;
// - the station's peak memory (VmHWM in /proc/PID/status) at the end of the run;
// - the time of each `/results` answer, from the connect to the last byte.
// The baseline (no clients) runs the same station with the server on and nobody asking.
//
// The load client is one thread with epoll, plain sockets and HTTP/1.0 (the stream is the
// rest of the connection, no chunks to take apart). The data folder is made under
// $LN40_BENCH_DATA_DIR, else /var/tmp, on a disk as for the other journal benchmarks.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;

constexpr int kRunners = 3000;
constexpr int kClasses = 40;
constexpr int kLines = 1000;

std::int64_t MicrosNow() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Steady::now().time_since_epoch()).count();
}

// ---- the station's files -------------------------------------------------------------------

// A fresh folder under $LN40_BENCH_DATA_DIR or /var/tmp, removed at the end.
class Folder {
 public:
  Folder() {
    const char* base = std::getenv("LN40_BENCH_DATA_DIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/var/tmp") + "/ln40_live_XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The start list: start numbers 1 to kRunners, so the simulator's message n (its start
// number is n) is a runner's finish.
void WriteStartList(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "Fornavn,Etternavn,Klasse,Klubb,Kj\xC3\xB8nn,L\xC3\xB8ype,Startnr,Brikkenr,Starttid,Kid,Inkomst,Sluttid\r\n";
  for (int n = 1; n <= kRunners; ++n) {
    char row[160];
    std::snprintf(row, sizeof row, "L\xC3\xB8per%d,\xC3\x85sen,K%02d,IL Nord,,,%d,,%02d:%02d:%02d,,,\r\n", n,
                  n % kClasses, n, 10 + n / 3600, n / 60 % 60, n % 60);
    out << row;
  }
}

// A child process with stdin from /dev/null and stdout and stderr to `log`.
pid_t Spawn(const std::vector<std::string>& args, const std::string& log) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const int in = ::open("/dev/null", O_RDONLY);
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) ::_exit(127);
  ::dup2(in, STDIN_FILENO);
  ::dup2(out, STDOUT_FILENO);
  ::dup2(out, STDERR_FILENO);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

// Waits for `pid` at most `within`; false if it is still running.
bool WaitFor(pid_t pid, std::chrono::milliseconds within, int& status) {
  const auto deadline = Steady::now() + within;
  while (Steady::now() < deadline) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The peak resident memory of a process in MB, from /proc/PID/status.
double PeakMemoryMb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return -1;
}

int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

int ConnectTo(int port, bool blocking) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The server answers `/` (it is up and has its first snapshot).
bool ServerAnswers(int port) {
  const int fd = ConnectTo(port, true);
  if (fd < 0) return false;
  const std::string request = "GET / HTTP/1.0\r\n\r\n";
  char reply[16] = {};
  const bool ok = ::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size()) &&
                  ::read(fd, reply, sizeof reply - 1) > 0 && std::string_view(reply).starts_with("HTTP/1.1 200");
  ::close(fd);
  return ok;
}

// ---- the load client ------------------------------------------------------------------------

// Holds the event streams and makes the page requests, on one thread with epoll.
class LoadClient {
 public:
  LoadClient(int port, int streams, int pages_per_second)
      : port_(port), pages_per_second_(pages_per_second), streams_(static_cast<size_t>(streams)) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  }
  ~LoadClient() {
    Stop();
    for (Connection& stream : streams_) {
      if (stream.fd >= 0) ::close(stream.fd);
    }
    for (auto& [fd, page] : pages_) ::close(fd);
    ::close(epoll_);
  }

  // Opens every stream and waits until each has its first bytes ("retry: 1000").
  bool OpenStreams(std::chrono::milliseconds within) {
    for (size_t i = 0; i < streams_.size(); ++i) {
      Connection& stream = streams_[i];
      stream.fd = ConnectTo(port_, false);
      if (stream.fd < 0) return false;
      stream.out = "GET /events HTTP/1.0\r\nHost: bench\r\n\r\n";
      stream.firstSeen.assign(kLines + 1, 0);
      Watch(stream.fd, EPOLLIN | EPOLLOUT, Tag(i));
    }
    const auto deadline = Steady::now() + within;
    while (opened_ < streams_.size() && Steady::now() < deadline) Poll(50);
    return opened_ == streams_.size();
  }

  void Start() {
    thread_ = std::thread([this] {
      next_page_us_ = MicrosNow();
      while (!stopping_) Poll(PageTimeout());
    });
  }
  void Stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
  }

  struct Connection {
    int fd = -1;
    std::string out;  // the request not yet written
    std::string in;   // received and not yet taken apart
    size_t scanned = 0;
    bool headersDone = false;
    bool closed = false;
    std::int64_t started_us = 0;
    std::vector<std::int64_t> firstSeen;  // per read-times row: when an event first brought it
  };

  const std::vector<Connection>& streams() const { return streams_; }
  const std::vector<double>& pageTimesMs() const { return page_times_ms_; }
  size_t opened() const { return opened_; }
  int pageFailures() const { return page_failures_; }
  int rowMismatches() const { return row_mismatches_; }

 private:
  static constexpr std::uint64_t kPageTag = 1ULL << 40;
  static std::uint64_t Tag(size_t index) { return index; }

  void Watch(int fd, std::uint32_t events, std::uint64_t tag) {
    epoll_event event{};
    event.events = events;
    event.data.u64 = tag;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
  }
  void Rewatch(int fd, std::uint32_t events, std::uint64_t tag) {
    epoll_event event{};
    event.events = events;
    event.data.u64 = tag;
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event);
  }

  int PageTimeout() {
    if (pages_per_second_ <= 0 || next_page_us_ == 0) return 50;
    const std::int64_t wait = next_page_us_ - MicrosNow();
    return wait <= 0 ? 0 : static_cast<int>(wait / 1000 + 1);
  }

  // A new `/results` request when one is due: each on a connection of its own, so a slow
  // answer never holds the next one back (the rate stays 200 a second whatever the server
  // does).
  void StartDuePages() {
    if (pages_per_second_ <= 0 || next_page_us_ == 0) return;
    const std::int64_t now = MicrosNow();
    while (next_page_us_ <= now) {
      next_page_us_ += 1000000 / pages_per_second_;
      const int fd = ConnectTo(port_, false);
      if (fd < 0) {
        ++page_failures_;
        continue;
      }
      Connection& page = pages_[fd];
      page.fd = fd;
      page.out = "GET /results HTTP/1.0\r\nHost: bench\r\n\r\n";
      page.started_us = now;
      Watch(fd, EPOLLIN | EPOLLOUT, kPageTag | static_cast<std::uint64_t>(fd));
    }
  }

  void Poll(int timeout_ms) {
    StartDuePages();
    epoll_event events[256];
    const int count = ::epoll_wait(epoll_, events, 256, timeout_ms);
    for (int i = 0; i < count; ++i) {
      const std::uint64_t tag = events[i].data.u64;
      if (tag & kPageTag) {
        ServePage(static_cast<int>(tag & ~kPageTag), events[i].events);
      } else {
        ServeStream(streams_[tag], tag, events[i].events);
      }
    }
  }

  // Writes what is left of the request; false on an error.
  bool WriteRequest(Connection& connection, std::uint64_t tag) {
    while (!connection.out.empty()) {
      const ssize_t n = ::send(connection.fd, connection.out.data(), connection.out.size(), MSG_NOSIGNAL);
      if (n < 0) return errno == EAGAIN;
      connection.out.erase(0, static_cast<size_t>(n));
    }
    Rewatch(connection.fd, EPOLLIN, tag);
    return true;
  }

  void ServeStream(Connection& stream, std::uint64_t tag, std::uint32_t what) {
    if (stream.closed) return;
    if ((what & EPOLLOUT) && !WriteRequest(stream, tag)) return Close(stream);
    if (!(what & (EPOLLIN | EPOLLHUP | EPOLLERR))) return;
    char buffer[65536];
    while (true) {
      const ssize_t n = ::recv(stream.fd, buffer, sizeof buffer, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN)) return Close(stream);
      if (n < 0) return;
      stream.in.append(buffer, static_cast<size_t>(n));
      TakeEvents(stream, MicrosNow());
    }
  }

  void Close(Connection& stream) {
    stream.closed = true;
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, stream.fd, nullptr);
  }

  // Every whole event in the stream's buffer: the read-times rows it brings, by their number.
  void TakeEvents(Connection& stream, std::int64_t now) {
    if (!stream.headersDone) {
      const size_t end = stream.in.find("\r\n\r\n");
      if (end == std::string::npos) return;
      stream.headersDone = true;
      stream.in.erase(0, end + 4);
      ++opened_;
    }
    size_t begin = 0;
    while (true) {
      const size_t end = stream.in.find("\n\n", std::max(begin, stream.scanned));
      if (end == std::string::npos) break;
      TakeRows(stream, std::string_view(stream.in).substr(begin, end - begin), now);
      begin = end + 2;
    }
    stream.in.erase(0, begin);
    stream.scanned = stream.in.empty() ? 0 : stream.in.size() - 1;
  }

  // The "reads" field comes last in an event: the rows' "number" and "startNumber" there.
  void TakeRows(Connection& stream, std::string_view event, std::int64_t now) {
    const size_t reads = event.rfind("\"reads\":[");
    if (reads == std::string_view::npos) return;
    std::string_view rest = event.substr(reads);
    constexpr std::string_view kNumber = "\"number\":\"";
    constexpr std::string_view kStartNumber = ",\"startNumber\":\"";
    for (size_t at = rest.find(kNumber); at != std::string_view::npos; at = rest.find(kNumber)) {
      rest = rest.substr(at + kNumber.size());
      const int row = std::atoi(rest.data());
      // The simulator's message n makes row n; where it names a runner, that is runner n.
      const size_t digits = rest.find('"');
      if (rest.substr(digits).starts_with(kStartNumber)) {
        const std::string_view start = rest.substr(digits + kStartNumber.size());
        if (start.front() != '"' && std::atoi(start.data()) != row) ++row_mismatches_;
      }
      if (row >= 1 && row <= kLines && stream.firstSeen[static_cast<size_t>(row)] == 0) {
        stream.firstSeen[static_cast<size_t>(row)] = now;
      }
    }
  }

  void ServePage(int fd, std::uint32_t what) {
    const auto found = pages_.find(fd);
    if (found == pages_.end()) return;
    Connection& page = found->second;
    bool done = false, failed = false;
    if ((what & EPOLLOUT) && !WriteRequest(page, kPageTag | static_cast<std::uint64_t>(fd))) failed = true;
    if (!failed && (what & (EPOLLIN | EPOLLHUP | EPOLLERR))) {
      char buffer[65536];
      while (true) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0) done = true;
        if (n < 0 && errno != EAGAIN) failed = true;
        if (n <= 0) break;
        // Only the status line is kept.
        if (page.in.size() < 16) page.in.append(buffer, static_cast<size_t>(std::min<ssize_t>(n, 16)));
      }
    }
    if (!done && !failed) return;
    if (done && page.in.starts_with("HTTP/1.1 200")) {
      page_times_ms_.push_back(static_cast<double>(MicrosNow() - page.started_us) / 1000.0);
    } else {
      ++page_failures_;
    }
    ::close(fd);
    pages_.erase(fd);
  }

  const int port_;
  const int pages_per_second_;
  int epoll_ = -1;
  std::vector<Connection> streams_;
  size_t opened_ = 0;
  std::map<int, Connection> pages_;
  std::int64_t next_page_us_ = 0;  // 0: no page requests before Start
  std::vector<double> page_times_ms_;
  int page_failures_ = 0;
  int row_mismatches_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// ---- the figures ------------------------------------------------------------------------------

double Rank(std::vector<double>& values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t index = static_cast<size_t>(std::ceil(fraction * static_cast<double>(values.size())));
  return values[std::clamp<size_t>(index, 1, values.size()) - 1];
}

void Report(benchmark::State& state, const std::string& name, std::vector<double> values) {
  if (values.empty()) return;
  state.counters[name + "_median"] = Rank(values, 0.5);
  state.counters[name + "_p99"] = Rank(values, 0.99);
  state.counters[name + "_max"] = values.back();
}

// One line of the simulator's --ack-times record.
struct AckedLine {
  int message = 0;  // n of the simulator's message n
  std::int64_t sent_us = 0;
  std::int64_t acknowledged_us = 0;
};

std::vector<AckedLine> ReadAckTimes(const std::string& path) {
  std::vector<AckedLine> lines;
  std::ifstream in(path);
  for (std::string text; std::getline(in, text);) {
    std::istringstream fields(text);
    std::string message;
    AckedLine line;
    fields >> message >> line.sent_us >> line.acknowledged_us;
    if (message.size() < 9 || !fields) continue;
    line.message = std::atoi(message.substr(3, 6).c_str());
    lines.push_back(line);
  }
  return lines;
}

// Args: event streams, `/results` requests a second.
void BM_LiveResultsUnderLoad(benchmark::State& state) {
  const int streams = static_cast<int>(state.range(0));
  const int pages_per_second = static_cast<int>(state.range(1));
  for (auto _ : state) {
    // Every stream and page request is a descriptor here.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    const rlim_t wanted = static_cast<rlim_t>(streams) + 1024;
    if (limit.rlim_cur < wanted) {
      limit.rlim_cur = std::min(wanted, limit.rlim_max);
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur < wanted) {
      state.SkipWithError(("the open-file limit is " + std::to_string(limit.rlim_max) + "; raise it with ulimit -n").c_str());
      return;
    }
    Folder folder;
    if (folder.path().empty()) {
      state.SkipWithError("cannot make a folder for the station");
      return;
    }
    const std::string sheet = folder.path() + "/start.csv";
    const std::string link = folder.path() + "/reader";
    const std::string acks = folder.path() + "/acks.txt";
    const std::string serve_log = folder.path() + "/serve.err";
    WriteStartList(sheet);
    const int port = FreePort();

    const pid_t serve = Spawn({LN40CLI_PATH, "serve", "--port", link, "--reconnect", "--http",
                               "127.0.0.1:" + std::to_string(port), "--sheet", sheet, "--data-dir",
                               folder.path() + "/data"},
                              serve_log);
    std::string error;
    const auto up_by = Steady::now() + std::chrono::seconds(30);
    while (!ServerAnswers(port) && Steady::now() < up_by) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (Steady::now() >= up_by) error = "ln40cli serve did not answer within 30 s (see its messages)";

    LoadClient load(port, streams, pages_per_second);
    if (error.empty() && !load.OpenStreams(std::chrono::seconds(30))) {
      error = "only " + std::to_string(load.opened()) + " of " + std::to_string(streams) + " event streams opened";
    }
    pid_t sim = -1;
    if (error.empty()) {
      load.Start();
      sim = Spawn({LN40SIM_PATH, "--fast", "--count", std::to_string(kLines), "--wait-for-program", "--exit-when-done",
                   "--linger", "300", "--link", link, "--ack-times", acks},
                  folder.path() + "/sim.err");
      int status = 0;
      if (!WaitFor(sim, std::chrono::seconds(300), status)) {
        ::kill(sim, SIGTERM);
        ::waitpid(sim, &status, 0);
        error = "the simulator's lines were not all acknowledged within 300 s";
      }
      // The last lines' events: at most a few seconds more.
      std::this_thread::sleep_for(std::chrono::seconds(3));
      load.Stop();
    }
    const double peak_mb = PeakMemoryMb(serve);
    ::kill(serve, SIGTERM);
    int status = 0;
    if (!WaitFor(serve, std::chrono::seconds(60), status)) {
      ::kill(serve, SIGKILL);
      ::waitpid(serve, &status, 0);
    }

    const std::vector<AckedLine> lines = ReadAckTimes(acks);
    if (error.empty() && lines.size() != static_cast<size_t>(kLines)) {
      error = "the simulator recorded " + std::to_string(lines.size()) + " acknowledged lines, not " +
              std::to_string(kLines);
    }
    std::vector<double> acknowledgements_ms, events_ms;
    events_ms.reserve(lines.size() * static_cast<size_t>(streams));
    long missed = 0;
    int dropped = 0;
    for (const AckedLine& line : lines) {
      acknowledgements_ms.push_back(static_cast<double>(line.acknowledged_us - line.sent_us) / 1000.0);
    }
    for (const LoadClient::Connection& stream : load.streams()) {
      if (stream.closed) ++dropped;
      for (const AckedLine& line : lines) {
        const std::int64_t seen = stream.firstSeen[static_cast<size_t>(std::clamp(line.message, 0, kLines))];
        if (seen == 0) {
          ++missed;
        } else {
          events_ms.push_back(static_cast<double>(seen - line.sent_us) / 1000.0);
        }
      }
    }
    if (error.empty() && load.rowMismatches() > 0) error = "events named rows of other runners than expected";
    if (!error.empty()) state.SkipWithError(error.c_str());
    Report(state, "ack_ms", acknowledgements_ms);
    Report(state, "event_ms", events_ms);
    Report(state, "page_ms", load.pageTimesMs());
    state.counters["events_missed"] = static_cast<double>(missed);
    state.counters["streams_dropped"] = dropped;
    state.counters["pages"] = static_cast<double>(load.pageTimesMs().size());
    state.counters["page_failures"] = load.pageFailures();
    state.counters["peak_MB"] = peak_mb;
    double load_average[3] = {};
    if (::getloadavg(load_average, 3) > 0) state.counters["load_1min"] = load_average[0];
  }
}
BENCHMARK(BM_LiveResultsUnderLoad)
    ->ArgNames({"streams", "pages_per_s"})
    ->Args({0, 0})
    ->Args({1000, 200})
    ->Args({1000, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
