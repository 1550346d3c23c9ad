// Spell check on a 1,000-word Bokmål essay in the real program. A key is
// pressed at the end of the text; the time runs from the key's release (where
// the quiet period starts) and from its press to the frame after the new
// marks are drawn. Also the check and the placing of the bars alone.
import fs from 'node:fs';
import { startApp } from '../../tests/e2e/harness.mjs';
import { waitFor, sleep } from '../../tests/e2e/workspace-helpers.mjs';

const ROUNDS = 11;
// 1,000 words of the essay in paragraphs of 100 words, each paragraph
// followed by a sentence with one error of each kind.
function essay() {
  const words = fs.readFileSync('bench/language/essay-nb.txt', 'utf8').split(/\s+/).filter(Boolean);
  const errors = 'Vi har en hus. Hun kan spiser nå. Vi så en fotball kamp i går. Eg liker skolen. Han skal adare dem. Jeg likr fisk.'.split(' ');
  const paragraphs = [];
  let next = 0;
  for (let total = 0; total < 1000;) {
    const paragraph = [];
    for (let i = 0; i < 100 - errors.length && total < 1000; i++, total++) paragraph.push(words[next++ % words.length]);
    for (let i = 0; i < errors.length && total < 1000; i++, total++) paragraph.push(errors[i]);
    paragraphs.push(paragraph.join(' '));
  }
  return paragraphs;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function main() {
  const env = process.env.TAVLIO_BENCH_BINARY ? { TAVLIO_E2E_BINARY: process.env.TAVLIO_BENCH_BINARY } : {};
  const app = await startApp({ env });
  const b = app.browser;
  try {
    await sleep(700); // the recovery check
    await (await b.$('#student-name')).setValue('Bench Mark');
    await (await b.$('#start-session-btn')).click();
    await waitFor(() => b.execute(() => window.__mirvelSpell.validWordsSize() > 10000), 'the vocabulary', 30000);
    await (await b.$('#toggle-spellcheck + .slider')).click();
    await (await b.$('#editor')).click();
    await b.execute((paragraphs) => {
      const editor = document.getElementById('editor');
      editor.focus();
      paragraphs.forEach((p, i) => {
        if (i > 0) document.execCommand('insertParagraph');
        document.execCommand('insertText', false, p);
      });
      // Records the last key press and the frame after the next bars appear.
      const timing = { keydown: 0, keyup: 0, drawn: 0 };
      document.addEventListener('keydown', () => { timing.keydown = performance.now(); timing.drawn = 0; }, true);
      document.addEventListener('keyup', () => { timing.keyup = performance.now(); }, true);
      new MutationObserver((changes) => {
        if (!timing.keydown || timing.drawn) return;
        const added = changes.some((c) => [...c.addedNodes].some((n) => n.classList?.contains('mv-spell-dot')));
        if (added) requestAnimationFrame(() => { if (!timing.drawn) timing.drawn = performance.now(); });
      }).observe(document.body, { childList: true, subtree: true });
      window.__benchTiming = timing;
    }, essay());
    const words = await b.execute(() => document.getElementById('editor').innerText.trim().split(/\s+/).length);
    if (words < 1000) throw new Error('the text has ' + words + ' words');
    await waitFor(() => b.execute(() => window.__mirvelSpell.state().markers > 0), 'the first marks', 10000);

    const keyToMarks = [];
    const fromRelease = [];
    for (let round = 0; round < ROUNDS; round++) {
      await b.keys(round % 2 ? 'Backspace' : 'x');
      await waitFor(() => b.execute(() => window.__benchTiming.drawn > 0), 'the marks', 5000);
      const t = await b.execute(() => window.__benchTiming);
      keyToMarks.push(t.drawn - t.keydown);
      fromRelease.push(t.drawn - t.keyup);
      await sleep(200);
    }

    // The check and the placing of the bars, synchronous, without the frame.
    const checkOnly = [];
    for (let round = 0; round < ROUNDS; round++) {
      checkOnly.push(await b.execute(() => {
        const start = performance.now();
        window.__mirvelSpell.recheck();
        return performance.now() - start;
      }));
    }
    const markers = await b.execute(() => window.__mirvelSpell.state().markers);
    const line = (name, value, unit, target) => console.log(`${name}: ${value} ${unit} (target: < ${target} ${unit})`);
    line('spellcheck key release to drawn marks, 1000 words, median', median(fromRelease).toFixed(0), 'ms', 900);
    line('spellcheck key release to drawn marks, 1000 words, worst', Math.max(...fromRelease).toFixed(0), 'ms', 900);
    line('spellcheck key press to drawn marks, 1000 words, median', median(keyToMarks).toFixed(0), 'ms', 900);
    line('spellcheck check and bar placement, 1000 words, median', median(checkOnly).toFixed(1), 'ms', 100);
    console.error(`(${words} words, ${markers} marks, ${ROUNDS} rounds)`);
  } finally {
    await app.stop();
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
