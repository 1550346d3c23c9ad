// Ordinary browsers for pages the program's tools write: headless Chromium
// through Debian's chromedriver, and WebKitGTK's MiniBrowser through
// WebKitWebDriver (needs a display: scripts/with-display).
import { spawn } from 'node:child_process';
import { remote } from 'webdriverio';
import { freePort, portIsOpen, waitFor } from './harness.mjs';

const BROWSERS = {
  chromium: {
    driver: (port) => ['chromedriver', [`--port=${port}`]],
    capabilities: {
      browserName: 'chrome',
      'goog:chromeOptions': {
        binary: '/usr/bin/chromium',
        args: ['--headless=new', '--no-sandbox', '--disable-gpu', '--window-size=1280,1000'],
      },
    },
  },
  webkit: {
    driver: (port) => ['WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1']],
    capabilities: {
      'webkitgtk:browserOptions': { binary: '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser', args: ['--automation'] },
    },
  },
};

// { browser, stop() } for 'chromium' or 'webkit'.
export async function startBrowser(name) {
  const port = await freePort();
  const [command, args] = BROWSERS[name].driver(port);
  const driver = spawn(command, args, { stdio: 'ignore' });
  try {
    await waitFor(() => portIsOpen(port), 'the browser driver', 15000);
    const browser = await remote({
      hostname: '127.0.0.1',
      port,
      path: '/',
      logLevel: 'error',
      connectionRetryCount: 0,
      capabilities: BROWSERS[name].capabilities,
    });
    return {
      browser,
      async stop() {
        try { await browser.deleteSession(); } finally { driver.kill('SIGKILL'); }
      },
    };
  } catch (error) {
    driver.kill('SIGKILL');
    throw error;
  }
}

export const startChromium = () => startBrowser('chromium');
