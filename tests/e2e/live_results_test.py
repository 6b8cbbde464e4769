#!/usr/bin/env python3
"""Live results of a timing station, end to end, while the reader sends.

`ln40cli serve --http 127.0.0.1:PORT --sheet start.csv --reconnect` starts before the
simulated reader exists; a browser (headless Chromium, driven over its DevTools pipe), an
event-stream client, a client polling /api/results.json, a client that opens the stream and
never reads it, and a burst of 300 streams and page requests all connect; then `ln40sim`
comes up and sends one finish a second. Checked:

- every line is acknowledged the first time (no retry: no acknowledgement waited a second),
  also while the burst of clients is served;
- the event stream brings an event for every line, naming its start number;
- /api/results.json is seen changing with every time;
- in Chromium the new runner's place appears in the /results page's table within 2 s of the
  line, without a reload, and names such as <script>alert(1)</script> show as those
  characters (no element is made of them);
- unknown paths and paths that reach for files give 404, other methods 405, and the page
  source holds the names escaped.

Without Chromium the browser part is skipped with a message; the rest still runs.

    live_results_test.py CLI SIM
"""
import csv
import http.client
import json
import os
import selectors
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

FINISHERS = [3, 8, 21, 1, 14, 22, 5, 30]  # start numbers in the order they finish; 30 is unknown
LINE_SPACING_S = 1.0
BROWSER_LIMIT_S = 2.0
CHROMIUM_NAMES = ["chromium", "chromium-browser"]

failures = []


def check(name, condition, detail=""):
    print(("ok: " if condition else "FAILED: ") + name + ("" if condition or not detail else "\n    " + detail))
    if not condition:
        failures.append(name)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def write_start_list(path):
    """22 runners in three classes with start times; two carry names that are markup."""
    rows = [["Fornavn", "Etternavn", "Klasse", "Klubb", "Kjønn", "Løype", "Startnr", "Brikkenr", "Starttid", "Kid",
             "Inkomst", "Sluttid"]]
    names = {}
    for number in range(1, 23):
        first, last = "Løper%d" % number, "Åsen"
        if number == 21:
            first, last = "<script>alert(1)</script>", "Dahl"
        if number == 22:
            first, last = '"><img src=x onerror=alert(1)>', "Berg"
        klass = ["H21", "D21", "H 50"][number % 3]
        rows.append([first, last, klass, "IL Nord & Sør", "", "", str(number), "", "10:%02d:00" % number, "", "", ""])
        names[number] = first + " " + last
    with open(path, "w", encoding="utf-8", newline="") as out:
        csv.writer(out, lineterminator="\r\n").writerows(rows)
    return names


def write_script(path):
    with open(path, "w") as out:
        for i, number in enumerate(FINISHERS):
            out.write("A01%06d%03d:%02d.000\n" % (number, 40 + i, i))


def get(port, path, method="GET"):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    connection.request(method, path)
    response = connection.getresponse()
    body = response.read()
    connection.close()
    return response.status, body


class Watcher(threading.Thread):
    """Runs `step` every `interval` until stopped."""

    def __init__(self, step, interval):
        super().__init__(daemon=True)
        self.step, self.interval, self.stopping = step, interval, threading.Event()

    def run(self):
        while not self.stopping.is_set():
            try:
                self.step()
            except Exception:
                pass
            self.stopping.wait(self.interval)

    def stop(self):
        self.stopping.set()
        self.join()


class SentLines:
    """When ln40sim put each message on the line: its --sent file, read every 10 ms."""

    def __init__(self, path):
        self.path, self.offset, self.times = path, 0, {}

    def step(self):
        if not os.path.exists(self.path):
            return
        with open(self.path) as sent:
            sent.seek(self.offset)
            text = sent.read()
        complete = text[:text.rfind("\n") + 1]
        self.offset += len(complete)
        now = time.monotonic()
        for line in complete.splitlines():
            kind, _, message = line.partition(" ")
            if kind == "send":
                self.times.setdefault(int(message[3:9]), now)


class EventStream(threading.Thread):
    """An /events client over HTTP/1.0 (no chunk framing): the time and data of each event."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.socket = socket.create_connection(("127.0.0.1", port))
        self.socket.sendall(b"GET /events HTTP/1.0\r\n\r\n")
        self.events, self.buffer, self.headers = [], b"", None

    def run(self):
        while True:
            try:
                data = self.socket.recv(65536)
            except OSError:
                return
            if not data:
                return
            now = time.monotonic()
            self.buffer += data
            if self.headers is None and b"\r\n\r\n" in self.buffer:
                self.headers, _, self.buffer = self.buffer.partition(b"\r\n\r\n")
            while self.headers is not None and b"\n\n" in self.buffer:
                block, _, self.buffer = self.buffer.partition(b"\n\n")
                data_lines = [l[6:] for l in block.decode("utf-8").split("\n") if l.startswith("data: ")]
                if data_lines:
                    self.events.append((now, json.loads("\n".join(data_lines))))


class ResultsPoller:
    """/api/results.json every 50 ms: each distinct set of finishers seen, and versions."""

    def __init__(self, port):
        self.port, self.finisher_sets, self.versions = port, [], []

    def step(self):
        status, body = get(self.port, "/api/results.json")
        if status != 200:
            return
        answer = json.loads(body)
        finishers = sorted(int(r["startNumber"]) for c in answer["classes"] for r in c["results"])
        if not self.finisher_sets or self.finisher_sets[-1] != finishers:
            self.finisher_sets.append(finishers)
        if not self.versions or self.versions[-1] != answer["version"]:
            self.versions.append(answer["version"])


class Burst(threading.Thread):
    """300 streams held open and read by one thread, plus page requests in a loop."""

    def __init__(self, port, streams=300):
        super().__init__(daemon=True)
        self.port, self.selector, self.stopping = port, selectors.DefaultSelector(), threading.Event()
        self.sockets, self.received, self.pages, self.page_failures = [], 0, 0, 0
        for _ in range(streams):
            s = socket.create_connection(("127.0.0.1", port))
            s.sendall(b"GET /events HTTP/1.1\r\nHost: burst\r\n\r\n")
            s.setblocking(False)
            self.selector.register(s, selectors.EVENT_READ)
            self.sockets.append(s)

    def run(self):
        pages = threading.Thread(target=self.request_pages, daemon=True)
        pages.start()
        while not self.stopping.is_set():
            for key, _ in self.selector.select(0.1):
                try:
                    self.received += len(key.fileobj.recv(65536))
                except OSError:
                    pass
        pages.join()

    def request_pages(self):
        while not self.stopping.is_set():
            for path in ("/results", "/latest", "/api/results.json", "/start/H21", "/"):
                try:
                    status, _ = get(self.port, path)
                    self.pages += 1
                    self.page_failures += status != 200
                except OSError:
                    self.page_failures += 1
                time.sleep(0.005)

    def stop(self):
        self.stopping.set()
        self.join()
        for s in self.sockets:
            s.close()


def find_chromium():
    for name in CHROMIUM_NAMES:
        path = shutil.which(name)
        if path:
            return path
    return None


class Browser:
    """Headless Chromium over --remote-debugging-pipe: one page, and JavaScript run in it."""

    def __init__(self, chromium, profile):
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()
        self.process = subprocess.Popen(
            ["bash", "-c", 'exec "$0" "$@" 3<&%d 4>&%d' % (to_browser_read, from_browser_write), chromium,
             "--headless", "--no-sandbox", "--disable-gpu", "--remote-debugging-pipe", "--no-first-run",
             "--user-data-dir=" + profile, "about:blank"],
            pass_fds=(to_browser_read, from_browser_write), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.next_id, self.buffer, self.session = 0, b"", None
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]

    def call(self, method, params=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            while b"\0" not in self.buffer:
                data = os.read(self.from_browser, 1 << 20)
                if not data:
                    raise RuntimeError("Chromium closed its pipe")
                self.buffer += data
            text, _, self.buffer = self.buffer.partition(b"\0")
            answer = json.loads(text)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(str(answer["error"]))
                return answer["result"]

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        return result["result"].get("value")

    def close(self):
        self.process.kill()
        self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)


# The rows of the page's result tables as [class, place, name] (names without the club),
# whether the page was loaded once only (a mark set after the load survives), and its version.
PAGE_STATE = r"""JSON.stringify({
  mark: window.__loadedOnce === 1,
  version: document.body.getAttribute("data-version"),
  rows: Array.from(document.querySelectorAll("section[data-class] tr[data-key]")).map(function (tr) {
    var name = tr.querySelector("td.name");
    return [tr.closest("section").getAttribute("data-class"), tr.querySelector("td.place").textContent,
            name.firstChild ? name.firstChild.textContent : ""];
  }),
  images: document.querySelectorAll("img").length,
  scripts: Array.from(document.scripts).filter(function (s) { return s.textContent.indexOf("alert(1)") >= 0; }).length
})"""


def main():
    cli, sim = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="ln40_live_")
    port = free_port()
    names = write_start_list(os.path.join(work, "start.csv"))
    write_script(os.path.join(work, "script.txt"))
    reader = os.path.join(work, "reader")
    processes = []
    browser = None
    try:
        serve_err = open(os.path.join(work, "serve.err"), "w")
        serve = subprocess.Popen([cli, "serve", "--port", reader, "--reconnect", "--sheet", os.path.join(work, "start.csv"),
                                  "--data-dir", os.path.join(work, "data"), "--nulltime", "10:00:00", "--locale", "nb-NO",
                                  "--race", "Vårløpet", "--http", "127.0.0.1:%d" % port, "--autosave-every", "0"],
                                 stdin=subprocess.DEVNULL, stderr=serve_err)
        processes.append(serve)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                if get(port, "/")[0] == 200:
                    break
            except OSError:
                time.sleep(0.05)
        check("serve answers on its live results port", get(port, "/")[0] == 200)
        announced = False
        deadline = time.monotonic() + 5
        while not announced and time.monotonic() < deadline:
            with open(os.path.join(work, "serve.err")) as err:
                announced = "ln40cli: live results at http://127.0.0.1:%d/\n" % port in err.read()
            time.sleep(0.05)
        check("serve says where the live results are", announced)

        # --- what is served, and what is not -------------------------------------------------
        for path in ("/nothing", "/results.htm", "/../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "/api/", "/events/x",
                     "/data/Chronex.log", "/journal.sqlite"):
            check("404 for " + path, get(port, path)[0] == 404)
        check("405 for POST", get(port, "/results", "POST")[0] == 405)
        status, page = get(port, "/results")
        page = page.decode("utf-8")
        check("/results is served", status == 200)
        check("a name that is markup stands escaped in the page source",
              "&lt;script&gt;alert(1)&lt;/script&gt;" in page and "<script>alert(1)" not in page
              and "<img src=x" not in page)

        # --- the clients, before the reader comes ----------------------------------------------
        chromium = find_chromium()
        if chromium:
            browser = Browser(chromium, os.path.join(work, "profile"))
            browser.call("Page.enable")
            browser.call("Page.navigate", {"url": "http://127.0.0.1:%d/results" % port})
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline:
                # The page's script sets the version once its stream is open and it has read the API.
                if browser.evaluate('document.readyState === "complete" && document.body.hasAttribute("data-version")'):
                    break
                time.sleep(0.05)
            browser.evaluate("window.__loadedOnce = 1")
        else:
            print("SKIPPED: the browser checks: chromium is not installed")
        stream = EventStream(port)
        stream.start()
        never_read = socket.socket()
        never_read.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        never_read.connect(("127.0.0.1", port))
        never_read.sendall(b"GET /events HTTP/1.1\r\nHost: slow\r\n\r\n")
        poller = ResultsPoller(port)
        polling = Watcher(poller.step, 0.05)
        polling.start()
        burst = Burst(port)
        burst.start()
        sent = SentLines(os.path.join(work, "sent.txt"))
        sent_watch = Watcher(sent.step, 0.01)
        sent_watch.start()

        browser_seen = {}
        browser_states = []

        def watch_browser():
            state = json.loads(browser.evaluate(PAGE_STATE))
            now = time.monotonic()
            browser_states.append(state)
            for klass, place, name in state["rows"]:
                browser_seen.setdefault(name, (now, place, klass))

        browser_watch = Watcher(watch_browser, 0.05) if browser else None
        if browser_watch:
            browser_watch.start()

        # --- the race -----------------------------------------------------------------------
        sim_err = open(os.path.join(work, "sim.err"), "w")
        simulator = subprocess.Popen([sim, "--fast", "--script", os.path.join(work, "script.txt"), "--rate",
                                      str(1 / LINE_SPACING_S), "--wait-for-program", "--link", reader, "--sent",
                                      os.path.join(work, "sent.txt"), "--exit-when-done", "--linger", "1500"],
                                     stdout=subprocess.DEVNULL, stderr=sim_err)
        processes.append(simulator)
        simulator.wait(timeout=60)
        time.sleep(1.0)  # the last line's event and page update
        for watcher in (polling, sent_watch) + ((browser_watch,) if browser_watch else ()):
            watcher.stop()
        burst.stop()

        with open(os.path.join(work, "sim.err")) as err:
            summary = err.read().strip().splitlines()[-1]
        print(summary)
        count = len(FINISHERS)
        check("every line acknowledged the first time while the clients were served",
              "sent %d, retried 0," % count in summary and "acknowledged %d," % count in summary, summary)
        check("the burst's pages were served", burst.pages > 0 and burst.page_failures == 0,
              "%d pages, %d failed" % (burst.pages, burst.page_failures))
        check("the burst's streams got the events", burst.received > 0)

        # The event stream: an event naming each line's start number, soon after the line.
        latencies = []
        for number in FINISHERS:
            arrived = [t for t, data in stream.events
                       if any(int(read["startNumber"]) == number for read in data.get("reads", []))]
            check("an event for the line of start number %d" % number, bool(arrived))
            if arrived and number in sent.times:
                latencies.append(arrived[0] - sent.times[number])
        if latencies:
            print("event after the line: max %.0f ms, mean %.0f ms" % (1000 * max(latencies),
                                                                      1000 * sum(latencies) / len(latencies)))
            check("every event within 2 s of its line", max(latencies) < 2.0)

        # /api/results.json: one more finisher with each time. The station gathers the
        # changes of 150 ms into one snapshot, so a state is missed only where the next line
        # came sooner than that (the simulator's first two lines may).
        expected_sets = [sorted(FINISHERS[:n]) for n in range(count + 1)]
        must_see = [expected_sets[n] for n in range(1, count + 1)
                    if n == count or sent.times.get(FINISHERS[n], 1e9) - sent.times.get(FINISHERS[n - 1], 0) > 0.3]
        check("/api/results.json changes with each time",
              all(s in expected_sets for s in poller.finisher_sets) and all(s in poller.finisher_sets for s in must_see)
              and poller.finisher_sets[-1] == expected_sets[-1] and len(must_see) >= count - 2,
              "seen: %r" % poller.finisher_sets)
        check("its version rises", poller.versions == sorted(set(poller.versions)))

        if browser:
            final = browser_states[-1] if browser_states else {}
            check("the page was never reloaded", all(state["mark"] for state in browser_states))
            check("the page's data-version followed the events",
                  final.get("version") not in (None, browser_states[0]["version"]))
            delays = []
            for number in FINISHERS:
                name = names.get(number, "Unknown Runner")
                seen = browser_seen.get(name)
                check("the place of start number %d shows in the browser" % number, seen is not None)
                if seen and number in sent.times:
                    delays.append(seen[0] - sent.times[number])
            if delays:
                print("place in the browser after the line: max %.0f ms" % (1000 * max(delays)))
                check("each place within %.0f s of its line, without a reload" % BROWSER_LIMIT_S,
                      max(delays) < BROWSER_LIMIT_S, "delays %r" % delays)
            rows = {name: (place, klass) for klass, place, name in final.get("rows", [])}
            check("names that are markup show as their characters",
                  rows.get("<script>alert(1)</script> Dahl", ("",))[0] != ""
                  and rows.get('"><img src=x onerror=alert(1)> Berg', ("",))[0] != "", "rows %r" % rows)
            check("no element was made of a name", final.get("images") == 0 and final.get("scripts") == 0)
            # Within each class the places run 1, 2, 3, ... down the table (no equal times here).
            places = {}
            for klass, place, _ in final.get("rows", []):
                places.setdefault(klass, []).append(place)
            check("the places of each class stand in order in the browser",
                  all(p == [str(i + 1) for i in range(len(p))] for p in places.values()), "%r" % places)

        serve.send_signal(signal.SIGTERM)
        check("serve stops cleanly with clients connected", serve.wait(timeout=20) == 0)
        never_read.close()
    finally:
        if browser:
            browser.close()
        for process in processes:
            if process.poll() is None:
                process.kill()
                process.wait()
    if failures:
        print("work folder kept: " + work)
        with open(os.path.join(work, "serve.err")) as err:
            print(err.read()[-3000:])
    else:
        shutil.rmtree(work, ignore_errors=True)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
