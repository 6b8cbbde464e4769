// ln40sim as a program on a real pseudo-terminal: the test starts it, opens the device it
// announces as the program would open the reader's port, and talks to it byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, clamped at 0 so the value can go straight to poll as a
// timeout; a negative timeout there would mean waiting forever.
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// A running ln40sim with its stdout and stderr captured.
class Simulator {
 public:
  // Forks the program with stdout and stderr on pipes, then waits up to 5 s for the first stdout
  // line; `device_` is left empty or partial if the program exits, closes stdout or stays silent
  // first.
  explicit Simulator(const std::vector<std::string>& args) {
    int out[2], err[2];
    // O_CLOEXEC keeps the original pipe ends out of the exec'd program; the dup2 copies on
    // descriptors 1 and 2 do not carry the flag, so only those survive execv.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      // In the child: execv takes char*, so argv points into writable copies; the program path
      // comes first and a nullptr ends the list, and exit code 127 reports a failed execv.
      std::vector<char*> argv;
      std::string program = LN40SIM_PROGRAM;
      argv.push_back(program.data());
      std::vector<std::string> copies(args);
      for (std::string& arg : copies) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // With the write ends closed in the parent, a read returns 0 once the child has gone, which
    // ends both the device loop and Drain.
    out_ = out[0];
    err_ = err[0];
    // The first line on stdout is the device.
    const auto deadline = Clock::now() + 5s;
    // One byte per read so nothing past the newline is taken from the pipe; the rest stays there
    // for Stdout.
    char c;
    while (RemainingMs(deadline) > 0) {
      pollfd p{out_, POLLIN, 0};
      // A poll timeout or error ends the wait with whatever has been read so far.
      if (::poll(&p, 1, RemainingMs(deadline)) <= 0) break;
      if (::read(out_, &c, 1) != 1) break;
      if (c == '\n') break;
      device_ += c;
    }
  }
  // The child is killed and reaped only if Wait has not already reaped it.
  ~Simulator() {
    if (!exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
    ::close(err_);
  }

  const std::string& Device() const { return device_; }
  void Signal(int signal) { ::kill(pid_, signal); }

  // The exit status, or -1 when it has not ended within `limit` (it is then killed).
  int Wait(std::chrono::milliseconds limit = 10s) {
    // waitpid with WNOHANG is polled every 10 ms instead of blocking, so the limit can be enforced
    // by killing the child.
    const auto deadline = Clock::now() + limit;
    int status = 0;
    for (;;) {
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) break;
      if (RemainingMs(deadline) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        exited_ = true;
        return -1;
      }
      std::this_thread::sleep_for(10ms);
    }
    exited_ = true;
    // A death by signal is reported as 128 plus the signal number, as shells do; for example,
    // SIGTERM (15) gives 143. An exit through the handler gives its own code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // waitpid with WNOHANG returns 0 while the child exists and has not changed state.
  bool Running() { return ::waitpid(pid_, nullptr, WNOHANG) == 0; }

  // What it wrote to stdout after the device line, and to stderr; call after Wait.
  std::string Stdout() { return Drain(out_); }
  std::string Stderr() { return Drain(err_); }

 private:
  // Reads until end of file or an error. It blocks while the child still holds the pipe open,
  // which is why Stdout and Stderr are called after Wait.
  static std::string Drain(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }

  // Set by fork in the constructor; the child never reaches the code that uses it.
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  // Set by Wait once the child is reaped, so the destructor does not signal a pid that is gone.
  bool exited_ = false;
  // The path announced on the first stdout line; it is empty when no full line arrived in time.
  std::string device_;
};

// The device opened the way a serial port is: raw, 1200 baud.
class Port {
 public:
  explicit Port(const std::string& path) {
    // O_NOCTTY stops the device from becoming this process's controlling terminal. O_NONBLOCK lets
    // Fill treat EAGAIN as "nothing yet". If open fails, fd_ stays -1 and the settings are
    // skipped.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    // cfmakeraw turns off echo, line editing and CR/NL translation, so a CR arrives as CR and
    // ReadLine can split on it.
    termios settings{};
    ::tcgetattr(fd_, &settings);
    ::cfmakeraw(&settings);
    ::cfsetispeed(&settings, B1200);
    ::cfsetospeed(&settings, B1200);
    ::tcsetattr(fd_, TCSANOW, &settings);
  }
  ~Port() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool IsOpen() const { return fd_ >= 0; }

  // ASSERT_EQ inside a void helper returns only from Write on a short or failed write; the calling
  // test goes on.
  void Write(const std::string& bytes) { ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

  // The next line, CR included; nullopt after `timeout` or when the line hangs up.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = 5s) {
    // Whole lines already buffered are returned first, and bytes after the CR stay for the next
    // call; for example, a buffer of "-\r+\r" yields "-\r" and then "+\r".
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      const std::size_t cr = buffer_.find('\r');
      if (cr != std::string::npos) {
        std::string line = buffer_.substr(0, cr + 1);
        buffer_.erase(0, cr + 1);
        return line;
      }
      if (!Fill(deadline, 0)) return std::nullopt;
    }
  }
  // The next `count` bytes, whatever they are.
  std::optional<std::string> ReadBytes(std::size_t count, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = Clock::now() + timeout;
    while (buffer_.size() < count) {
      // Only the shortfall is requested, so with an empty buffer and a count of 3 at most 3 bytes
      // are read, and later bytes stay on the device for ReadLine.
      if (!Fill(deadline, count - buffer_.size())) return std::nullopt;
    }
    std::string bytes = buffer_.substr(0, count);
    buffer_.erase(0, count);
    return bytes;
  }
  // Waits for the far end to close: reads fail or end, or poll reports a hang-up.
  bool HangsUp(std::chrono::milliseconds timeout = 5s) {
    const auto deadline = Clock::now() + timeout;
    // hung_up_ is sticky. Once Fill has seen end of file or a read error, every later call returns
    // true at once. A false Fill with the flag unset is a timeout.
    while (!hung_up_) {
      if (!Fill(deadline, 0) && !hung_up_) return false;
    }
    return true;
  }

 private:
  // Reads what has arrived (at most `limit` bytes when above 0); false on timeout or hang-up.
  bool Fill(Clock::time_point deadline, std::size_t limit) {
    // poll also wakes on a hang-up even though only POLLIN is asked for; the read that follows
    // then returns 0 or fails, which sets hung_up_.
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, RemainingMs(deadline)) <= 0) return false;
    char chunk[256];
    // A limit of 0 means "as much as the chunk holds", 256 bytes.
    const std::size_t want = limit > 0 && limit < sizeof chunk ? limit : sizeof chunk;
    const ssize_t n = ::read(fd_, chunk, want);
    if (n > 0) {
      buffer_.append(chunk, static_cast<std::size_t>(n));
      return true;
    }
    // EAGAIN after a wake-up counts as progress rather than a hang-up, so the caller polls again.
    if (n < 0 && errno == EAGAIN) return true;
    hung_up_ = true;
    return false;
  }

  // -1 when the open failed; every other member assumes an open descriptor.
  int fd_ = -1;
  // Bytes read but not yet handed out by ReadLine or ReadBytes.
  std::string buffer_;
  bool hung_up_ = false;
};

std::string TempPath(const std::string& name) {
  // The pid is in the name so two runs of this test binary at the same time do not share files.
  return testing::TempDir() + "ln40sim_" + std::to_string(::getpid()) + "_" + name;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Drops the trailing CR that ReadLine keeps, to compare with the records the program writes.
std::string WithoutCr(const std::string& line) { return line.substr(0, line.size() - 1); }

// Zero-pads to six digits to match the sequence field of a message; for example, 7 becomes
// "000007".
std::string SixDigits(int n) {
  std::string text = std::to_string(n);
  return std::string(6 - text.size(), '0') + text;
}

TEST(Ln40Sim, SendsEveryMessageOnceWhenEachIsAcknowledged) {
  const std::string sent = TempPath("sent_once.txt");
  ::unlink(sent.c_str());
  // A long acknowledgement timeout keeps retries out while the test answers; the "retried 0,"
  // check below depends on that.
  Simulator sim({"--fast", "--count", "30", "--seed", "5", "--ack-timeout", "3000", "--exit-when-done", "--sent", sent});
  Port port(sim.Device());
  ASSERT_TRUE(port.IsOpen()) << "device '" << sim.Device() << "'";

  // Group 1 captures the six-digit sequence number. The first letter must be one of A, B, C, D or
  // F, and each message ends in a CR.
  const std::regex layout("[ABCDF]01([0-9]{6})[0-9]{3}:[0-5][0-9]\\.[0-9]{3}\r");
  std::vector<std::string> received;
  std::set<char> kinds;
  for (int i = 1; i <= 30; ++i) {
    const auto line = port.ReadLine();
    ASSERT_TRUE(line) << "message " << i;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(*line, m, layout)) << *line;
    // Sequence numbers must run 1, 2, … 30 in the order received, with no gaps or repeats.
    EXPECT_EQ(std::stoi(m[1]), i) << *line;
    kinds.insert((*line)[0]);
    received.push_back(WithoutCr(*line));
    // An acknowledgement is "+" followed by CR.
    port.Write("+\r");
  }
  // All five letters allowed by the pattern must appear among the 30 messages from this seed.
  EXPECT_EQ(kinds.size(), 5u) << "every kind of message";
  // With --exit-when-done the program ends after the last acknowledgement, which closes its side
  // of the terminal.
  EXPECT_TRUE(port.HangsUp()) << "the simulator ends once all is acknowledged";
  EXPECT_EQ(sim.Wait(), 0);
  const std::string summary = sim.Stderr();
  EXPECT_NE(summary.find("sent 30,"), std::string::npos) << summary;
  EXPECT_NE(summary.find("acknowledged 30,"), std::string::npos) << summary;
  EXPECT_NE(summary.find("retried 0,"), std::string::npos) << summary;
  // The device line was already consumed by the constructor, so any further stdout output fails
  // here.
  EXPECT_EQ(sim.Stdout(), "") << "nothing but the device on stdout";

  std::vector<std::string> expected;
  for (const std::string& text : received) expected.push_back("send " + text);
  // The record holds one "send " line per message, without the CR, in sending order.
  EXPECT_EQ(ReadLines(sent), expected);
  ::unlink(sent.c_str());
}

// --ack-times: each acknowledged message with the time its CR was written and the time the
// "+" CR was read, on the monotonic clock this process reads too. The first message is
// retried: its times are those of the sending that was acknowledged.
TEST(Ln40Sim, RecordsWhenEachMessageWasSentAndAcknowledged) {
  const std::string times = TempPath("ack_times.txt");
  ::unlink(times.c_str());
  Simulator sim({"--fast", "--count", "3", "--ack-timeout", "300", "--settle", "10", "--exit-when-done", "--ack-times",
                 times});
  Port port(sim.Device());
  ASSERT_TRUE(port.IsOpen());
  // The same steady clock the program's records are compared against, in microseconds.
  const auto micros = [] {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
  };
  // No answer is given to this first sending, so with the short timeout it is sent again and the
  // loop below receives the retry.
  ASSERT_TRUE(port.ReadLine()) << "the first sending, left without an answer";
  struct Answered {
    std::string message;
    long long read_us, acknowledged_us;
  };
  std::vector<Answered> answered;
  for (int i = 0; i < 3; ++i) {
    const auto line = port.ReadLine();
    ASSERT_TRUE(line) << "message " << i + 1;
    // read_us is taken after the CR has arrived, so a correct send time is never later.
    // acknowledged_us is taken before the "+" is written, so a correct read time is never earlier.
    const long long read_us = micros();
    std::this_thread::sleep_for(20ms);
    const long long acknowledged_us = micros();
    port.Write("+\r");
    answered.push_back({WithoutCr(*line), read_us, acknowledged_us});
  }
  EXPECT_EQ(sim.Wait(), 0);
  const std::vector<std::string> lines = ReadLines(times);
  // One record per acknowledged message; the unanswered first sending adds no line.
  ASSERT_EQ(lines.size(), answered.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    std::istringstream fields(lines[i]);
    std::string message;
    long long sent = 0, acknowledged = 0;
    fields >> message >> sent >> acknowledged;
    EXPECT_EQ(message, answered[i].message) << lines[i];
    EXPECT_LE(sent, answered[i].read_us) << "the CR went out before this process read it: " << lines[i];
    EXPECT_GE(acknowledged, answered[i].acknowledged_us) << "the + CR was read after it was written: " << lines[i];
    EXPECT_LT(acknowledged - answered[i].acknowledged_us, 1000000) << lines[i];
    // Lower bound of one second before this process read the line.
    EXPECT_GT(sent, answered[i].read_us - 1000000) << "the retried message's last sending: " << lines[i];
  }
  ::unlink(times.c_str());
}

TEST(Ln40Sim, SendsAgainWhatIsNotAcknowledged) {
  const std::string sent = TempPath("sent_again.txt");
  ::unlink(sent.c_str());
  // A 200 ms timeout makes the unanswered first message come again while the test waits.
  Simulator sim({"--fast", "--count", "3", "--ack-timeout", "200", "--exit-when-done", "--sent", sent});
  Port port(sim.Device());
  ASSERT_TRUE(port.IsOpen());
  const auto first = port.ReadLine();
  ASSERT_TRUE(first);
  const auto again = port.ReadLine();  // no acknowledgement: the same message again
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  port.Write("+\r");
  std::vector<std::string> rest;
  while (rest.size() < 2) {
    const auto line = port.ReadLine();
    ASSERT_TRUE(line);
    // Copies of the first message that arrived before the "+" was read are skipped.
    if (*line == *first) continue;  // a further copy, had the test been slow
    rest.push_back(*line);
    port.Write("+\r");
  }
  EXPECT_NE(rest[0], rest[1]);
  EXPECT_EQ(sim.Wait(), 0);

  const std::vector<std::string> record = ReadLines(sent);
  // Retries in between may add lines, so only the first two lines and the last two are fixed:
  // send, retry, …, send, send.
  ASSERT_GE(record.size(), 4u);
  EXPECT_EQ(record[0], "send " + WithoutCr(*first));
  EXPECT_EQ(record[1], "retry " + WithoutCr(*first));
  EXPECT_EQ(record[record.size() - 2], "send " + WithoutCr(rest[0]));
  EXPECT_EQ(record.back(), "send " + WithoutCr(rest[1]));
  ::unlink(sent.c_str());
}

// At line speed a message takes about 170 ms; a probe arriving meanwhile is answered after
// the message's CR, never inside it.
TEST(Ln40Sim, AnswersTheProbeWithoutBreakingAMessage) {
  // Without --fast and with rate 0, messages go at line speed. --wait-for-program holds every
  // message until a probe is heard.
  Simulator sim({"--count", "2", "--rate", "0", "--wait-for-program", "--exit-when-done"});
  Port port(sim.Device());
  ASSERT_TRUE(port.IsOpen());
  port.Write("?\r");
  // Comparing the optional with a string fails on nullopt as well as on other text.
  EXPECT_EQ(port.ReadLine(), "-\r") << "nothing is sent before the program is heard";

  // Three bytes show the first message has started before the second probe is written.
  const auto start = port.ReadBytes(3);  // the message has begun
  ASSERT_TRUE(start);
  port.Write("?\r");
  const auto rest = port.ReadLine();
  ASSERT_TRUE(rest);
  const std::string message = *start + *rest;
  // The reassembled message must be contiguous with sequence 000001, which shows the probe answer
  // was not placed inside it.
  EXPECT_TRUE(std::regex_match(message, std::regex("[ABCDF]01000001[0-9]{3}:[0-9]{2}\\.[0-9]{3}\r"))) << message;
  EXPECT_EQ(port.ReadLine(), "-\r");
  port.Write("+\r");
  const auto second = port.ReadLine();
  ASSERT_TRUE(second);
  // The sequence field starts at offset 3, after the letter and "01".
  EXPECT_EQ(second->substr(3, 6), SixDigits(2));
  port.Write("+\r");
  EXPECT_EQ(sim.Wait(), 0);
  // Both probes count, including the one answered before anything was sent.
  EXPECT_NE(sim.Stderr().find("probes answered 2,"), std::string::npos);
}

TEST(Ln40Sim, AnswersTheResendRequest) {
  // --linger keeps the program running after the last acknowledgement, so a late re-send request
  // can still be answered.
  Simulator sim({"--fast", "--count", "10", "--ack-timeout", "5000", "--exit-when-done", "--linger", "1500"});
  Port port(sim.Device());
  ASSERT_TRUE(port.IsOpen());
  std::vector<std::string> messages;
  for (int i = 1; i <= 7; ++i) {
    const auto line = port.ReadLine();
    ASSERT_TRUE(line);
    messages.push_back(*line);
    if (i < 7) port.Write("+\r");
  }
  // The seventh waits for its acknowledgement; the "+" of the request is not one.
  port.Write("+\r!-0004\r");
  // "!-0004" asks for everything from message 4 through the latest sent, message 7: four messages,
  // then "+" CR.
  for (int i = 4; i <= 7; ++i) EXPECT_EQ(port.ReadLine(), messages[i - 1]) << "message " << i;
  EXPECT_EQ(port.ReadLine(), "+\r");
  EXPECT_EQ(port.ReadLine(), messages[6]) << "the waiting message comes again after the re-send";
  port.Write("+\r");
  for (int i = 8; i <= 10; ++i) {
    const auto line = port.ReadLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->substr(3, 6), SixDigits(i)) << *line;
    messages.push_back(*line);
    port.Write("+\r");
  }
  // All acknowledged; while it lingers, ask for more than it has.
  port.Write("+\r!-0020\r");
  // Asking back 20 messages when only 10 exist re-sends all 10.
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(port.ReadLine(), messages[i - 1]) << "message " << i;
  EXPECT_EQ(port.ReadLine(), "+\r");
  EXPECT_EQ(sim.Wait(), 0);
  const std::string summary = sim.Stderr();
  // Re-sent 14 is 4 from the first request plus 10 from the second.
  EXPECT_NE(summary.find("re-send requests 2, re-sent 14, acknowledged 10,"), std::string::npos) << summary;
}

TEST(Ln40Sim, LinksTheDeviceAndEndsCleanlyOnASignal) {
  const std::string link = TempPath("link");
  ::unlink(link.c_str());
  // A stale link must be replaced rather than make the program fail.
  ASSERT_EQ(::symlink("/nonexistent/older", link.c_str()), 0);  // left by an earlier run
  // A count of 0 sends nothing, so the program runs until it gets a signal.
  Simulator sim({"--fast", "--count", "0", "--link", link});
  char target[256] = {};
  // readlink does not add a terminator; the zeroed buffer and the size minus 1 provide one.
  ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), sim.Device());
  {
    // The inner scope closes the port before the signal is sent.
    Port port(link);
    ASSERT_TRUE(port.IsOpen());
    port.Write("?\r");
    EXPECT_EQ(port.ReadLine(), "-\r");
  }
  sim.Signal(SIGTERM);
  // SIGTERM ends the program with exit code 0, not 143.
  EXPECT_EQ(sim.Wait(), 0);
  struct stat st {};
  // lstat fails once the link itself is gone.
  EXPECT_NE(::lstat(link.c_str(), &st), 0) << "the link is removed";
  EXPECT_NE(sim.Stderr().find("probes answered 1,"), std::string::npos);
}

TEST(Ln40Sim, WillNotReplaceAFileWithTheLink) {
  const std::string path = TempPath("not_a_link");
  // A regular file stands where the link would go; the program must exit with 1, name the path and
  // leave the file as it was.
  std::ofstream(path) << "keep me";
  Simulator sim({"--fast", "--link", path});
  EXPECT_EQ(sim.Wait(), 1);
  EXPECT_NE(sim.Stderr().find(path), std::string::npos);
  std::ifstream in(path);
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "keep me");
  ::unlink(path.c_str());
}

TEST(Ln40Sim, HangsUpAfterTheGivenAcknowledgements) {
  // Without --stay the program exits at the hang-up; with it, the program keeps running until
  // SIGINT.
  for (const bool stay : {false, true}) {
    std::vector<std::string> args = {"--fast", "--count", "10", "--hangup-after", "3"};
    if (stay) args.push_back("--stay");
    Simulator sim(args);
    Port port(sim.Device());
    ASSERT_TRUE(port.IsOpen());
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(port.ReadLine()) << i;
      port.Write("+\r");
    }
    EXPECT_TRUE(port.HangsUp()) << "stay " << stay;
    if (stay) {
      EXPECT_TRUE(sim.Running());
      sim.Signal(SIGINT);
    }
    EXPECT_EQ(sim.Wait(), 0);
    EXPECT_NE(sim.Stderr().find("acknowledged 3,"), std::string::npos);
  }
}

TEST(Ln40Sim, SendsTheScriptLineByLine) {
  const std::string script = TempPath("script.txt");
  // The script holds a CRLF line, an empty line, a whitespace-only line, a plain line and a short
  // line. Blank lines are skipped, the CR from CRLF is not doubled, and "A01" goes out unchecked.
  std::ofstream(script, std::ios::binary) << "A01001234012:34.567\r\n\n   \nE01001234012:34.567\nA01\n";
  Simulator sim({"--fast", "--script", script, "--exit-when-done"});
  Port port(sim.Device());
  ASSERT_TRUE(port.IsOpen());
  for (const char* expected : {"A01001234012:34.567\r", "E01001234012:34.567\r", "A01\r"}) {
    EXPECT_EQ(port.ReadLine(), expected);
    port.Write("+\r");
  }
  EXPECT_EQ(sim.Wait(), 0);
  ::unlink(script.c_str());
}

TEST(Ln40Sim, RefusesBadCommandLines) {
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"--count", "many"},
      {"--rate"},
      {"--script", "/nonexistent/script.txt"},
      {"--sent", "/nonexistent/folder/sent.txt"},
  };
  // Each case must exit with 1 before a device is announced and print an error that begins
  // "ln40sim: ".
  for (const auto& args : cases) {
    Simulator sim(args);
    EXPECT_EQ(sim.Wait(), 1) << args[0];
    EXPECT_EQ(sim.Device(), "") << args[0] << ": no device is announced";
    // rfind from position 0 tests for a prefix only.
    EXPECT_EQ(sim.Stderr().rfind("ln40sim: ", 0), 0u) << args[0];
  }
}

TEST(Ln40Sim, HelpListsEveryOption) {
  Simulator sim({"--help"});
  EXPECT_EQ(sim.Wait(), 0);
  // The constructor took the first help line as the device, so it is joined back before searching.
  const std::string help = sim.Device() + "\n" + sim.Stdout();
  for (const char* option :
       {"--script", "--count", "--rate", "--seed", "--clock-start", "--link", "--fast", "--ack-timeout", "--settle",
        "--wait-for-program", "--noise-rate", "--exit-when-done", "--linger", "--hangup-after", "--stay", "--sent"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

}  // namespace
