#!/usr/bin/env node
// Runs end-to-end test files side by side, each file on its own private display
// (scripts/with-display) with its own temporary folder, TAVLIO_E2E_JOBS (default 3)
// at a time. A file's output is printed whole when it ends, so files never
// interleave; the closing lines sum up every file as node's test runner does
// ("# pass N", "# fail N"), and the exit status is non-zero when any file failed.
//
//   scripts/run-e2e.mjs [file or folder ...]     (default: tests/e2e)
//
// The longest files start first: each file's last duration is kept in
// build-test/e2e-durations.json; on a machine that has not timed them yet,
// tests/e2e/durations.json gives their usual times; a file in neither goes by its size.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const WITH_DISPLAY = path.join(ROOT, 'scripts/with-display');
const DURATIONS = path.join(ROOT, 'build-test/e2e-durations.json');
const USUAL_DURATIONS = path.join(ROOT, 'tests/e2e/durations.json');
const TEST_FILE = /\.test\.[cm]?js$/;
const COUNTS = ['tests', 'suites', 'pass', 'fail', 'cancelled', 'skipped', 'todo'];

function testFilesIn(target) {
  const stat = fs.statSync(target);
  if (!stat.isDirectory()) return [target];
  return fs.readdirSync(target, { withFileTypes: true })
    .filter((entry) => entry.name !== 'node_modules' && entry.name !== 'fixtures')
    .flatMap((entry) => {
      const full = path.join(target, entry.name);
      if (entry.isDirectory()) return testFilesIn(full);
      return TEST_FILE.test(entry.name) ? [full] : [];
    });
}

function readJson(file) {
  try {
    return JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch {
    return {};
  }
}

const readDurations = () => ({ ...readJson(USUAL_DURATIONS), ...readJson(DURATIONS) });

// Longest first: the last run's time in ms, else the file's size as a guess
// (a byte of test is worth about a millisecond of running).
function longestFirst(files, durations) {
  const weight = (file) => durations[path.relative(ROOT, file)] ?? fs.statSync(file).size;
  return [...files].sort((a, b) => weight(b) - weight(a));
}

// The summary counts of one file's TAP output ("# pass 3"), zero where absent.
export function countsOf(output) {
  const counts = Object.fromEntries(COUNTS.map((name) => [name, 0]));
  for (const name of COUNTS) {
    const match = new RegExp(`^# ${name} (\\d+)$`, 'm').exec(output);
    if (match) counts[name] = Number(match[1]);
  }
  return counts;
}

function runFile(file) {
  const started = Date.now();
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tavlio-e2e-run-'));
  // Servers a test starts may run as another user (Apache's workers as www-data) and
  // must reach the folders the test makes below this one.
  fs.chmodSync(tmp, 0o755);
  return new Promise((resolve) => {
    const child = spawn(WITH_DISPLAY, [process.execPath, '--test', '--test-reporter=tap', '--test-concurrency=1', file], {
      cwd: ROOT,
      env: { ...process.env, TMPDIR: tmp },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let output = '';
    child.stdout.on('data', (d) => { output += d; });
    child.stderr.on('data', (d) => { output += d; });
    child.on('close', (code, signal) => {
      fs.rmSync(tmp, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
      resolve({ file, output, code: code ?? 1, signal, ms: Date.now() - started });
    });
  });
}

async function main(args) {
  const targets = args.length > 0 ? args : ['tests/e2e'];
  const durations = readDurations();
  const queue = longestFirst(targets.flatMap((t) => testFilesIn(path.resolve(ROOT, t))), durations);
  const jobs = Math.max(1, Number(process.env.TAVLIO_E2E_JOBS) || 3);
  const started = Date.now();
  const results = [];
  const worker = async () => {
    while (queue.length > 0) {
      const result = await runFile(queue.shift());
      const name = path.relative(ROOT, result.file);
      process.stdout.write(`# ---- ${name} (${(result.ms / 1000).toFixed(1)} s, exit ${result.signal ?? result.code})\n`);
      process.stdout.write(result.output.endsWith('\n') ? result.output : result.output + '\n');
      durations[name] = result.ms;
      results.push(result);
    }
  };
  await Promise.all(Array.from({ length: jobs }, worker));

  // A file that failed beside another runs once more alone: waits tuned for one program
  // at a time can run out when two share the cores. What fails alone too is a failure;
  // what passes alone is named, so it is seen and can be mended.
  const retried = [];
  if (jobs > 1) {
    for (const [i, result] of results.entries()) {
      if (result.code === 0 && countsOf(result.output).fail === 0) continue;
      const again = await runFile(result.file);
      const name = path.relative(ROOT, again.file);
      process.stdout.write(`# ---- ${name} alone (${(again.ms / 1000).toFixed(1)} s, exit ${again.signal ?? again.code})\n`);
      process.stdout.write(again.output.endsWith('\n') ? again.output : again.output + '\n');
      if (again.code === 0 && countsOf(again.output).fail === 0) {
        results[i] = again;
        retried.push(name);
      }
    }
  }

  fs.mkdirSync(path.dirname(DURATIONS), { recursive: true });
  fs.writeFileSync(DURATIONS + '.tmp', JSON.stringify(durations, null, 1) + '\n');
  fs.renameSync(DURATIONS + '.tmp', DURATIONS);

  const total = Object.fromEntries(COUNTS.map((name) => [name, 0]));
  const failed = [];
  for (const result of results) {
    const counts = countsOf(result.output);
    for (const name of COUNTS) total[name] += counts[name];
    // A file that ended badly without a failing test (a crash at load) still fails the run.
    if (result.code !== 0 || counts.fail > 0) failed.push(path.relative(ROOT, result.file));
  }
  if (failed.length > 0 && total.fail === 0) total.fail = failed.length;
  console.log(`# ==== ${results.length} files on ${jobs} displays`);
  for (const file of retried) console.log(`# failed side by side, passed alone: ${file}`);
  for (const file of failed) console.log(`# failed: ${file}`);
  for (const name of COUNTS) console.log(`# ${name} ${total[name]}`);
  console.log(`# duration_ms ${Date.now() - started}`);
  return failed.length > 0 ? 1 : 0;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  process.exitCode = await main(process.argv.slice(2));
}
