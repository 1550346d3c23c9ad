// The accessibility bus (AT-SPI) for end-to-end tests: a private session bus, on
// which the program finds the accessibility bus as on a desktop, and the probe that
// reads the program from outside as a screen reader does (tests/a11y/atspi-probe.py).
import { execFileSync, spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

const PROBE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../a11y/atspi-probe.py');
const PYTHON = '/usr/bin/python3'; // the system's, which has the Atspi bindings

// A session bus of its own (dbus-daemon). The accessibility bus launcher and registry
// are started on it by D-Bus activation and end with it. The launcher keeps the
// screen-reader flag in the desktop settings: here in memory, so that nothing of one
// run reaches the next or the machine's own settings.
export function startSessionBus() {
  const [address, pid] = execFileSync('dbus-daemon', ['--session', '--fork', '--print-address=1', '--print-pid=1'],
    { encoding: 'utf8', env: { ...process.env, GSETTINGS_BACKEND: 'memory' } }).trim().split('\n');
  return {
    env: { DBUS_SESSION_BUS_ADDRESS: address },
    stop() {
      try { process.kill(Number(pid), 'SIGTERM'); } catch { /* gone */ }
    },
  };
}

// The program's accessibility tree, once it holds an object for each of `names`:
// [{ role, name, states, depth }].
export function readTree(bus, pid, names = [], timeoutSeconds = 30) {
  const out = execFileSync(PYTHON, [PROBE, 'tree', String(pid), ...names, '--timeout', String(timeoutSeconds)], {
    encoding: 'utf8', env: { ...process.env, ...bus.env }, timeout: (timeoutSeconds + 30) * 1000,
  });
  return JSON.parse(out);
}

// Records the program's events of `kinds` (AT-SPI event names) until stop(), which returns them.
export async function watchEvents(bus, pid, kinds = []) {
  const child = spawn(PYTHON, [PROBE, 'events', String(pid), ...kinds], {
    env: { ...process.env, ...bus.env }, stdio: ['pipe', 'pipe', 'inherit'],
  });
  const events = [];
  const lines = readline.createInterface({ input: child.stdout });
  await new Promise((resolve, reject) => {
    child.once('exit', (code) => reject(new Error(`the event probe ended (${code})`)));
    lines.on('line', (line) => {
      const event = JSON.parse(line);
      if (event.event === 'listening') resolve();
      else events.push(event);
    });
  });
  return {
    async stop() {
      const ended = new Promise((resolve) => child.once('exit', resolve));
      child.stdin.end();
      await ended;
      return events;
    },
  };
}

// Sets the desktop's screen-reader flag, as Orca (or the exam session starting it) does.
export function setScreenReaderFlag(bus, on) {
  execFileSync('dbus-send', ['--session', '--print-reply', '--dest=org.a11y.Bus', '/org/a11y/bus',
    'org.freedesktop.DBus.Properties.Set', 'string:org.a11y.Status', 'string:ScreenReaderEnabled',
    `variant:boolean:${on}`], { env: { ...process.env, ...bus.env }, stdio: 'ignore' });
}
