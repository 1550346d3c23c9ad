// Read-aloud on the real program: espeak-ng in the host, the audio played by the
// web view, each spoken word marked in the editor while it is heard.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startApp } from './harness.mjs';
import {
  stageFiles, click, typeKeys, addFiles, prepRows, startSession, waitFor, waitForCheckToEnd, switchReadAloudOn,
} from './workspace-helpers.mjs';

// Records in the page every change of the editor's highlights and of the play button.
async function watchPlayback(app) {
  await app.browser.execute(() => {
    const editor = document.getElementById('editor');
    const play = document.getElementById('tts-play-btn');
    window.__tts = { marked: [], most: 0, started: false, stopped: false };
    new MutationObserver(() => {
      const spans = editor.querySelectorAll('.tts-highlight');
      window.__tts.most = Math.max(window.__tts.most, spans.length);
      const text = [...spans].map((s) => s.textContent).join('|');
      if (text && text !== window.__tts.marked.at(-1)) window.__tts.marked.push(text);
    }).observe(editor, { subtree: true, childList: true, characterData: true });
    new MutationObserver(() => {
      const speaking = play.querySelectorAll('rect').length === 2; // the stop icon
      if (speaking) window.__tts.started = true;
      else if (window.__tts.started) window.__tts.stopped = true;
    }).observe(play, { subtree: true, childList: true });
  });
}

const playback = (app) => app.browser.execute(() => window.__tts);

function adjacentTextNodes() {
  let count = 0;
  const walk = (node) => {
    for (let c = node.firstChild; c; c = c.nextSibling) {
      if (c.nodeType === 3 && c.nextSibling && c.nextSibling.nodeType === 3) count++;
      walk(c);
    }
  };
  walk(document.getElementById('editor'));
  return count;
}

test('a marked Norwegian sentence is read with each word marked in turn', async () => {
  const app = await startApp();
  try {
    const b = app.browser;
    await waitForCheckToEnd(app);
    await startSession(app, 'Kari Nordmann');
    await switchReadAloudOn(app);

    await click(app, '#editor');
    await typeKeys(app, 'Første linje.\nJeg liker å lese bøker.');
    const before = await b.execute(() => document.getElementById('editor').innerHTML);
    // Mark the second line (from its start to its end) and press play.
    await b.execute(() => {
      const editor = document.getElementById('editor');
      const walker = document.createTreeWalker(editor, NodeFilter.SHOW_TEXT);
      let node;
      while ((node = walker.nextNode()) && !node.data.startsWith('Jeg'));
      const range = document.createRange();
      range.setStart(node, 0);
      range.setEnd(node, node.data.length);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    });
    await watchPlayback(app);
    await click(app, '#tts-play-btn');

    await waitFor(async () => (await playback(app)).stopped, 'the end of the reading', 30000);
    const seen = await playback(app);
    assert.deepEqual(seen.marked, ['Jeg', 'liker', 'å', 'lese', 'bøker'], 'each word in turn');
    assert.equal(seen.most, 1, 'one highlight at a time');
    assert.equal(await b.execute(() => document.querySelectorAll('#editor .tts-highlight').length), 0);
    assert.equal(await b.execute(adjacentTextNodes), 0, 'text nodes merged again');
    assert.equal(await b.execute(() => document.getElementById('editor').innerHTML), before);
    assert.match(app.output(), /\[TTS\] Playing selection in editor at offset 13\b/);
  } finally {
    await app.stop();
  }
});

test('a second press on play stops the reading at once', async () => {
  const app = await startApp();
  try {
    const b = app.browser;
    await waitForCheckToEnd(app);
    await startSession(app, 'Kari Nordmann');
    await switchReadAloudOn(app);
    await click(app, '#editor');
    await typeKeys(app, 'En ganske lang setning som tar tid å lese opp for eleven.');
    await b.execute(() => getSelection().removeAllRanges());
    await watchPlayback(app);
    await click(app, '#tts-play-btn');
    await waitFor(async () => (await playback(app)).marked.length >= 2, 'the second word');
    await click(app, '#tts-play-btn');
    await waitFor(async () => (await playback(app)).stopped, 'the stop');
    const marked = (await playback(app)).marked.length;
    await new Promise((r) => setTimeout(r, 1000));
    assert.equal((await playback(app)).marked.length, marked, 'no word is marked after the stop');
    assert.equal(await b.execute(() => document.querySelectorAll('#editor .tts-highlight').length), 0);
    assert.equal(await b.execute(() => speechSynthesis.speaking), false);
    assert.match(app.output(), /\[TTS\] Playing whole editor/);

    // The voice list follows the writing language: Nynorsk shares the Bokmål voice.
    const voicesFor = (lang) => b.execute((l) => {
      const select = document.getElementById('language-select');
      select.value = l;
      select.dispatchEvent(new Event('change'));
      return [...document.getElementById('tts-voice-select').options].map((o) => o.textContent);
    }, lang);
    assert.deepEqual(await voicesFor('nn'), ['Norsk bokmål (espeak-ng)']);
    assert.deepEqual(await voicesFor('en'), ['English (UK) (espeak-ng)', 'English (US) (espeak-ng)']);
    assert.deepEqual(await voicesFor('nb'), ['Norsk bokmål (espeak-ng)']);
  } finally {
    await app.stop();
  }
});

// A session with a one-page PDF among the resources, read-aloud on and
// "Min tekst" in the editor.
async function startWithPdf(app) {
  await waitForCheckToEnd(app);
  await addFiles(app, stageFiles(app, [['oppgave-en.pdf']]));
  await waitFor(async () => (await prepRows(app)).length === 1, 'the file');
  await startSession(app, 'Kari Nordmann');
  await switchReadAloudOn(app);
  await click(app, '#editor');
  await typeKeys(app, 'Min tekst');
}

// Until the opened document's page is drawn and its text layer stays (a redraw replaces it).
async function waitForTextLayer(app) {
  const b = app.browser;
  await waitFor(async () => (await b.execute(() => document.getElementById('pdf-page-info').textContent)) !== '–' &&
    b.execute(() => [...document.querySelectorAll('.textLayer span')].some((s) => s.textContent.includes('havet'))),
  'the text layer', 20000);
  await new Promise((r) => setTimeout(r, 1000));
}

// Plays what is marked with `play` and waits for the end: the marking was read
// from outside the editor, which stays as it was, nothing in it marked.
async function readsOutsideEditor(app, play) {
  await watchPlayback(app);
  await play();
  await waitFor(async () => (await playback(app)).stopped, 'the end of the reading', 30000);
  assert.match(app.output(), /\[TTS\] Playing selection outside editor \(e\.g\. PDF\)/, app.output().slice(-2000));
  assert.deepEqual((await playback(app)).marked, [], 'nothing in the editor is marked');
  assert.equal(await app.browser.execute(() => document.getElementById('editor').textContent), 'Min tekst');
}

test('text marked in a PDF is read without marking the editor', async () => {
  const app = await startApp();
  try {
    const b = app.browser;
    await startWithPdf(app);
    await b.execute(() => document.querySelector('.oppgave-pdf-row').click());
    await waitForTextLayer(app);
    const selected = await b.execute(() => {
      const span = [...document.querySelectorAll('.textLayer span')].find((s) => s.textContent.includes('havet'));
      const range = document.createRange();
      range.selectNodeContents(span);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
      return getSelection().toString();
    });
    assert.match(selected, /havet/);
    await readsOutsideEditor(app, () => click(app, '#tts-play-btn'));
  } finally {
    await app.stop();
  }
});

test('text in a PDF is marked by keys alone and read with Alt+L', async () => {
  const app = await startApp();
  try {
    const b = app.browser;
    await startWithPdf(app);
    // The document opens by Enter on its row in the resources (the way there by keys is the keyboard
    // test's): the focus is then in the document.
    if (!(await b.execute(() => document.querySelector('.oppgave-pdf-row').getClientRects().length > 0))) {
      await b.keys(['Alt', 'r']);
    }
    await b.execute(() => document.querySelector('.oppgave-pdf-row').focus());
    await b.keys('Enter');
    await waitForTextLayer(app);
    assert.equal(await b.execute(() => document.activeElement.id), 'pdf-canvas-container');
    const firstText = await b.execute(() => [...document.querySelectorAll('.textLayer span')]
      .map((s) => s.textContent).find((t) => t.trim()).trim());
    const words = firstText.split(/\s+/);
    assert.ok(words.length >= 3, firstText);
    const marked = () => b.execute(() => getSelection().toString().replace(/\s+/g, ' ').trim());

    // Ctrl+Right marks the first word in view, again the next one alone; Ctrl+Left goes back.
    await b.keys(['Control', 'ArrowRight']);
    assert.equal(await marked(), words[0]);
    await b.keys(['Control', 'ArrowRight']);
    assert.equal(await marked(), words[1]);
    await b.keys(['Control', 'ArrowLeft']);
    assert.equal(await marked(), words[0]);
    // Ctrl+Shift+Right widens the marking by a word, Shift+Left takes a letter off.
    await b.keys(['Control', 'Shift', 'ArrowRight']);
    assert.equal(await marked(), words.slice(0, 2).join(' '));
    await b.keys(['Shift', 'ArrowLeft']);
    assert.equal(await marked(), words.slice(0, 2).join(' ').slice(0, -1));
    await b.keys(['Shift', 'ArrowRight']);
    assert.equal(await marked(), words.slice(0, 2).join(' '));
    assert.equal(await b.execute(() => document.activeElement.id), 'pdf-canvas-container', 'the focus stays in the document');

    await readsOutsideEditor(app, () => b.keys(['Alt', 'l']));
  } finally {
    await app.stop();
  }
});
