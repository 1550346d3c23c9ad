// Play to first audio on the real program: from the click on the play button to the
// first word's highlight, which the page sets when the audio starts playing.
// Run under a display (scripts/with-display); prints two bench lines.
import path from 'node:path';
import { startApp } from '../../tests/e2e/harness.mjs';
import { click, startSession, waitFor, waitForCheckToEnd, sleep } from '../../tests/e2e/workspace-helpers.mjs';

const SENTENCE = 'Når elevene skriver en lang tekst på skolen, kan de få den lest høyt for å høre om setningene flyter.';
const ROUNDS = 7;

// The program of the build being benchmarked (TAVLIO_BENCH_BUILD, as bench/speech/run).
const binary = path.resolve(process.env.TAVLIO_BENCH_BUILD || 'build-test', 'tavlio');
const app = await startApp({ env: { TAVLIO_E2E_BINARY: binary } });
try {
  const b = app.browser;
  await waitForCheckToEnd(app);
  await startSession(app, 'Kari Nordmann');
  await click(app, '#ordbok-btn');
  await click(app, '#ordbok-settings-toggle');
  await b.execute(() => document.getElementById('toggle-floating-tts').click());
  await waitFor(() => b.execute(() => speechSynthesis.getVoices().length > 0), 'the voices');
  await click(app, '#close-ordbok');
  await b.execute((text) => { document.getElementById('editor').textContent = text; }, SENTENCE);
  await sleep(3000); // let the start-up work of the page (vocabulary) finish

  const times = [];
  for (let i = 0; i < ROUNDS; i++) {
    await b.execute(() => {
      getSelection().removeAllRanges();
      const probe = (window.__speechProbe = {});
      document.getElementById('tts-play-btn').addEventListener('click', () => { probe.click = performance.now(); },
        { capture: true, once: true });
      new MutationObserver((changes, observer) => {
        if (!document.querySelector('#editor .tts-highlight')) return;
        probe.firstWord = performance.now();
        observer.disconnect();
      }).observe(document.getElementById('editor'), { subtree: true, childList: true });
    });
    await click(app, '#tts-play-btn');
    await waitFor(() => b.execute(() => window.__speechProbe.firstWord), 'the first word', 10000);
    times.push(await b.execute(() => window.__speechProbe.firstWord - window.__speechProbe.click));
    await click(app, '#tts-play-btn'); // stop
    await sleep(300);
  }
  const rest = times.slice(1).sort((x, y) => x - y);
  console.log(`speech_e2e_play_to_first_audio_first: ${times[0].toFixed(0)} ms (target: < 300 ms)`);
  console.log(`speech_e2e_play_to_first_audio_median: ${rest[Math.floor(rest.length / 2)].toFixed(0)} ms (target: < 300 ms)`);
} finally {
  await app.stop();
}
