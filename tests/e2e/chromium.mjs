// Headless Chromium driven through Debian's chromedriver, for pages the
// program's tools write (they must work in an ordinary browser).
import { spawn } from 'node:child_process';
import net from 'node:net';
import { remote } from 'webdriverio';

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForPort(port, timeoutMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const open = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => { socket.end(); resolve(true); });
      socket.on('error', () => resolve(false));
    });
    if (open) return;
    if (Date.now() > end) throw new Error('chromedriver did not start');
    await new Promise((r) => setTimeout(r, 50));
  }
}

// { browser, stop() }
export async function startChromium() {
  const port = await freePort();
  const driver = spawn('chromedriver', [`--port=${port}`], { stdio: 'ignore' });
  try {
    await waitForPort(port, 15000);
    const browser = await remote({
      hostname: '127.0.0.1',
      port,
      path: '/',
      logLevel: 'error',
      connectionRetryCount: 0,
      capabilities: {
        browserName: 'chrome',
        'goog:chromeOptions': {
          binary: '/usr/bin/chromium',
          args: ['--headless=new', '--no-sandbox', '--disable-gpu', '--window-size=1280,1000'],
        },
      },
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
