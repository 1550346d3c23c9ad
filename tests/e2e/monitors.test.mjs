// Two monitors: a projector or an external screen beside the laptop's. Nothing but the
// kiosk and its covers may show on either, also when a monitor comes or goes during
// the session. Runs its own X server with the dummy video driver, whose outputs can be
// switched on and off like real ones.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { makeHome, BINARIES, removeTempDir } from './harness.mjs';
import { sleep, waitFor } from './workspace-helpers.mjs';
import { run, windowIds } from './x11.mjs';

const XORG_CONF = `
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 2048 768
  EndSubSection
EndSection
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
`;

const hasXorg = fs.existsSync('/usr/lib/xorg/modules/drivers/dummy_drv.so') && process.getuid?.() === 0;

async function startDummyX(dir) {
  fs.writeFileSync(path.join(dir, 'xorg.conf'), XORG_CONF);
  const server = spawn('Xorg', ['-config', path.join(dir, 'xorg.conf'), '-noreset', '-nolisten', 'tcp',
    '-logfile', path.join(dir, 'xorg.log'), '-novtswitch', '-sharevts', '-displayfd', '3'],
  { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    const failed = () => reject(new Error('Xorg did not start: ' + fs.readFileSync(path.join(dir, 'xorg.log'), 'utf8').slice(-2000)));
    server.once('exit', failed);
    server.stdio[3].on('data', (d) => {
      text += d;
      if (!text.includes('\n')) return;
      server.off('exit', failed);
      resolve(':' + text.trim());
    });
  });
  return { server, display };
}

// The dummy driver reports an output connected once it is on and probed, as a
// real monitor plugged in is.
async function secondMonitor(on) {
  if (on) await run('xrandr', ['--output', 'DUMMY1', '--mode', '1024x768', '--right-of', 'DUMMY0']);
  else await run('xrandr', ['--output', 'DUMMY1', '--off']);
  await run('xrandr');
}

// Distinct colours in one monitor's part of the screen: a lone cover shows one.
async function coloursOn(x) {
  const shot = path.join(os.tmpdir(), `monitor-${process.pid}.png`);
  await run('import', ['-window', 'root', '-crop', `1024x768+${x}+0`, shot]);
  const { stdout } = await run('identify', ['-format', '%k', shot]);
  fs.rmSync(shot, { force: true });
  return Number(stdout);
}

async function geometries(name) {
  const out = [];
  for (const id of await windowIds(name)) {
    const info = (await run('xwininfo', ['-id', id])).stdout;
    const [, x, y] = info.match(/Absolute upper-left X:\s+(-?\d+)[\s\S]*Absolute upper-left Y:\s+(-?\d+)/);
    const [, w, h] = info.match(/Width: (\d+)[\s\S]*Height: (\d+)/);
    out.push(`${w}x${h}+${x}+${y}`);
  }
  return out.sort();
}

describe('two monitors', { skip: !hasXorg || !fs.existsSync(BINARIES.release) }, () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavlio-xorg-'));
  const home = makeHome();
  const children = [];
  before(async () => {
    const { server, display } = await startDummyX(dir);
    children.push(server);
    process.env.DISPLAY = display;
    await run('xrandr', ['--addmode', 'DUMMY1', '1024x768']);
    await secondMonitor(true);
    children.push(spawn('openbox', [], { stdio: 'ignore' }));
    await sleep(1000);
    // Something the student left open on the second screen.
    children.push(spawn('xterm', ['-T', 'notes', '-geometry', '80x30+1100+50', '-e', 'sh', '-c', 'echo secret notes; sleep 600'], { stdio: 'ignore' }));
    await waitFor(async () => (await windowIds('^notes$')).length > 0, 'the other program');
    children.push(spawn(BINARIES.release, [], {
      env: { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, '.local/share'), XDG_CACHE_HOME: path.join(home, '.cache') },
      stdio: 'ignore',
    }));
  });
  after(() => {
    for (const child of children.reverse()) child.kill('SIGKILL');
    fs.rmSync(dir, { recursive: true, force: true });
    removeTempDir(home);
  });

  test('the kiosk covers the primary monitor and a cover hides the other, as monitors come and go', async () => {
    const covered = async () => {
      const kiosk = await geometries('^Tavlio Skriveøkt$');
      const covers = await geometries('^Tavlio$');
      return kiosk[0] === '1024x768+0+0' && covers.includes('1024x768+1024+0') && (await coloursOn(1024)) === 1;
    };
    await waitFor(covered, 'the kiosk and a cover on both monitors', 15000);

    await secondMonitor(false);
    await waitFor(async () => (await geometries('^Tavlio$')).length === 0, 'the cover gone with its monitor', 5000);

    await secondMonitor(true);
    await waitFor(covered, 'a cover on the monitor attached during the session', 5000);
  });
});
