// The real program read from outside over the accessibility bus (AT-SPI), as a screen
// reader such as Orca reads it, and read-aloud sharing the voice with a screen reader.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import { BINARIES, makeHome, startApp, removeTempDir } from './harness.mjs';
import { readTree, setScreenReaderFlag, startSessionBus, watchEvents } from './atspi.mjs';
import {
  click, sleep, startSession, switchReadAloudOn, typeKeys, waitFor, waitForCheckToEnd,
} from './workspace-helpers.mjs';

let bus;
before(() => { bus = startSessionBus(); });
after(() => bus.stop());

// [role, name, states the object must have]
const PREPARATION = [
  ['entry', 'Fullt navn:', ['single-line', 'editable', 'focusable']],
  ['push button', 'Legg til fil (PDF/Word)', ['focusable']],
  ['push button', 'Avslutt program', ['focusable']],
  ['push button', 'Start skriveøkt', ['focusable']],
];
const WORKSPACE = [
  ['entry', 'Teksten din', ['multi-line', 'editable', 'focusable']],
  ['tool bar', 'Verktøylinje', []],
  ['toggle button', 'Fet', ['focusable']],
  ['toggle button', 'Kursiv', ['focusable']],
  ['toggle button', 'Understrek', ['focusable']],
  ['push button', 'Les opp markert tekst', ['focusable']],
  ['push button', 'Stopp opplesning', ['focusable']],
  ['slider', 'Hastighet', ['focusable']],
  ['combo box', 'Stemme', ['focusable']],
  ['combo box', 'Skrivespråk', ['focusable']],
  ['push button', 'Ordbok', ['focusable']],
  ['push button', 'Avslutt og lever', ['focusable']],
];
const DELIVERY = [
  ['dialog', 'Ferdig med skriveøkten?', []],
  ['push button', 'Tilbake til oppgaven', ['focusable']],
  ['push button', 'Lever nå', ['focusable']],
];

// The expected objects that the tree lacks, or has without a needed state.
function missing(tree, expected) {
  return expected.filter(([role, name, states]) => !tree.some((node) => node.role === role && node.name === name &&
    node.states.includes('showing') && states.every((s) => node.states.includes(s))))
    .map(([role, name]) => `${role} "${name}"`);
}

describe('the program over the accessibility bus', () => {
  test('a screen reader finds each screen\'s controls by role and Norwegian name', async () => {
    const app = await startApp({ env: bus.env });
    try {
      await waitForCheckToEnd(app);
      let tree = readTree(bus, app.pid(), ['Start skriveøkt']);
      assert.deepEqual(missing(tree, PREPARATION), [], JSON.stringify(tree));

      await startSession(app, 'Kari Nordmann');
      await switchReadAloudOn(app);
      tree = readTree(bus, app.pid(), ['Teksten din', 'Stemme']);
      assert.deepEqual(missing(tree, WORKSPACE), [], JSON.stringify(tree));

      await click(app, '#export-btn');
      tree = readTree(bus, app.pid(), ['Lever nå']);
      assert.deepEqual(missing(tree, DELIVERY), [], JSON.stringify(tree));
    } finally {
      await app.stop();
    }
  });

  test('the release build is read the same way', { skip: !fs.existsSync(BINARIES.release) && 'no release build' }, async () => {
    const home = makeHome();
    const program = spawn(BINARIES.release, [], { env: { ...process.env, ...bus.env, HOME: home }, stdio: 'ignore' });
    try {
      const tree = readTree(bus, program.pid, ['Start skriveøkt']);
      assert.deepEqual(missing(tree, PREPARATION), [], JSON.stringify(tree));
    } finally {
      program.kill('SIGKILL');
      removeTempDir(home);
    }
  });
});

// Records in the page each word read-aloud marks, in order.
async function watchMarks(app) {
  await app.browser.execute(() => {
    const editor = document.getElementById('editor');
    window.__marked = [];
    new MutationObserver(() => {
      const span = editor.querySelector('.tts-highlight');
      if (span && span.textContent !== window.__marked.at(-1)) window.__marked.push(span.textContent);
    }).observe(editor, { subtree: true, childList: true });
  });
}
const marked = (app) => app.browser.execute(() => window.__marked);
const speech = (app) => app.browser.execute(() => ({
  screenReader: window.__mirvelTTS.state().screenReaderRunning,
  paused: speechSynthesis.paused,
  speaking: speechSynthesis.speaking,
}));

// The events a screen reader speaks on: a text change, a new focus, a new name.
const SPOKEN_EVENTS = ['object:text-changed', 'object:state-changed:focused', 'object:property-change:accessible-name'];

describe('read-aloud beside a screen reader', () => {
  const TEXT = 'En lang setning som leses opp ord for ord mens eleven hører etter og følger med i teksten sin.';

  test('pauses when a key or the focus makes the screen reader speak, and goes on from there', async () => {
    setScreenReaderFlag(bus, true);  // as the exam session does before the program starts
    const app = await startApp({ env: bus.env });
    try {
      const b = app.browser;
      await waitFor(async () => (await speech(app)).screenReader, 'the page to know of the screen reader');
      await waitForCheckToEnd(app);
      await startSession(app, 'Kari Nordmann');
      await switchReadAloudOn(app);
      await click(app, '#editor');
      await typeKeys(app, TEXT);
      await b.execute(() => getSelection().removeAllRanges());
      await watchMarks(app);

      // While it reads, the program gives the screen reader nothing to say: no text
      // change, focus or name change (the word marks are not text changes).
      const events = await watchEvents(bus, app.pid(), SPOKEN_EVENTS);
      await b.keys(['Alt', 'l']);  // the read-aloud shortcut, from the editor
      await waitFor(async () => (await marked(app)).length >= 3, 'the third word', 30000);
      assert.deepEqual(await events.stop(), [], 'events a screen reader would speak');

      // Tab moves the focus: the screen reader speaks, read-aloud waits.
      await b.keys('Tab');
      await waitFor(async () => (await speech(app)).paused, 'the pause');
      const atPause = (await marked(app)).length;
      await sleep(1500);
      assert.equal((await marked(app)).length, atPause, 'a word was marked during the pause');
      assert.equal((await speech(app)).speaking, true, 'the reading was stopped, not paused');
      assert.match(app.output(), /\[TTS\] Paused for the screen reader/);

      // The shortcut goes on from the paused word, to the end.
      await b.keys(['Alt', 'l']);
      await waitFor(async () => !(await speech(app)).speaking, 'the end of the reading', 60000);
      const words = await marked(app);
      assert.deepEqual(words, TEXT.replace(/[.]/g, '').split(' '), 'every word once, in order');

      // The shortcut during reading stops it; it does not pause and go on.
      await click(app, '#editor');
      await b.keys(['Alt', 'l']);
      await waitFor(async () => (await speech(app)).speaking && (await marked(app)).length > words.length, 'a new reading');
      await b.keys(['Alt', 'l']);
      await waitFor(async () => !(await speech(app)).speaking, 'the stop');
      assert.equal(await b.execute(() => window.__mirvelTTS.state().pausedForScreenReader), false);

      // The screen reader ends: keys no longer pause the reading.
      setScreenReaderFlag(bus, false);
      await waitFor(async () => !(await speech(app)).screenReader, 'the page to know the screen reader is gone');
      await b.keys(['Alt', 'l']);
      await waitFor(async () => (await speech(app)).speaking, 'the reading');
      await b.keys('Tab');
      await sleep(800);
      assert.deepEqual(await speech(app), { screenReader: false, paused: false, speaking: true });
    } finally {
      setScreenReaderFlag(bus, false);
      await app.stop();
    }
  });
});
