// The record page of the exam-scale record in headless Chromium: time until the
// graph is on screen, and the time the slider takes to show a moment's text
// (p95 over 100 random moments). Prints one JSON object.
import fs from 'node:fs';
import { pathToFileURL } from 'node:url';
import { startChromium } from '../../tests/e2e/browsers.mjs';

const page = process.argv[2];
const chrome = await startChromium();
try {
  const b = chrome.browser;
  const opens = [];
  for (let run = 0; run < 3; run++) {
    await b.url('about:blank');
    await b.url(pathToFileURL(page).href);
    const end = Date.now() + 30000;
    let drawn = null;
    while (drawn === null && Date.now() < end) {
      drawn = await b.execute(() => document.body?.dataset.drawnMs ?? null);
      if (drawn === null) await new Promise((r) => setTimeout(r, 20));
    }
    if (drawn === null) throw new Error('the graph was never drawn');
    opens.push(Number(drawn));
  }
  const times = await b.execute(() => {
    const slider = document.getElementById('slider');
    const replay = document.getElementById('replay-text');
    const max = Number(slider.max);
    let seed = 7;
    const random = () => (seed = (seed * 48271) % 2147483647) / 2147483647;
    const out = [];
    for (let k = 0; k < 100; k++) {
      const i = Math.floor(random() * (max + 1));
      const start = performance.now();
      slider.value = String(i);
      slider.dispatchEvent(new Event('input'));
      void replay.getBoundingClientRect().height;  // the text laid out
      out.push(performance.now() - start);
      if (replay.dataset.entry !== String(i)) throw new Error('slider did not move to ' + i);
    }
    return out;
  });
  times.sort((a, b2) => a - b2);
  opens.sort((a, b2) => a - b2);
  console.log(JSON.stringify({
    page_MB: fs.statSync(page).size / (1024 * 1024),
    open_ms: opens[1],
    slider_p95_ms: times[Math.floor(times.length * 0.95) - 1],
  }));
} finally {
  await chrome.stop();
}
