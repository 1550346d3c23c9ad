// The Debian packages in dist/ (built by `make deb`): lintian, contents, entries, the
// unpacked program on a display, and the "Tavlio eksamen" login session.
// Run under scripts/with-display (the program test uses its display and window
// manager); the session tests start bare displays of their own.
import { execFileSync, spawn } from 'node:child_process';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import {
  colourCount, geometry, rootValue, rootWindows, sleep, startBareDisplay, waitFor, windowProperty, wmState,
  xdotool,
} from './x11.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const DIST = path.join(ROOT, 'dist');

function findDeb(pattern) {
  const name = fs.existsSync(DIST) && fs.readdirSync(DIST).find((f) => pattern.test(f));
  if (!name) throw new Error(`no package matching ${pattern} in dist/: run make deb`);
  return path.join(DIST, name);
}
const PROGRAM_DEB = findDeb(/^tavlio_[^_]+_[a-z0-9]+\.deb$/);
const SESSION_DEB = findDeb(/^tavlio-exam-session_[^_]+_all\.deb$/);

const sh = (cmd, args, opts = {}) => execFileSync(cmd, args, { encoding: 'utf8', ...opts });

// Both packages unpacked into one temporary root, as dpkg would install them.
const unpacked = fs.mkdtempSync(path.join(os.tmpdir(), 'tavlio-pkg-root-'));
for (const deb of [PROGRAM_DEB, SESSION_DEB]) sh('dpkg-deb', ['-x', deb, unpacked]);
const inRoot = (p) => path.join(unpacked, p);
const homes = [];
after(() => {
  for (const dir of [unpacked, ...homes]) fs.rmSync(dir, { recursive: true, force: true });
});

function makeHome() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'tavlio-pkg-home-'));
  fs.mkdirSync(path.join(home, 'Desktop'));
  homes.push(home);
  return home;
}

function programEnv(display, home) {
  const env = { ...process.env, DISPLAY: display, HOME: home };
  for (const name of ['XDG_DATA_HOME', 'XDG_CACHE_HOME', 'XDG_CONFIG_HOME']) delete env[name];
  return env;
}

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

// The child's exit code, or a failure when it has not ended within `ms`.
const exited = (child, ms = 60000) =>
  new Promise((resolve, reject) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve(child.exitCode);
    const timer = setTimeout(() => reject(new Error(`pid ${child.pid} still runs after ${ms} ms`)), ms);
    child.once('exit', (code) => {
      clearTimeout(timer);
      resolve(code);
    });
  });

// The keys a window manager would take: switching, closing, window menu, desktops,
// show-desktop, launchers.
const WM_KEYS = [
  'alt+Tab', 'alt+shift+Tab', 'ctrl+alt+Tab', 'alt+F4', 'alt+Escape', 'alt+space', 'ctrl+alt+Right',
  'ctrl+alt+Left', 'ctrl+alt+Down', 'shift+alt+Right', 'super+d', 'super+F2', 'super+e', 'alt+F2',
  'ctrl+Escape', 'super',
];

describe('the packages', () => {
  test('lintian reports no errors and no warnings', () => {
    const out = sh('lintian', ['--no-tag-display-limit', PROGRAM_DEB, SESSION_DEB]);
    const problems = out.split('\n').filter((line) => /^[EW]: /.test(line));
    assert.deepEqual(problems, []);
  });

  test('the school\'s settings reach the build as given: from the settings file, the environment winning', () => {
    const settings = path.join(unpacked, 'school.mk');
    fs.writeFileSync(settings, [
      "TAVLIO_RECOVERY_SALT ?= it's a salt with $dollar & space",
      'TAVLIO_SEAL_CONSTANT ?= from-the-file',
      'TAVLIO_ORDNETT_URL ?= https://ordbok.skole.example/',
    ].join('\n'));
    const configure = sh('make', ['-s', '-f', 'debian/rules', '-n', 'override_dh_auto_configure'], {
      cwd: ROOT, env: { ...process.env, TAVLIO_SCHOOL_SETTINGS: settings, TAVLIO_SEAL_CONSTANT: 'from the environment' },
    }).split('\n').find((line) => line.startsWith('dh_auto_configure'));
    // The shell splits the line as make would run it.
    const printArgs = `node -e 'console.log(JSON.stringify(process.argv.slice(1)))' --`;
    const args = JSON.parse(sh('bash', ['-c', `${printArgs} ${configure.replace(/^dh_auto_configure --/, '')}`]));
    assert.deepEqual(args.filter((a) => a.startsWith('-DTAVLIO_')), [
      '-DTAVLIO_AUTOMATION=OFF', '-DTAVLIO_BUILD_TESTS=OFF', '-DTAVLIO_BUILD_BENCH=OFF',
      "-DTAVLIO_RECOVERY_SALT=it's a salt with $dollar & space",
      '-DTAVLIO_SEAL_CONSTANT=from the environment',
      '-DTAVLIO_ORDNETT_URL=https://ordbok.skole.example/',
    ]);
  });

  test('the program package holds the release program, its entry, icons, metainfo and manual pages', () => {
    const expected = [
      'usr/bin/tavlio',
      'usr/share/applications/com.tavlio.ostrel.desktop',
      'usr/share/metainfo/com.tavlio.ostrel.metainfo.xml',
      'usr/share/icons/hicolor/scalable/apps/com.tavlio.ostrel.svg',
      ...[16, 24, 32, 48, 64, 128, 256, 512].map((s) => `usr/share/icons/hicolor/${s}x${s}/apps/com.tavlio.ostrel.png`),
      'usr/share/man/man1/tavlio.1.gz',
      'usr/share/doc/tavlio/copyright',
    ];
    for (const file of expected) assert.ok(fs.existsSync(inRoot(file)), `${file} is missing`);
    for (const program of fs.readdirSync(inRoot('usr/bin'))) {
      assert.ok(fs.existsSync(inRoot(`usr/share/man/man1/${program}.1.gz`)), `${program} has no manual page`);
    }
    // A test build would carry the WebDriver hook; the package must not.
    const binary = fs.readFileSync(inRoot('usr/bin/tavlio'));
    assert.equal(binary.includes('automation-started'), false, 'the packaged program is a test build');
  });

  test('the program package depends on what the program starts at run time', () => {
    const depends = sh('dpkg-deb', ['-f', PROGRAM_DEB, 'Depends']);
    for (const need of ['libwebkit2gtk-4.1-0', 'libreoffice-writer-nogui', 'espeak-ng-data', 'fonts-dejavu-core']) {
      assert.match(depends, new RegExp(`(^|[ ,|])${need}([ ,(]|$)`), `Depends lacks ${need}`);
    }
  });

  test('the session package holds the session entry, its script, the locked configuration and the server flags', () => {
    const script = inRoot('usr/lib/tavlio/tavlio-exam-session');
    assert.ok(fs.statSync(script).mode & 0o111, 'the session script is not executable');
    const entry = fs.readFileSync(inRoot('usr/share/xsessions/tavlio-eksamen.desktop'), 'utf8');
    assert.match(entry, /^Name=Tavlio eksamen$/m);
    assert.match(entry, /^Exec=\/usr\/lib\/tavlio\/tavlio-exam-session$/m);
    const readerEntry = fs.readFileSync(inRoot('usr/share/xsessions/tavlio-eksamen-skjermleser.desktop'), 'utf8');
    assert.match(readerEntry, /^Name=Tavlio eksamen med skjermleser$/m);
    assert.match(readerEntry, /^Exec=\/usr\/lib\/tavlio\/tavlio-exam-session --screen-reader$/m);
    // The accessibility bus and the session bus it is found on; the screen reader itself is recommended.
    const depends = sh('dpkg-deb', ['-f', SESSION_DEB, 'Depends']).trim();
    for (const need of ['at-spi2-core', 'dbus-daemon', 'dbus-bin']) {
      assert.match(depends, new RegExp(`(^|[ ,|])${need}([ ,(]|$)`), `Depends lacks ${need}`);
    }
    assert.match(sh('dpkg-deb', ['-f', SESSION_DEB, 'Recommends']).trim(), /(^|[ ,|])orca([ ,(]|$)/);
    const rc = fs.readFileSync(inRoot('usr/share/tavlio-exam-session/openbox-rc.xml'), 'utf8');
    for (const empty of ['<keyboard></keyboard>', '<mouse></mouse>', '<menu></menu>']) assert.ok(rc.includes(empty), empty);
    assert.equal(rc.match(/<action /g), null, 'the configuration binds an action');
    const flags = fs.readFileSync(inRoot('etc/X11/xorg.conf.d/50-tavlio-exam.conf'), 'utf8');
    for (const option of ['DontVTSwitch', 'DontZap', 'DontZoom']) {
      assert.match(flags, new RegExp(`^\\s*Option\\s+"${option}"\\s+"true"`, 'm'));
    }
    const conffiles = sh('dpkg-deb', ['-I', SESSION_DEB, 'conffiles']);
    assert.match(conffiles, /^\/etc\/X11\/xorg\.conf\.d\/50-tavlio-exam\.conf$/m);
  });

  test('desktop entries and the metainfo validate, and the entry icon is installed', () => {
    const entries = [
      inRoot('usr/share/applications/com.tavlio.ostrel.desktop'),
      inRoot('usr/share/xsessions/tavlio-eksamen.desktop'),
      inRoot('usr/share/xsessions/tavlio-eksamen-skjermleser.desktop'),
    ];
    for (const entry of entries) sh('desktop-file-validate', [entry]);
    sh('appstreamcli', ['validate', '--no-net', inRoot('usr/share/metainfo/com.tavlio.ostrel.metainfo.xml')]);
    const entry = fs.readFileSync(entries[0], 'utf8');
    assert.match(entry, /^Categories=Education;$/m);
    assert.match(entry, /^Comment=.*[æøå]/m, 'the comment is not Norwegian');
    const icon = entry.match(/^Icon=(.*)$/m)[1];
    assert.ok(fs.existsSync(inRoot(`usr/share/icons/hicolor/scalable/apps/${icon}.svg`)), `icon ${icon} is missing`);
  });
});

describe('the unpacked program', () => {
  test('starts on the test display and draws its window full screen', async () => {
    const display = process.env.DISPLAY;
    assert.ok(display, 'run under scripts/with-display');
    const app = spawn(inRoot('usr/bin/tavlio'), [], { env: programEnv(display, makeHome()), stdio: 'ignore' });
    try {
      const win = await waitFor(() => findTavlioWindow(display, app.pid), 'the program window', 120000);
      await waitFor(() => colourCount(display, win) > 50, 'the page to be drawn', 60000);
      const { width, height } = geometry(display, win);
      assert.deepEqual([width, height], [1280, 800]);
    } finally {
      app.kill();
      await exited(app);
    }
  });
});

// A window of the program started as `pid`, once mapped.
function findTavlioWindow(display, pid) {
  let ids = '';
  try {
    ids = execFileSync('xdotool', ['search', '--onlyvisible', '--class', '^Tavlio$'], {
      env: { ...process.env, DISPLAY: display }, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'],
    });
  } catch {
    return null;
  }
  return ids.split(/\s+/).filter(Boolean)
    .map((id) => `0x${Number(id).toString(16)}`)
    .find((id) => windowProperty(display, id, '_NET_WM_PID') === String(pid)) ?? null;
}

describe('the locked window-manager configuration', () => {
  const lockedConfig = () => inRoot('usr/share/tavlio-exam-session/openbox-rc.xml');

  // Openbox with `config` and two small clients on a display of its own.
  async function desktopWith(config) {
    const screen = await startBareDisplay({ noReset: true });
    const wm = spawn('openbox', ['--config-file', config], { env: { ...process.env, DISPLAY: screen.display }, stdio: 'ignore' });
    let clients = [];
    const stop = () => {
      for (const c of clients) c.kill();
      wm.kill();
      screen.stop();
    };
    try {
      await waitFor(() => rootValue(screen.display, '_NET_SUPPORTING_WM_CHECK'), 'openbox', 60000);
      clients = ['+100+100', '+600+350'].map((at, i) =>
        spawn('xmessage', ['-geometry', `300x120${at}`, `klient ${i + 1}`], {
          env: { ...process.env, DISPLAY: screen.display }, stdio: 'ignore',
        }));
      await waitFor(() => rootWindows(screen.display, '_NET_CLIENT_LIST').length === 2, 'two clients', 60000);
      await waitFor(() => rootValue(screen.display, '_NET_ACTIVE_WINDOW').startsWith('0x'), 'a focused client', 60000);
      await sleep(300);
    } catch (err) {
      // a desktop that never came up must not keep its display (and the test run) alive
      stop();
      throw err;
    }
    return { display: screen.display, stop };
  }

  // A drag in steps, as a hand moves: openbox starts a move only after motion past its threshold.
  const drag = ['sleep', '0.1', 'mousemove', '260', '220', 'sleep', '0.1', 'mousemove', '400', '400', 'sleep', '0.1'];
  // Mouse gestures of a default openbox: move, resize, lower, desktop switch, root menus.
  const GESTURES = {
    'Alt+drag': ['mousemove', '200', '150', 'keydown', 'alt', 'mousedown', '1', ...drag, 'mouseup', '1', 'keyup', 'alt'],
    'Alt+right-drag': ['mousemove', '200', '150', 'keydown', 'alt', 'mousedown', '3', ...drag, 'mouseup', '3', 'keyup', 'alt'],
    'Alt+middle-click': ['mousemove', '200', '150', 'keydown', 'alt', 'click', '2', 'keyup', 'alt'],
    'Alt+scroll': ['mousemove', '200', '150', 'keydown', 'alt', 'click', '5', 'keyup', 'alt'],
    'right-click on the desktop': ['mousemove', '1200', '760', 'click', '3'],
    'middle-click on the desktop': ['mousemove', '1200', '760', 'click', '2'],
  };
  const probes = [
    ...WM_KEYS.map((key) => [key, ['key', key]]),
    ...Object.entries(GESTURES),
  ];
  // Title-bar actions need a frame; the locked configuration gives none (checked below).
  const TITLE_BAR = {
    'title-bar drag': ['mousemove', '200', '110', 'mousedown', '1', ...drag, 'mouseup', '1'],
    'title-bar right-click': ['mousemove', '200', '110', 'click', '3'],
  };

  test('no window-manager key or mouse action changes focus, windows, desktop or screen', async () => {
    const desk = await desktopWith(lockedConfig());
    try {
      assert.equal(rootValue(desk.display, '_NET_NUMBER_OF_DESKTOPS'), '1');
      const acted = [];
      for (const [name, args] of probes) {
        const before = JSON.stringify(wmState(desk.display));
        xdotool(desk.display, args);
        await sleep(300);
        if (JSON.stringify(wmState(desk.display)) !== before) acted.push(name);
      }
      assert.deepEqual(acted, []);
    } finally {
      desk.stop();
    }
  });

  test('windows get no frame, so no title bar or frame button to act on', async () => {
    const desk = await desktopWith(lockedConfig());
    try {
      for (const id of rootWindows(desk.display, '_NET_CLIENT_LIST')) {
        assert.equal(windowProperty(desk.display, id, '_NET_FRAME_EXTENTS'), '0, 0, 0, 0');
      }
    } finally {
      desk.stop();
    }
  });

  // The same probes act under openbox's own configuration: the check above can see them.
  const CONTROL = ['alt+Tab', 'alt+F4', 'alt+space', 'ctrl+alt+Right', 'super+d', 'Alt+drag', 'Alt+scroll',
    'title-bar drag', 'title-bar right-click', 'right-click on the desktop'];
  test('the probes do act under openbox\'s default configuration', async () => {
    for (const name of CONTROL) {
      const desk = await desktopWith('/etc/xdg/openbox/rc.xml');
      try {
        const before = JSON.stringify(wmState(desk.display));
        const changed = () => JSON.stringify(wmState(desk.display)) !== before;
        // Sent again a few times: a loaded machine may deliver it before openbox is fully set up.
        for (let attempt = 1; ; attempt++) {
          xdotool(desk.display, { ...Object.fromEntries(probes), ...TITLE_BAR }[name]);
          try {
            await waitFor(changed, `${name} to act`, 3000);
            break;
          } catch (e) {
            if (attempt === 5) throw e;
          }
        }
      } finally {
        desk.stop();
      }
    }
  });
});

describe('the exam login session', () => {
  let screen;
  let session;
  let program;
  let wmPid;
  before(async () => {
    screen = await startBareDisplay();
    session = spawn(inRoot('usr/lib/tavlio/tavlio-exam-session'), [], {
      env: programEnv(screen.display, makeHome()), stdio: ['ignore', 'pipe', 'pipe'],
    });
    for (const stream of [session.stdout, session.stderr]) stream.on('data', (chunk) => { sessionLog += chunk; });
  });
  let sessionLog = '';
  // Waits as waitFor does, but stops at once, with the session's output, if the session has ended.
  const whileSessionRuns = (check, ms, what) => waitFor(() => {
    if (session.exitCode !== null) throw new Error(`the session ended (${session.exitCode}) before ${what}:\n${sessionLog}`);
    return check();
  }, what, ms).catch((e) => {
    throw new Error(`${e.message}\nsession output:\n${sessionLog.slice(-3000)}`);
  });
  after(async () => {
    session.kill();
    await exited(session);
    screen.stop();
  });

  test('runs openbox and Tavlio as its only client, full screen, on one desktop', async () => {
    const children = () => {
      try {
        return sh('ps', ['-o', 'pid=,comm=', '--ppid', String(session.pid)]).trim().split('\n')
          .map((line) => line.trim().split(/\s+/));
      } catch {
        return [];  // none yet
      }
    };
    const tavlio = await whileSessionRuns(() => children().find(([, comm]) => comm === 'tavlio'), 60000, 'tavlio to start');
    program = Number(tavlio[0]);
    wmPid = Number(children().find(([, comm]) => comm === 'openbox')[0]);
    const win = await whileSessionRuns(() => findTavlioWindow(screen.display, program), 120000, 'the program window');
    await whileSessionRuns(() => colourCount(screen.display, win) > 50, 60000, 'the page to be drawn');

    const check = rootValue(screen.display, '_NET_SUPPORTING_WM_CHECK');
    assert.equal(windowProperty(screen.display, check, '_NET_WM_NAME'), '"Openbox"');
    assert.deepEqual(rootWindows(screen.display, '_NET_CLIENT_LIST'), [win]);
    assert.equal(rootValue(screen.display, '_NET_NUMBER_OF_DESKTOPS'), '1');
    assert.deepEqual(geometry(screen.display, win), { x: 0, y: 0, width: 1280, height: 800 });
    assert.match(windowProperty(screen.display, win, '_NET_WM_STATE'), /_NET_WM_STATE_FULLSCREEN/);
  });

  test('the file dialog opens above the program, takes the keys, and closes', async () => {
    assert.ok(program, 'the session did not start');
    const [main] = rootWindows(screen.display, '_NET_CLIENT_LIST');
    // The name field has the focus from the page's start: Tab to the add-file button.
    xdotool(screen.display, ['key', 'Tab', 'Return']);
    const dialog = await whileSessionRuns(
      () => rootWindows(screen.display, '_NET_CLIENT_LIST').find((id) => id !== main), 60000, 'the file dialog');
    await waitFor(() => rootWindows(screen.display, '_NET_CLIENT_LIST_STACKING').at(-1) === dialog, 'the dialog on top',
      30000);
    assert.match(windowProperty(screen.display, dialog, 'WM_TRANSIENT_FOR'), new RegExp(main));
    await sleep(500);
    xdotool(screen.display, ['key', 'Escape']);
    await waitFor(() => rootWindows(screen.display, '_NET_CLIENT_LIST').join() === main, 'the dialog to close', 20000);
    assert.ok(alive(program), 'closing the dialog ended the program');
  });

  test('window-manager keys do nothing while it runs', async () => {
    assert.ok(program, 'the session did not start');
    const state = () => {
      const { screen: _pixels, ...rest } = wmState(screen.display);  // the page's caret blinks
      return JSON.stringify(rest);
    };
    const before = state();
    const acted = [];
    for (const key of WM_KEYS) {
      xdotool(screen.display, ['key', key]);
      await sleep(300);
      if (state() !== before || !alive(program)) acted.push(key);
    }
    assert.deepEqual(acted, []);
  });

  test('ends when Tavlio exits, and takes openbox with it', async () => {
    assert.ok(program, 'the session did not start');
    process.kill(program, 'SIGTERM');
    const code = await exited(session);
    assert.equal(code, 128 + 15, 'the session passes on how Tavlio ended');
    assert.equal(alive(wmPid), false, 'openbox still runs');
  });
});

describe('the exam login session when openbox fails to start', () => {
  // An openbox on PATH that ends at once for its first `failures` starts (as it does
  // when it connects while the X server resets), then runs the real one.
  function flakyOpenbox(failures) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavlio-flaky-openbox-'));
    homes.push(dir);
    fs.writeFileSync(path.join(dir, 'openbox'), [
      '#!/bin/sh',
      `count=$(cat "${dir}/starts" 2>/dev/null || echo 0)`,
      `echo $((count + 1)) > "${dir}/starts"`,
      `[ "$count" -ge ${failures} ] && exec /usr/bin/openbox "$@"`,
      'echo "Openbox-Message: Failed to open the display from the DISPLAY environment variable." >&2',
      'exit 1',
    ].join('\n'), { mode: 0o755 });
    return dir;
  }

  const cases = [
    { failures: 1, tavlioStarts: true, expect: 'the second openbox takes the display and Tavlio starts' },
    { failures: 99, tavlioStarts: false, expect: 'after three failed starts the session ends with a clear line' },
  ];
  for (const { failures, tavlioStarts, expect } of cases) {
    test(expect, async () => {
      const screen = await startBareDisplay();
      const env = programEnv(screen.display, makeHome());
      env.PATH = `${flakyOpenbox(failures)}:${env.PATH}`;
      const session = spawn(inRoot('usr/lib/tavlio/tavlio-exam-session'), [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
      let log = '';
      session.stderr.on('data', (chunk) => { log += chunk; });
      try {
        if (tavlioStarts) {
          await waitFor(() => {
            assert.equal(session.exitCode, null, `the session ended:\n${log}`);
            try {
              return sh('ps', ['-o', 'comm=', '--ppid', String(session.pid)]).split('\n').includes('tavlio');
            } catch {
              return false;  // no child yet
            }
          }, 'tavlio to start', 60000);
          assert.match(log, /openbox ended before it took the display; starting it again/);
        } else {
          assert.equal(await exited(session), 1);
          assert.equal(log.match(/starting it again/g).length, 2, log);
          assert.match(log, /tavlio-exam-session: openbox did not start\n$/);
        }
      } finally {
        session.kill();
        await exited(session);
        screen.stop();
      }
    });
  }
});

describe('the exam login session with a screen reader', { skip: !fs.existsSync('/usr/bin/orca') && 'orca is not installed' }, () => {
  let screen;
  let session;
  let sessionLog = '';
  const home = makeHome();
  const orcaLog = path.join(home, 'orca.log');
  before(async () => {
    screen = await startBareDisplay();
    // Orca's own customisations (Python it runs at start) write what it would speak to a file.
    fs.mkdirSync(path.join(home, '.local/share/orca'), { recursive: true });
    fs.writeFileSync(path.join(home, '.local/share/orca/orca-customizations.py'), [
      'import orca.debug',
      'orca.debug.debugLevel = orca.debug.LEVEL_INFO',
      `orca.debug.debugFile = open(${JSON.stringify(orcaLog)}, 'w', buffering=1)`,
    ].join('\n'));
    // No session bus from outside, as on a login without one: the session makes its own.
    const env = programEnv(screen.display, home);
    delete env.DBUS_SESSION_BUS_ADDRESS;
    env.GSETTINGS_BACKEND = 'memory';  // the accessibility flags stay out of the machine's settings
    session = spawn(inRoot('usr/lib/tavlio/tavlio-exam-session'), ['--screen-reader'], {
      env, stdio: ['ignore', 'pipe', 'pipe'],
    });
    for (const stream of [session.stdout, session.stderr]) stream.on('data', (chunk) => { sessionLog += chunk; });
  });
  after(async () => {
    if (session.exitCode === null) session.kill();
    await exited(session);
    screen.stop();
  });
  const spoken = () => {
    try {
      return fs.readFileSync(orcaLog, 'utf8').split('\n').filter((l) => l.includes('SPEECH OUTPUT:')).join('\n');
    } catch {
      return '';
    }
  };
  const children = (name) => {
    try {
      return sh('ps', ['-o', 'pid=,comm=', '--ppid', String(session.pid)]).trim().split('\n')
        .map((line) => line.trim().split(/\s+/)).filter(([, comm]) => comm === name).map(([pid]) => Number(pid));
    } catch {
      return [];
    }
  };

  test('Orca starts with it and speaks the program\'s controls by their Norwegian names; both end with Tavlio', async () => {
    const during = (check, ms, what) => waitFor(() => {
      if (session.exitCode !== null) throw new Error(`the session ended before ${what}:\n${sessionLog}`);
      return check();
    }, what, ms);
    const [tavlio] = await during(() => children('tavlio').length && children('tavlio'), 60000, 'tavlio to start');
    const [orca] = await during(() => children('orca').length && children('orca'), 60000, 'orca to start');
    await during(() => findTavlioWindow(screen.display, tavlio), 120000, 'the program window');
    await during(() => /Screen reader on/.test(spoken()), 120000, 'Orca to be up');
    // The focus moves from the name field to the file button: Orca hears it over the
    // accessibility bus and says the button's name.
    await sleep(1000);
    xdotool(screen.display, ['key', 'Tab']);
    await during(() => /SPEECH OUTPUT: 'Legg til fil \(PDF\/Word\)/.test(spoken()), 60000, 'Orca to speak the button');
    assert.deepEqual(rootWindows(screen.display, '_NET_CLIENT_LIST').length, 1, 'Orca opened a window');
    // The session told the desktop a screen reader runs, and the program heard it (read-aloud gives way).
    assert.match(sessionLog, /\[TTS\] Screen reader running/);

    process.kill(tavlio, 'SIGTERM');
    assert.equal(await exited(session), 128 + 15);
    await waitFor(() => !alive(orca), 'Orca to end', 10000);
  });
});

// Last: a real X server here may take a display number that the bare displays above would use next.
describe('the server flags', () => {
  // A real X server (the dummy video driver, no monitor needed) reading the packaged snippet.
  const canRunXorg = fs.existsSync('/usr/lib/xorg/modules/drivers/dummy_drv.so') && process.getuid() === 0;
  test('the X server takes the three server flags from the packaged snippet', { skip: !canRunXorg && 'needs root and xserver-xorg-video-dummy' }, async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavlio-xorg-'));
    homes.push(dir);
    const config = path.join(dir, 'xorg.conf');
    const log = path.join(dir, 'Xorg.log');
    fs.writeFileSync(config, 'Section "Device"\n  Identifier "dummy"\n  Driver "dummy"\nEndSection\n');
    const server = spawn('Xorg', ['-displayfd', '1', '-noreset', '-nolisten', 'tcp', '-config', config,
      '-configdir', inRoot('etc/X11/xorg.conf.d'), '-logfile', log], { stdio: 'ignore' });
    try {
      const read = () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '');
      await waitFor(() => /Option "DontZoom"/.test(read()) || server.exitCode !== null, 'the X server log', 60000);
      for (const option of ['DontVTSwitch', 'DontZap', 'DontZoom']) {
        assert.match(read(), new RegExp(`\\(\\*\\*\\) Option "${option}" "true"`));
      }
    } finally {
      server.kill();
      await exited(server);
    }
  });
});
