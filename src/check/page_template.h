/*
 * Three raw strings make up two pages: a style sheet and two HTML skeletons that take it in at
 * `@STYLE@`. The record page starts as empty elements; its script parses the JSON put in at
 * `@DATA@`, fills them by id, computes time, text length and characters produced for each entry,
 * and draws those as an SVG graph. The slider, a click on the graph, a flagged moment and playback
 * all lead to `show(i)`, which rebuilds the text at entry i, marks the change and moves the
 * cursor. The index page runs no script and takes finished markup at `@BODY@`.
 */
#pragma once
// The record page and the index page: one HTML file each, style and script
// inline, no outside files and no network, so a page works opened from a USB
// stick. `@TITLE@`, `@DATA@` and `@BODY@` are filled in by output_html.cpp.

namespace tavlio::check {

// The record page's script leans on several of these rules. It gives `.seal` the class `ok` or
// `bad`. `.text` keeps line breaks and runs of spaces and scrolls inside its own box, which is
// what `reveal` moves. `content-visibility: auto` lets the browser skip the layout of replay lines
// off screen; until a line has been laid out it counts as 1.5em high, one row at line-height 1.5.
// A long wrapped line therefore grows when it comes into view, so `reveal` measures again and
// scrolls up to three times. The raw string ends at the first `)CSS"`, which the rules must not
// contain.
inline constexpr const char* kPageStyle = R"CSS(
body { font-family: system-ui, "DejaVu Sans", sans-serif; margin: 1.5rem auto; max-width: 70rem; padding: 0 1rem; color: #1d2330; }
h1 { font-size: 1.5rem; margin-bottom: .2rem; }
h2 { font-size: 1.15rem; margin-top: 2rem; border-bottom: 1px solid #d5d9e0; padding-bottom: .2rem; }
.muted { color: #5b6475; }
.seal { padding: .6rem .8rem; border-radius: 6px; margin: 1rem 0; }
.seal.ok { background: #e5f4ea; border: 1px solid #7cc393; }
.seal.bad { background: #fbe7e6; border: 1px solid #e08c86; }
.problems li { color: #8a1c12; }
.remarks li { color: #7a4b00; }
table { border-collapse: collapse; }
td, th { padding: .25rem .6rem; text-align: left; border-bottom: 1px solid #e6e8ec; vertical-align: top; }
th { background: #f3f4f7; }
td.num { text-align: right; font-variant-numeric: tabular-nums; }
.bad { color: #a4170c; font-weight: 600; }
.text { white-space: pre-wrap; font-family: Georgia, "DejaVu Serif", serif; font-size: 1rem; line-height: 1.5;
  background: #fafafa; border: 1px solid #e1e4ea; padding: .8rem 1rem; max-height: 28rem; overflow: auto; }
#graph svg { width: 100%; height: auto; background: #fff; border: 1px solid #e1e4ea; }
.legend span { margin-right: 1.2rem; white-space: nowrap; }
.swatch { display: inline-block; width: .9rem; height: .6rem; margin-right: .3rem; vertical-align: middle; }
.controls { display: flex; flex-wrap: wrap; gap: .6rem; align-items: center; margin: .6rem 0; }
.controls input[type=range] { flex: 1 1 100%; }
mark { background: #ffe27a; }
#replay-text .line { content-visibility: auto; contain-intrinsic-size: auto 1.5em; }
mark.deleted { background: #f3a19a; padding: 0 1px; }
#moments button { font: inherit; background: none; border: none; color: #1a55b5; cursor: pointer; text-align: left; padding: 0; }
#moments button:hover { text-decoration: underline; }
footer { margin-top: 3rem; font-size: .9rem; color: #5b6475; border-top: 1px solid #d5d9e0; padding-top: .6rem; }
@media print { .controls, #replay { display: none; } }
)CSS";

// An input entry carries `v`, the whole text, or `dv`: position, characters deleted, text
// inserted, counted in UTF-16 units as `slice` does. With [3, 2, "abc"] on "Hello", `apply` gives
// "Hel" + "abc" + "" = "Helabc": the length goes from 5 to 6 and the produced count rises by 3.
// Each checkpoint must hold the text after the entry it is keyed by, since `textAt` resumes at the
// next entry. `@DATA@` stands inside a script element, so a literal closing script tag in the JSON
// would cut it short. Names and texts are shown through `textContent`, so markup in them is not
// interpreted.
inline constexpr const char* kRecordPage = R"HTML(<!DOCTYPE html>
<html lang="nb">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'">
<title>@TITLE@</title>
<style>@STYLE@</style>
</head>
<body>
<p><a href="index.html">← Alle innleveringer</a></p>
<h1 id="name"></h1>
<div class="muted" id="meta"></div>
<div id="seal" class="seal"></div>
<ul id="problems" class="problems"></ul>
<ul id="remarks" class="remarks"></ul>
<h2>Oversikt</h2>
<table id="summary"></table>
<h2>Skriveprosessen</h2>
<div class="legend">
  <span><i class="swatch" style="background:#1f5fbf"></i>tegn i teksten</span>
  <span><i class="swatch" style="background:#9aa3b2"></i>tegn skrevet i alt</span>
  <span><i class="swatch" style="background:#eceff4"></i>pause over 2 minutter</span>
  <span><i class="swatch" style="background:#2e8b57"></i>gjenoppretting</span>
  <span><i class="swatch" style="background:#c0392b"></i>avvist gjenopprettingsfil</span>
  <span><i class="swatch" style="background:#e08e0b"></i>fil lagt til</span>
  <span><i class="swatch" style="background:#8e44ad"></i>låsen holdt ikke</span>
  <span><i class="swatch" style="background:#d35400"></i>syntetisk tastatur</span>
</div>
<div id="graph"></div>
<h2 id="replay">Avspilling</h2>
<div class="controls">
  <button id="play" type="button">▶ Spill av</button>
  <label>Fart <select id="speed"><option value="1">1×</option><option value="10" selected>10×</option><option value="60">60×</option></select></label>
  <label><input type="checkbox" id="skip-pauses" checked> hopp over pauser</label>
  <span id="position" class="muted"></span>
  <input type="range" id="slider" min="0" max="0" value="0" aria-label="Tidspunkt i økta">
</div>
<div class="text" id="replay-text"></div>
<h2>Verdt å se på</h2>
<ul id="moments"></ul>
<h2>Levert tekst</h2>
<pre class="text" id="delivered"></pre>
<footer id="footer"></footer>
<script type="application/json" id="data">@DATA@</script>
<script>
"use strict";
(function () {
  const data = JSON.parse(document.getElementById('data').textContent);
  const log = data.log;
  const PAUSE = 2 * 60 * 1000;
  const $ = (id) => document.getElementById(id);
  const two = (n) => String(n).padStart(2, '0');
  const clock = (t) => { const d = new Date(t); return two(d.getHours()) + ':' + two(d.getMinutes()) + ':' + two(d.getSeconds()); };
  const span = (ms) => { const s = Math.max(0, Math.round(ms / 1000)); return Math.floor(s / 3600) + ':' + two(Math.floor(s / 60) % 60) + ':' + two(s % 60); };
  const isInput = (e) => e && (Array.isArray(e.dv) || (typeof e.v === 'string' && typeof e.h === 'string' && e.type !== 'init'));

  // ---- header, summary, delivered text ----
  document.title = data.name + ' – Tavlio-kontroll';
  $('name').textContent = data.name || '(uten navn)';
  $('meta').textContent = 'Levert ' + data.time + ' · ' + data.file;
  $('seal').classList.add(data.sealOk ? 'ok' : 'bad');
  $('seal').textContent = (data.sealOk ? 'Segl: OK. ' : 'Segl: ENDRET. ') + data.sealText;
  for (const p of data.problems) { const li = document.createElement('li'); li.textContent = p; $('problems').append(li); }
  for (const p of data.remarks || []) { const li = document.createElement('li'); li.textContent = p; $('remarks').append(li); }
  for (const [label, value, bad] of data.summary) {
    const tr = document.createElement('tr');
    const th = document.createElement('th'); th.textContent = label;
    const td = document.createElement('td'); td.textContent = value; if (bad) td.className = 'bad';
    tr.append(th, td); $('summary').append(tr);
  }
  $('delivered').textContent = data.text;
  $('footer').textContent = data.footer;

  // ---- the log's figures: time, length of the text, characters produced ----
  const n = log.length;
  const times = new Float64Array(n), lengths = new Float64Array(n), produced = new Float64Array(n);
  let len = 0, made = 0, lastT = n ? (log[0] && log[0].t) || 0 : 0;
  for (let i = 0; i < n; i++) {
    const e = log[i];
    if (e && Array.isArray(e.dv)) { len += e.dv[2].length - e.dv[1]; made += e.dv[2].length; }
    else if (isInput(e)) { made += Math.max(0, e.v.length - len); len = e.v.length; }
    if (e && typeof e.t === 'number') lastT = e.t;
    times[i] = lastT; lengths[i] = len; produced[i] = made;
  }
  const t0 = n ? times[0] : 0, t1 = n ? times[n - 1] : 1, total = Math.max(1, t1 - t0);

  // ---- the graph ----
  const W = 960, H = 280, L = 56, R = 12, T = 12, B = 34;
  const maxY = Math.max(10, made);
  const x = (t) => L + (t - t0) / total * (W - L - R);
  const y = (v) => T + (1 - v / maxY) * (H - T - B);
  const NS = 'http://www.w3.org/2000/svg';
  const svg = document.createElementNS(NS, 'svg');
  svg.setAttribute('viewBox', `0 0 ${W} ${H}`);
  const el = (name, attrs, title) => {
    const node = document.createElementNS(NS, name);
    for (const k in attrs) node.setAttribute(k, attrs[k]);
    if (title) { const tt = document.createElementNS(NS, 'title'); tt.textContent = title; node.append(tt); }
    svg.append(node); return node;
  };
  for (let i = 1; i < n; i++) if (times[i] - times[i - 1] > PAUSE)
    el('rect', { x: x(times[i - 1]), y: T, width: Math.max(1, x(times[i]) - x(times[i - 1])), height: H - T - B, fill: '#eceff4', class: 'pause' },
       'Pause ' + span(times[i] - times[i - 1]) + ' (kl. ' + clock(times[i - 1]) + '–' + clock(times[i]) + ')');
  for (let k = 0; k <= 4; k++) {
    const v = Math.round(maxY * k / 4);
    el('line', { x1: L, x2: W - R, y1: y(v), y2: y(v), stroke: '#e6e8ec' });
    el('text', { x: L - 6, y: y(v) + 4, 'text-anchor': 'end', 'font-size': 11, fill: '#5b6475' }).textContent = v;
  }
  for (let k = 0; k <= 6; k++) {
    const t = t0 + total * k / 6;
    el('text', { x: x(t), y: H - 12, 'text-anchor': k === 0 ? 'start' : k === 6 ? 'end' : 'middle', 'font-size': 11, fill: '#5b6475' }).textContent = clock(t);
  }
  const points = (arr) => { let s = ''; for (let i = 0; i < n; i++) s += x(times[i]).toFixed(1) + ',' + y(arr[i]).toFixed(1) + ' '; return s; };
  el('polyline', { points: points(produced), fill: 'none', stroke: '#9aa3b2', 'stroke-width': 1.5, id: 'produced-line' });
  el('polyline', { points: points(lengths), fill: 'none', stroke: '#1f5fbf', 'stroke-width': 2, id: 'length-line' });
  const markColours = { SESSION_RESTORED: ['#2e8b57', 'Gjenopprettet'], RECOVERY_TAMPER_DETECTED: ['#c0392b', 'Avvist gjenopprettingsfil'], EXTRA_RESOURCE_ADDED: ['#e08e0b', 'Fil lagt til'], LOCK_INCIDENT: ['#8e44ad', 'Låsen holdt ikke'], SYNTHETIC_INPUT: ['#d35400', 'Syntetisk tastatur'] };
  for (let i = 0; i < n; i++) {
    const e = log[i], m = e && markColours[e.event];
    if (!m) continue;
    const line = el('line', { x1: x(times[i]), x2: x(times[i]), y1: T, y2: H - B, stroke: m[0], 'stroke-width': 2.5, class: 'marker', 'data-entry': i },
       m[1] + ' kl. ' + clock(times[i]) + (e.name ? ': ' + e.name : '') + (typeof e.kind === 'string' ? ' (' + e.kind + ')' : ''));
    line.style.cursor = 'pointer'; line.addEventListener('click', () => show(i));
  }
  const cursor = el('line', { x1: L, x2: L, y1: T, y2: H - B, stroke: '#111', 'stroke-dasharray': '3 3', id: 'cursor' });
  svg.addEventListener('click', (ev) => {
    const box = svg.getBoundingClientRect();
    const t = t0 + ((ev.clientX - box.left) / box.width * W - L) / (W - L - R) * total;
    show(entryAt(t));
  });
  $('graph').append(svg);

  // ---- replay ----
  // The text at entry i: from the nearest stored full text before it, the
  // changes after it applied in order; the last result is kept, so playing on
  // costs one change per step.
  const checkpoints = Object.keys(data.checkpoints).map(Number).sort((a, b) => a - b);
  let cacheIndex = -1, cacheText = '';
  const apply = (text, c) => text.slice(0, c[0]) + c[2] + text.slice(c[0] + c[1]);
  function textAt(i) {
    let from = -1, text = '';
    for (const c of checkpoints) { if (c <= i) { from = c; text = data.checkpoints[c]; } else break; }
    if (cacheIndex <= i && cacheIndex >= from) { from = cacheIndex; text = cacheText; }
    for (let k = from + 1; k <= i; k++) {
      const e = log[k];
      if (e && Array.isArray(e.dv)) text = apply(text, e.dv);
      else if (isInput(e)) text = e.v;
    }
    cacheIndex = i; cacheText = text;
    return text;
  }
  function lastChange(i) {
    for (let k = i; k >= 0; k--) if (isInput(log[k])) return { k, c: Array.isArray(log[k].dv) ? log[k].dv : null };
    return null;
  }
  // The text as one block per line, so the browser lays out only the lines on
  // screen (content-visibility); the change at `s` (`n` characters inserted, or
  // a deletion when n is 0) is marked. Answers the first mark.
  function render(text, s, n) {
    const parts = text.split('\n');
    const lines = [];
    let a = 0, first = null;
    const marked = (str, deleted) => {
      const m = document.createElement('mark');
      m.textContent = deleted ? '⌫' : str;
      if (deleted) m.className = 'deleted';
      first = first || m;
      return m;
    };
    parts.forEach((part, k) => {
      const last = k === parts.length - 1;
      const line = last ? part : part + '\n';
      const b = a + line.length;
      const div = document.createElement('div');
      div.className = 'line';
      if (s !== null && n > 0 && s < b && s + n > a) {
        const from = Math.max(s, a) - a, to = Math.min(s + n, b) - a;
        div.append(line.slice(0, from), marked(line.slice(from, to), false), line.slice(to));
      } else if (s !== null && n === 0 && !first && (s < b || last)) {
        div.append(line.slice(0, s - a), marked('', true), line.slice(s - a));
      } else {
        div.textContent = line;
      }
      lines.push(div);
      a = b;
    });
    replay.replaceChildren(...lines);
    return first;
  }
  // Scrolls the text box (never the page around the slider) until the mark
  // shows; lines come into layout as they come into view, so it settles over a
  // few frames.
  function reveal(mark, tries) {
    if (!mark.isConnected || tries === 0) return;
    const top = mark.getBoundingClientRect().top - replay.getBoundingClientRect().top;
    if (top >= 0 && top <= replay.clientHeight - 40) return;
    replay.scrollTop = Math.max(0, replay.scrollTop + top - replay.clientHeight / 3);
    requestAnimationFrame(() => reveal(mark, tries - 1));
  }
  function entryAt(t) {
    let lo = 0, hi = n - 1;
    while (lo < hi) { const mid = (lo + hi + 1) >> 1; if (times[mid] <= t) lo = mid; else hi = mid - 1; }
    return lo;
  }
  const slider = $('slider'), replay = $('replay-text');
  slider.max = String(Math.max(0, n - 1));
  let current = 0;
  function show(i, keepPlaying) {
    i = Math.max(0, Math.min(n - 1, i | 0));
    current = i; slider.value = String(i);
    if (!keepPlaying) clock_ = times[i];
    const text = n ? textAt(i) : '';
    const change = n ? lastChange(i) : null;
    const c = change && change.c && change.k === i ? change.c : null;
    const mark = render(text, c && (c[1] > 0 || c[2]) ? c[0] : null, c ? c[2].length : 0);
    // In the next frame, so moving the slider never waits for a layout of its own.
    if (mark) requestAnimationFrame(() => reveal(mark, 3));
    replay.dataset.entry = String(i);
    const e = log[i] || {};
    $('position').textContent = 'Hendelse ' + (i + 1) + ' av ' + n + ' · kl. ' + clock(times[i]) + ' · ' + span(times[i] - t0) + ' inn i økta' + (e.type ? ' · ' + e.type : e.event ? ' · ' + e.event : '');
    cursor.setAttribute('x1', x(times[i])); cursor.setAttribute('x2', x(times[i]));
  }
  slider.addEventListener('input', () => show(Number(slider.value)));

  let playing = false, clock_ = t0, lastFrame = 0;
  function frame(now) {
    if (!playing) return;
    const dt = lastFrame ? now - lastFrame : 0; lastFrame = now;
    clock_ += dt * Number($('speed').value);
    if ($('skip-pauses').checked && current + 1 < n && times[current + 1] - clock_ > 2000) clock_ = times[current + 1];
    let i = current;
    while (i + 1 < n && times[i + 1] <= clock_) i++;
    if (i !== current) show(i, true);
    if (current >= n - 1) { setPlaying(false); return; }
    requestAnimationFrame(frame);
  }
  function setPlaying(on) {
    playing = on; lastFrame = 0;
    $('play').textContent = on ? '❚❚ Pause' : '▶ Spill av';
    if (on) { if (current >= n - 1) show(0); requestAnimationFrame(frame); }
  }
  $('play').addEventListener('click', () => setPlaying(!playing));

  // ---- flagged moments ----
  if (!data.moments.length) { const li = document.createElement('li'); li.className = 'muted'; li.textContent = 'Ingenting.'; $('moments').append(li); }
  for (const m of data.moments) {
    const li = document.createElement('li');
    const b = document.createElement('button');
    b.type = 'button'; b.dataset.entry = String(m.entry); b.dataset.kind = m.kind;
    b.textContent = 'kl. ' + clock(m.t) + ': ' + m.text;
    b.addEventListener('click', () => { setPlaying(false); show(m.entry); $('replay').scrollIntoView(); });
    li.append(b); $('moments').append(li);
  }
  show(n - 1);
  document.body.dataset.ready = 'true';
  // When the graph is on screen, for the page's benchmark.
  requestAnimationFrame(() => { document.body.dataset.drawnMs = String(Math.round(performance.now())); });
})();
</script>
</body>
</html>
)HTML";

// The policy here allows inline styles and nothing else: a script, image or outside file placed in
// `@BODY@` would not load, so the body must be complete, static markup. `@BODY@` is parsed as
// HTML, unlike the record page's data, which goes through `textContent`; names and other text from
// a record must therefore be escaped before they are filled in, and the same holds for `@TITLE@`.
// Record pages link back with the relative address `index.html`, so this page has to be saved
// under that name in their folder.
inline constexpr const char* kIndexPage = R"HTML(<!DOCTYPE html>
<html lang="nb">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<title>@TITLE@</title>
<style>@STYLE@</style>
</head>
<body>
@BODY@
</body>
</html>
)HTML";

}  // namespace tavlio::check
