/*
 * Holds the two texts every live page embeds, the style sheet and the page script. Both are raw
 * string literals with static storage, so the returned pointers stay valid for the program's life.
 * The script works from what the HTML leaves on the page: the body's data-page, data-class and
 * data-version attributes, and the content, title, sub, latest and classes elements. It also reads
 * rows keyed by data-key, then keeps all of these current from /events and the JSON API. Class
 * names in the style sheet, such as new, place, time, num, club, none, cname and small, are those
 * the script sets on the elements it builds.
 */
#include "live/live_assets.h"

namespace ln40 {

// Black on white with bold type for sunlight; three narrow columns (place, name with the club
// below it, time) and wrapping anywhere so nothing scrolls sideways on a 360 px phone.
const char* LiveStyleSheet() {
  // The row flash lasts 8 s, the same as flashFor in the script, which resumes a redrawn row's
  // flash part way through by giving it a negative delay. Under table-layout:fixed the place, time
  // and number columns have fixed widths, so the name column takes the rest and wraps inside it.
  // Start and still-out tables show the start time left-aligned in normal weight, as it is not a
  // result. #sub:empty hides an empty sub-heading, and main>h2 removes the black band from the
  // page's own heading.
  return R"css(
*{box-sizing:border-box}
html{-webkit-text-size-adjust:100%;text-size-adjust:100%}
body{margin:0;font:20px/1.35 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;background:#fff;color:#000;overflow-wrap:anywhere}
nav{display:flex;flex-wrap:wrap;background:#000}
nav a{color:#fff;padding:.5em .45em;font-weight:bold;text-decoration:none}
header{padding:.3em .5em 0}
h1{font-size:1.45em;margin:.2em 0}
#sub{margin:0 0 .3em;font-weight:bold}
#sub:empty{display:none}
main{padding:0 .5em 2em}
h2{font-size:1.25em;margin:1em 0 .2em;background:#000;color:#fff;padding:.2em .4em}
h2 a{color:#fff;text-decoration:none;display:block}
main>h2{background:none;color:#000;padding:0}
h3{font-size:1em;margin:.6em 0 .2em}
table{width:100%;border-collapse:collapse;table-layout:fixed}
td{padding:.35em .25em;border-bottom:2px solid #999;vertical-align:top}
td.place{width:2.8em;text-align:right;font-weight:bold;padding-right:.5em}
td.time{width:5.4em;text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap;font-weight:bold}
table.out td.time,table.start td.time{text-align:left;font-weight:normal}
td.num{width:3.6em;text-align:right}
td.name{font-weight:bold}
.club{display:block;font-weight:normal;font-size:.8em}
.none{font-style:italic}
tr.new{animation:arrived 8s ease-out}
@keyframes arrived{0%,60%{background:#ffe000}100%{background:transparent}}
ul.links,ul.classes{list-style:none;padding:0;margin:.5em 0}
ul.links a{display:block;padding:.45em 0;font-size:1.2em;font-weight:bold;color:#0000c0}
ul.classes li{padding:.35em 0;border-bottom:2px solid #999}
a.cname{font-weight:bold;font-size:1.1em;color:#0000c0}
a.small{font-size:.8em;color:#0000c0;margin-left:.6em}
figure{margin:1.5em 0;text-align:center}
svg.qr{width:min(80vw,320px);height:auto}
)css";
}

// Keeps a page up to date without reloading it. Each event of /events names what changed
// (see LiveEventData); the page redraws those parts from the event's data, and fetches the
// whole API answer when the connection (re)opens, as events may have been missed, or when
// the classes changed. Texts are only ever set as textContent, never parsed as HTML. The
// body's data-version says which snapshot the page shows; rows that were not on the page
// before are marked "new" and flash for a few seconds.
const char* LivePageScript() {
  // Without EventSource or fetch, the page reloads itself after 15 s. fetchAll never runs twice at
  // once: a call during a load sets again, and one more load follows when it ends. An event that
  // arrives during a load also sets again, since the answer in flight may be older than that
  // event. A changed class whose section is not on the page, or a new class list on a page showing
  // all classes, leads to a full fetch; otherwise data-version is taken straight from the event.
  return R"js(
(function () {
  "use strict";
  var body = document.body, page = body.getAttribute("data-page");
  var only = body.hasAttribute("data-class") ? body.getAttribute("data-class") : null;
  var content = document.getElementById("content");
  if (!window.EventSource || !window.fetch || !content) {
    setTimeout(function () { location.reload(); }, 15000);
    return;
  }
  function each(list, f) { for (var i = 0; i < list.length; i++) f(list[i]); }
  function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function cell(tr, cls, text) { tr.appendChild(el("td", cls, text)); }
  function nameCell(tr, name, club, cls) {
    var td = el("td", "name", name), span = el("span", "club");
    if (cls !== undefined) {
      span.appendChild(el("b", null, cls));
      if (club) span.appendChild(document.createTextNode(" \u00b7 "));
    }
    span.appendChild(document.createTextNode(club));
    if (club || cls !== undefined) td.appendChild(span);
    tr.appendChild(td);
  }
  // When each result row was first shown (0: before this page was loaded), so that a row
  // drawn again keeps flashing where it was and for no longer than the first time.
  var shown = {}, flashFor = 8000, loadedAt = Date.now();
  each(document.querySelectorAll("tr[data-key]"), function (tr) {
    shown[tr.getAttribute("data-key")] = tr.className === "new" ? loadedAt : 0;
  });
  document.addEventListener("animationend", function (e) { e.target.classList.remove("new"); });
  function resultRow(r, cls) {
    var now = Date.now(), first = shown[r.key];
    if (first === undefined) shown[r.key] = first = now;
    var tr = el("tr");
    if (first && now - first < flashFor) {
      tr.className = "new";
      tr.style.animationDelay = (first - now) + "ms";
    }
    tr.setAttribute("data-key", r.key);
    cell(tr, "place", r.place);
    nameCell(tr, r.name, r.club, cls);
    cell(tr, "time", r.time);
    return tr;
  }
  function startRow(s) {
    var tr = el("tr");
    cell(tr, "time", s.startTime);
    nameCell(tr, s.name, s.club);
    cell(tr, "num", s.startNumber);
    return tr;
  }
  function table(cls, rows) {
    var t = el("table", cls), tbody = el("tbody");
    each(rows, function (row) { tbody.appendChild(row); });
    t.appendChild(tbody);
    return t;
  }
  function className(c) { return c.name === "" ? "(no class)" : c.name; }
  function section(kind, c) {
    var s = el("section", "cls"), h = el("h2"), a = el("a", null, className(c));
    s.setAttribute("data-class", c.name);
    a.href = "/" + kind + "/" + c.path;
    h.appendChild(a);
    s.appendChild(h);
    return s;
  }
  function resultsSection(c) {
    var s = section("results", c);
    if (c.results.length) s.appendChild(table("res", c.results.map(function (r) { return resultRow(r); })));
    else s.appendChild(el("p", "none", "No results yet"));
    if (c.out.length) {
      s.appendChild(el("h3", null, "Still out: " + c.out.length));
      s.appendChild(table("out", c.out.map(startRow)));
    }
    return s;
  }
  function startSection(c) {
    var s = section("start", c);
    if (c.runners.length) s.appendChild(table("start", c.runners.map(startRow)));
    else s.appendChild(el("p", "none", "No start times"));
    return s;
  }
  function renderAll(classes, make, none) {
    var parts = classes.filter(function (c) { return only === null || c.name === only; }).map(make);
    content.textContent = "";
    if (!parts.length) content.appendChild(el("p", "none", none));
    each(parts, function (p) { content.appendChild(p); });
  }
  // Replaces the sections of the changed classes; false when one is not on the page yet.
  function replaceSections(classes, make) {
    var complete = true;
    each(classes, function (c) {
      if (only !== null && c.name !== only) return;
      var old = null;
      each(content.querySelectorAll("section[data-class]"), function (s) {
        if (s.getAttribute("data-class") === c.name) old = s;
      });
      if (old) old.parentNode.replaceChild(make(c), old);
      else complete = false;
    });
    return complete;
  }
  function renderLatest(list) {
    var tbody = document.getElementById("latest");
    var rows = list.map(function (f) { return resultRow(f, f["class"]); });
    tbody.textContent = "";
    each(rows, function (row) { tbody.appendChild(row); });
  }
  function renderIndex(classes) {
    var ul = document.getElementById("classes");
    ul.textContent = "";
    each(classes, function (c) {
      var li = el("li"), results = el("a", "cname", className(c)), start = el("a", "small", "start list");
      results.href = "/results/" + c.path;
      start.href = "/start/" + c.path;
      li.appendChild(results);
      li.appendChild(document.createTextNode(" "));
      li.appendChild(start);
      ul.appendChild(li);
    });
  }
  function showHead(race, sub) {
    var title = document.getElementById("title"), prefix = title.getAttribute("data-prefix");
    if (prefix !== null) title.textContent = prefix ? (race ? prefix + " " + race : prefix) : (race || "Live results");
    document.getElementById("sub").textContent = sub;
    document.title = title.textContent;
  }

  var api = page === "start" ? "/api/start.json" : "/api/results.json";
  var loading = false, again = false;
  function fetchAll() {
    if (loading) { again = true; return; }
    loading = true;
    fetch(api, { cache: "no-store" }).then(function (r) { return r.json(); }).then(function (d) {
      showHead(d.race, d.sub);
      if (page === "results") renderAll(d.classes, resultsSection, "No results yet");
      else if (page === "start") renderAll(d.classes, startSection, "No start times");
      else if (page === "latest") renderLatest(d.latest);
      else if (page === "index") renderIndex(d.classes);
      body.setAttribute("data-version", d.version);
    }).catch(function () {}).then(function () {
      loading = false;
      if (again) { again = false; fetchAll(); }
    });
  }
  function onEvent(e) {
    var d;
    try { d = JSON.parse(e.data); } catch (x) { return; }
    if (loading) again = true;
    if (d.race !== undefined) showHead(d.race, d.sub);
    var whole = false;
    if (page === "results" || page === "start") {
      var changed = page === "results" ? d.results : d.start;
      if (d.classes && only === null) whole = true;
      else if (changed) whole = !replaceSections(changed, page === "results" ? resultsSection : startSection);
    } else if (page === "latest") {
      if (d.latest) renderLatest(d.latest);
    } else if (page === "index") {
      whole = !!d.classes;
    }
    if (whole) fetchAll();
    else body.setAttribute("data-version", d.version);
  }
  var source = new EventSource("/events");
  source.onopen = fetchAll;
  source.onmessage = onEvent;
  // The browser reconnects by itself after a lost stream; one it gave up on (an error
  // answer) leaves the page to reload itself as a page without script does.
  source.onerror = function () {
    if (source.readyState === EventSource.CLOSED) setTimeout(function () { location.reload(); }, 15000);
  };
})();
)js";
}

}  // namespace ln40
