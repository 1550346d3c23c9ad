// The X display as another client sees it: windows, their state, the stacking order,
// and tools (xdotool, wmctrl) acting on them.
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';

export const run = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function windowIds(name) {
  try {
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', name]);
    return stdout.split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

export async function waitForWindow(name, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const ids = await windowIds(name);
    if (ids.length) return ids;
    if (Date.now() > end) throw new Error(`no window named ${name}`);
    await sleep(100);
  }
}

const hex = (id) => '0x' + Number(id).toString(16);

async function quiet(cmd, args) {
  try { return (await run(cmd, args)).stdout; } catch { return ''; }
}

// What a student's helper program could read off the display about one window.
export async function windowState(id) {
  const props = await quiet('xprop', ['-id', id, '_NET_WM_STATE', '_NET_WM_DESKTOP']);
  const info = await quiet('xwininfo', ['-id', id]);
  const stacking = await quiet('xprop', ['-root', '_NET_CLIENT_LIST_STACKING', '_NET_ACTIVE_WINDOW']);
  const stack = (stacking.match(/_NET_CLIENT_LIST_STACKING\(WINDOW\): window id # (.*)/)?.[1] ?? '')
    .split(',').map((s) => s.trim()).filter(Boolean);
  const active = stacking.match(/_NET_ACTIVE_WINDOW\(WINDOW\): window id # (\S+)/)?.[1];
  return {
    viewable: /Map State: IsViewable/.test(info),
    fullScreen: /_NET_WM_STATE_FULLSCREEN/.test(props),
    above: /_NET_WM_STATE_ABOVE/.test(props),
    below: /_NET_WM_STATE_BELOW/.test(props),
    hidden: /_NET_WM_STATE_HIDDEN/.test(props),
    allDesktops: /_NET_WM_DESKTOP\(CARDINAL\) = 4294967295/.test(props),
    active: active === hex(id),
    stack,
    size: info.match(/Width: (\d+)[\s\S]*Height: (\d+)/)?.slice(1, 3).join('x'),
  };
}

// The screen is held: `id` is viewable, full screen, above, on every desktop, the
// active window, and no viewable window of another client is stacked above it.
export async function isHeld(id, own = [id]) {
  const s = await windowState(id);
  if (!(s.viewable && s.fullScreen && s.above && !s.below && !s.hidden && s.allDesktops && s.active)) return false;
  const ownHex = own.map(hex);
  for (const w of [...s.stack].reverse()) {
    if (ownHex.includes(w)) return true;
    if (/IsViewable/.test(await quiet('xwininfo', ['-id', w]))) return false;
  }
  return true;
}

// A window of another program whose typed input lands in `file`.
export function startTypingSink(title, file) {
  const child = spawn('xterm', ['-T', title, '-geometry', '60x10+40+40', '-e', 'sh', '-c',
    `stty raw -echo; exec cat > '${file}'`], { stdio: 'ignore' });
  return child;
}

export const key = (...keys) => run('xdotool', ['key', ...keys]);
export const type = (text) => run('xdotool', ['type', '--delay', '30', text]);

// Clicks the close button of a popup's own title bar (at its right end).
export async function clickPopupClose(popup) {
  const info = (await run('xwininfo', ['-id', popup])).stdout;
  const [left, top, width] = ['Absolute upper-left X', 'Absolute upper-left Y', 'Width']
    .map((k) => Number(info.match(new RegExp(k + ':\\s+(\\d+)'))[1]));
  await run('xdotool', ['mousemove', String(left + width - 27), String(top + 27), 'click', '1']);
}

// Puts text on a selection ('clipboard' or 'primary') as another program does; the
// returned process owns the selection until it is ended.
export async function selectionOwner(text, selection = 'clipboard') {
  const owner = spawn('xclip', ['-quiet', '-selection', selection, '-i'], { stdio: ['pipe', 'ignore', 'ignore'] });
  owner.stdin.end(text);
  const end = Date.now() + 5000;
  for (;;) {
    try {
      if ((await run('xclip', ['-selection', selection, '-o'])).stdout === text) return owner;
    } catch { /* not yet owned */ }
    if (Date.now() > end) { owner.kill(); throw new Error(`no text on the ${selection} selection`); }
    await sleep(100);
  }
}
