// Language-aid benchmarks, measured in node (V8); the web view runs
// JavaScriptCore, so the figures are indicative. Each timed figure is given
// as wall-clock time and, on a line marked "(cpu)", as the CPU time of the
// main thread (the thread the page's scripts block), which a busy shared
// machine inflates far less; where the system does not give a thread's time,
// the whole process's.
import fs from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { DATA_DIR, ROOT, loadLanguage, loadPage } from './page.mjs';

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

// Linux: the first field of /proc/thread-self/schedstat is the thread's time
// on a CPU in nanoseconds.
const THREAD_TIME = '/proc/thread-self/schedstat';
const hasThreadTime = fs.existsSync(THREAD_TIME);

function cpuMs() {
  if (hasThreadTime) return Number(fs.readFileSync(THREAD_TIME, 'utf8').split(' ')[0]) / 1e6;
  const usage = process.cpuUsage();
  return (usage.user + usage.system) / 1000;
}

// Runs fn `runs` times; returns the wall-clock and CPU times of each run.
function timeRuns(runs, fn) {
  const wall = [];
  const cpu = [];
  for (let i = 0; i < runs; i++) {
    const cpuStart = cpuMs();
    const start = performance.now();
    fn();
    wall.push(performance.now() - start);
    cpu.push(cpuMs() - cpuStart);
  }
  return { wall, cpu };
}

function timedLines(name, times, statistic, target) {
  line(name, statistic(times.wall), 'ms', target);
  line(`${name} (cpu)`, statistic(times.cpu), 'ms', target);
}

function line(name, value, unit, target) {
  console.log(`${name}: ${value.toFixed(1)} ${unit} (target: < ${target} ${unit})`);
}

function readJson(name) {
  const file = path.join(DATA_DIR, name);
  return fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : null;
}

function memoryInUse() {
  global.gc();
  const usage = process.memoryUsage();
  return usage.heapUsed + usage.external;
}

// A student essay of `words` words with `errors` misspellings spread evenly:
// two neighbouring letters swapped in a word of five or more letters.
function essay(words, errors) {
  const source = fs.readFileSync(path.join(ROOT, 'bench/language/essay-nb.txt'), 'utf8').trim().split(/\s+/);
  const out = [];
  while (out.length < words) out.push(source[out.length % source.length]);
  const step = Math.floor(words / errors);
  for (let e = 0; e < errors; e++) {
    let i = e * step;
    while (!/^[a-zæøå]{5,}$/.test(out[i])) i++;
    const w = out[i];
    out[i] = w.slice(0, 2) + w[3] + w[2] + w.slice(4);
  }
  return out.join(' ');
}

async function main() {
  const raw = readJson('nb.json');
  if (!raw) {
    console.error('bench/language: no Bokmål data in ui/mirvel/data');
    process.exit(1);
  }
  const freq = readJson('freq-nb.json');
  const bigrams = readJson('bigrams-nb.json');
  const builder = loadPage().__mirvelVocabCore;

  const buildTimes = timeRuns(7, () => builder.buildIndexes({ raw, freq, bigrams, lang: 'nb' }));
  timedLines('nb index build', buildTimes, median, 150);

  const lexiconFile = path.join(DATA_DIR, 'lexicon-nb.txt');
  if (fs.existsSync(lexiconFile)) {
    // Load = indexing the file's bytes (what fetch's arrayBuffer() gives).
    const before = memoryInUse();
    let lexicon = null;
    const loadTimes = timeRuns(1, () => { lexicon = builder.buildLexicon(fs.readFileSync(lexiconFile)); });
    const bytes = memoryInUse() - before;
    timedLines('nb lexicon load', loadTimes, median, 300);
    line('nb lexicon memory', bytes / (1024 * 1024), 'MB', 50);
    if (!lexicon.has('hus')) throw new Error('lexicon lookup failed');
  } else {
    console.error('bench/language: no lexicon-nb.txt; lexicon figures skipped');
  }

  // The whole load as the page does it: the four files read and indexed,
  // the prediction indexes built, each time into a fresh page; the median of
  // five loads (one load alone swings with the collector), and the memory
  // the first loaded page holds.
  for (const lang of ['nb', 'nn']) {
    const times = { wall: [], cpu: [] };
    let bytes = 0;
    for (let run = 0; run < 5; run++) {
      const before = memoryInUse();
      const cpuStart = cpuMs();
      const start = performance.now();
      let loaded = await loadLanguage(lang);
      times.wall.push(performance.now() - start);
      times.cpu.push(cpuMs() - cpuStart);
      if (run === 0) bytes = memoryInUse() - before;
      if (!loaded.bundle.validWords.size) throw new Error(`${lang}: nothing loaded`);
      loaded = null;
    }
    timedLines(`${lang} data load`, times, median, 400);
    line(`${lang} language data memory`, bytes / (1024 * 1024), 'MB', 60);
  }

  const { bundle, core, engine } = await loadLanguage('nb');
  for (const [words, errors, target] of [[1000, 20, 50], [3000, 60, 150]]) {
    const text = essay(words, errors);
    core.check(text, bundle, { lang: 'nb' });
    const times = timeRuns(9, () => core.check(text, bundle, { lang: 'nb' }));
    timedLines(`nb spell check ${words} words`, times, median, target);
  }

  // Worst case of one prediction step: queries whose prefix bucket yields
  // fewer than eight suggestions, so the phonetic pass scans the word list.
  const queries = ['Jeg liker å jemm', 'Vi har en hyggli', 'Han skal kjøp', 'Det var vanskli', 'Hun sa at skjol',
    'De bodde i et gammel hys', 'Vi går til skolan', 'Jeg vil gjerne spiss', 'Han hadde mange vænner',
    'Det er viktikt', 'Vi så en fotball kampe', 'Hun kjørte til byyen', 'Jeg tror at vi fårstår'];
  for (const q of queries) engine.predict(q);
  const stepTimes = { wall: [], cpu: [] };
  for (let round = 0; round < 20; round++) {
    for (const q of queries) {
      const one = timeRuns(1, () => engine.predict(q));
      stepTimes.wall.push(one.wall[0]);
      stepTimes.cpu.push(one.cpu[0]);
    }
  }
  timedLines('nb prediction step p95 (phonetic pass)', stepTimes, (v) => percentile(v, 95), 10);

  // A step before the second letter, at the end of a long paragraph: the
  // candidates come from the bigrams and the words of the text.
  const paragraph = fs.readFileSync(path.join(ROOT, 'bench/language/essay-nb.txt'), 'utf8').split(/\n\s*\n/)
    .sort((a, b) => b.length - a.length)[0].replace(/\s+/g, ' ').trim();
  const shortQueries = [' ', ' s', ' jeg ', ' på ', ' det v', ' og h'].map((tail) => paragraph + tail);
  const shortTimes = { wall: [], cpu: [] };
  for (let round = 0; round < 40; round++) {
    for (const q of shortQueries) {
      const one = timeRuns(1, () => engine.predict(q));
      shortTimes.wall.push(one.wall[0]);
      shortTimes.cpu.push(one.cpu[0]);
    }
  }
  timedLines('nb prediction step p95 (next word, long paragraph)', shortTimes, (v) => percentile(v, 95), 10);
}

main().catch((err) => {
  console.error('bench/language failed:', err);
  process.exit(1);
});
