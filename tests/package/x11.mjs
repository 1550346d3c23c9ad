// Small X11 helpers for the package tests: a private Xvfb without a window manager,
// window-manager state read with xprop, keys and clicks through xdotool.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export { waitFor } from '../e2e/harness.mjs';

/**
 * Starts Xvfb on a free display; nothing else runs on it. An X server resets when
 * its last client leaves and turns away a client that connects meanwhile; `noReset`
 * keeps it from doing so, for tests whose short-lived probes are not about that
 * (a login's server does reset).
 */
export async function startBareDisplay({ noReset = false } = {}) {
  const flags = ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp', ...(noReset ? ['-noreset'] : [])];
  const server = spawn('Xvfb', flags, {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const number = await new Promise((resolve, reject) => {
    let text = '';
    server.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    server.once('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
  const display = `:${number}`;
  return {
    display,
    run: (cmd, args, opts = {}) => run(display, cmd, args, opts),
    stop: () => server.kill(),
  };
}

export function run(display, cmd, args, opts = {}) {
  return execFileSync(cmd, args, { env: { ...process.env, DISPLAY: display }, encoding: 'utf8', ...opts });
}

function tryRun(display, cmd, args) {
  try {
    return run(display, cmd, args, { stdio: ['ignore', 'pipe', 'ignore'] });
  } catch {
    return '';
  }
}

/** Window ids in a WINDOW-list root property (e.g. _NET_CLIENT_LIST), in order. */
export function rootWindows(display, property) {
  return tryRun(display, 'xprop', ['-root', property]).match(/0x[0-9a-f]+/g) ?? [];
}

export function rootValue(display, property) {
  const m = tryRun(display, 'xprop', ['-root', property]).match(/=\s*(.*)$|# (0x[0-9a-f]+)/m);
  return m ? (m[1] ?? m[2]).trim() : '';
}

export function windowProperty(display, id, property) {
  return tryRun(display, 'xprop', ['-id', id, property]).replace(/^[^=]*=\s*/, '').trim();
}

export function geometry(display, id) {
  const info = tryRun(display, 'xwininfo', ['-id', id]);
  const num = (label) => Number((info.match(new RegExp(`${label}:\\s+(-?\\d+)`)) ?? [])[1]);
  return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'), height: num('Height') };
}

/** What a window manager key or click could change: focus, windows, stacking, desktop, frames, pixels. */
export function wmState(display) {
  const clients = rootWindows(display, '_NET_CLIENT_LIST_STACKING');
  return {
    active: rootValue(display, '_NET_ACTIVE_WINDOW'),
    stacking: clients.join(' '),
    desktop: rootValue(display, '_NET_CURRENT_DESKTOP'),
    showingDesktop: rootValue(display, '_NET_SHOWING_DESKTOP'),
    windows: clients.map((id) => ({
      id,
      geometry: geometry(display, id),
      state: windowProperty(display, id, '_NET_WM_STATE'),
      desktop: windowProperty(display, id, '_NET_WM_DESKTOP'),
    })),
    screen: screenDigest(display),
  };
}

const screenshotDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavlio-shots-'));
process.on('exit', () => fs.rmSync(screenshotDir, { recursive: true, force: true }));

export function screenshot(display, id = 'root') {
  const file = path.join(screenshotDir, `${display.slice(1)}-${id}.png`);
  run(display, 'import', ['-window', id, file]);
  return file;
}

/** A digest of the screen's pixels: menus, moved or hidden windows all change it. */
export function screenDigest(display) {
  return run(display, 'identify', ['-format', '%#', screenshot(display)]).trim();
}

/** Number of distinct colours of a window: a drawn page has many, a blank window one or two. */
export function colourCount(display, id) {
  return Number(run(display, 'identify', ['-format', '%k', screenshot(display, id)]).trim());
}

/** Sends one xdotool key chord (or a mouse gesture as xdotool arguments). */
export function xdotool(display, args) {
  run(display, 'xdotool', args);
}
