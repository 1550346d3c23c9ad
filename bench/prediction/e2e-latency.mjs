// Keystroke to visible dropdown on the real program: from the key's keydown
// in the page to the first animation frame after the dropdown got its class
// `visible` (the frame that paints it). Run under a display
// (scripts/with-display); prints bench lines.
import path from 'node:path';
import { startApp } from '../../tests/e2e/harness.mjs';
import { click, startSession, waitFor, waitForCheckToEnd, sleep, typeKeys } from '../../tests/e2e/workspace-helpers.mjs';

const WORDS = ['skol', 'hjem', 'fotb', 'venn', 'somm', 'arbe', 'lære', 'fami', 'spil', 'kjør', 'byen', 'gamm'];
const TARGET_MS = 150;

const binary = path.resolve(process.env.TAVLIO_BENCH_BUILD || 'build-test', 'tavlio');
const app = await startApp({ env: { TAVLIO_E2E_BINARY: binary } });
try {
  const b = app.browser;
  await waitForCheckToEnd(app);
  await startSession(app, 'Kari Nordmann');
  await click(app, '#ordbok-btn');
  await click(app, '#ordbok-settings-toggle');
  await click(app, '#toggle-prediction + .slider');
  await click(app, '#close-ordbok');
  await waitFor(() => b.execute(() => window.__mirvelVocab.getWordList().length > 1000), 'the vocabulary');
  await sleep(1500); // let the page's start-up work settle
  // The engine's share of each run, for the diagnostics line.
  await b.execute(() => {
    const engine = window.__mirvelPredictionEngine;
    const predict = engine.predict;
    engine.predict = (text) => {
      const start = performance.now();
      try { return predict(text); } finally { window.__enginePredictMs = performance.now() - start; }
    };
  });
  const engineTimes = [];

  const times = [];
  for (const word of WORDS) {
    await b.execute(() => document.getElementById('editor').replaceChildren());
    await click(app, '#editor');
    await typeKeys(app, 'Jeg ' + word.slice(0, -1));
    await sleep(250);
    await b.keys('Escape');
    await b.execute(() => {
      const probe = (window.__predictionProbe = {});
      const dropdown = document.getElementById('mirvel-prediction-dropdown');
      window.addEventListener('keydown', () => { probe.key = performance.now(); }, { capture: true, once: true });
      new MutationObserver((changes, observer) => {
        if (!dropdown.classList.contains('visible')) return;
        observer.disconnect();
        requestAnimationFrame(() => { probe.shown = performance.now(); });
      }).observe(dropdown, { attributes: true, attributeFilter: ['class'] });
    });
    await b.keys(word.slice(-1));
    await waitFor(() => b.execute(() => window.__predictionProbe.shown), 'the dropdown for ' + word, 5000);
    times.push(await b.execute(() => window.__predictionProbe.shown - window.__predictionProbe.key));
    engineTimes.push(await b.execute(() => window.__enginePredictMs));
  }
  console.error('per word (ms): ' + WORDS.map((word, i) => `${word} ${times[i].toFixed(0)} (engine ${engineTimes[i].toFixed(0)})`).join(', '));
  const sorted = times.slice().sort((x, y) => x - y);
  const median = sorted[Math.floor(sorted.length / 2)];
  const worst = sorted[sorted.length - 1];
  console.log(`prediction_e2e_keystroke_to_dropdown_median: ${median.toFixed(0)} ms (target: < ${TARGET_MS} ms)`);
  console.log(`prediction_e2e_keystroke_to_dropdown_max: ${worst.toFixed(0)} ms (target: < ${TARGET_MS} ms)`);
} finally {
  await app.stop();
}
