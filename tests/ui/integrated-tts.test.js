// Read-aloud on the real document (ui/index.html in jsdom) with the real message bus
// and the real speech shim; only the host's synthesizer and the audio element are fakes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { JSDOM } from 'jsdom';
import { ROOT, UI_DIR, APP_ORIGIN } from './helpers/page.js';

const read = (file) => readFileSync(file, 'utf8');
const SCRIPTS = [
  path.join(ROOT, 'src/shell/speech-shim.js'), // installed by the shell at document start
  path.join(UI_DIR, 'mirvel/vocab-seam-core.js'),
  path.join(UI_DIR, 'mirvel/vocab-loader.js'),
  path.join(UI_DIR, 'mirvel/editor-text.js'),
  path.join(UI_DIR, 'integrated-tts.js'),
].map(read);
const INDEX_HTML = read(path.join(UI_DIR, 'index.html'));

const settle = () => new Promise((resolve) => setTimeout(() => setImmediate(resolve), 0));

// The web view's innerText for the editor's markup: a line feed between blocks and for <br>.
function innerText(node) {
  if (node.nodeType === 3) return node.data;
  if (node.nodeName === 'BR') return '\n';
  let out = '';
  for (const child of node.childNodes) {
    const block = child.nodeName === 'DIV' || child.nodeName === 'P';
    if (block && out !== '' && !out.endsWith('\n')) out += '\n';
    out += innerText(child);
  }
  return out;
}

// What the host answers: one word per run of non-space, 400 ms apart, 1 kHz audio.
function fakeSpeech(text) {
  const words = [];
  for (const m of text.matchAll(/\S+/g)) words.push({ start: m.index, length: m[0].length, time_ms: words.length * 400 });
  const samples = Math.max(100, words.length * 400);
  const wav = Buffer.alloc(44 + samples * 2);
  wav.write('RIFF', 0);
  wav.writeUInt32LE(1000, 24);
  return { wav: new Uint8Array(wav), words };
}

async function openPage({ voices = [
  { name: 'Norsk bokmål (espeak-ng)', lang: 'nb-NO' },
  { name: 'English (UK) (espeak-ng)', lang: 'en-GB' },
  { name: 'Microsoft English (US)', lang: 'en-US' },
  { name: 'Deutsch (espeak-ng)', lang: 'de-DE' },
], synthesize } = {}) {
  const dom = new JSDOM(INDEX_HTML, { runScripts: 'outside-only', pretendToBeVisual: true });
  const win = dom.window;
  const logs = [];
  const calls = [];
  const answers = [];
  const audios = [];
  const loads = []; // addresses given to the audio element, with the host calls made by then
  class FakeAudio extends win.EventTarget {
    constructor() { super(); this.currentTime = 0; this.paused = true; this.ended = false; this._src = ''; audios.push(this); }
    get src() { return this._src; }
    set src(value) { this._src = value; this.currentTime = 0; this.ended = false; loads.push({ src: value, calls: calls.length }); }
    play() { this.paused = false; queueMicrotask(() => this.dispatchEvent(new win.Event('playing'))); return Promise.resolve(); }
    pause() { this.paused = true; }
    at(seconds) { this.currentTime = seconds; this.dispatchEvent(new win.Event('timeupdate')); }
    finish() { this.ended = true; this.paused = true; this.dispatchEvent(new win.Event('ended')); }
  }
  win.Audio = FakeAudio;
  win.URL.createObjectURL = () => `blob:${APP_ORIGIN}/x`;
  win.URL.revokeObjectURL = () => {};
  win.requestAnimationFrame = () => 0;
  win.console.log = () => {};
  Object.defineProperty(win.HTMLElement.prototype, 'innerText', { get() { return innerText(this); } });
  win.shell = {
    invoke: async (cmd, args) => { if (cmd === 'log_to_terminal') logs.push(args.msg); return null; },
    speech: {
      voices: async () => voices,
      synthesize: async (text, options) => {
        calls.push({ text, options: { ...options } });
        const answer = await (synthesize ? synthesize(text, options) : fakeSpeech(text));
        answers.push(answer);
        return answer;
      },
    },
  };
  for (const script of SCRIPTS) win.eval(script);
  await new Promise((resolve) => (win.document.readyState === 'loading'
    ? win.document.addEventListener('DOMContentLoaded', resolve) : resolve()));
  await settle();

  const doc = win.document;
  const editor = doc.getElementById('editor');
  // Speech loads only: the warm-up's silence is loaded before any host call.
  const speechLoads = () => loads.filter((l) => l.calls > 0);
  const page = {
    win, doc, editor, logs, calls, audios, speechLoads,
    tts: win.__mirvelTTS,
    send: (message) => win.chrome.runtime.sendMessage(message),
    play: () => doc.getElementById('tts-play-btn').click(),
    highlights: () => [...editor.querySelectorAll('.tts-highlight')].map((h) => h.textContent),
    select(node, start, endNode, end) {
      const range = doc.createRange();
      range.setStart(node, start);
      range.setEnd(endNode, end);
      win.getSelection().removeAllRanges();
      win.getSelection().addRange(range);
    },
    // Text handed to the host, all pieces of all playbacks.
    spoken: () => calls.map((c) => c.text).join(''),
    // Plays the audio piece by piece, word by word; returns the highlights after each word.
    async speakThrough() {
      const seen = [];
      for (let guard = 0; guard < 20 && win.speechSynthesis.speaking; guard++) {
        await settle();
        const audio = audios.at(-1);
        const words = answers[speechLoads().length - 1].words;
        seen.push(page.highlights());
        for (let i = 1; i < words.length; i++) {
          audio.at(words[i].time_ms / 1000);
          seen.push(page.highlights());
        }
        audio.finish();
        await settle();
      }
      return seen;
    },
  };
  page.send({ type: 'FLOATING_TTS_TOGGLED', enabled: true });
  return page;
}

// Text nodes that sit next to each other: what normalising the editor must leave none of.
function adjacentTextNodes(root) {
  let count = 0;
  const walk = (node) => {
    for (let c = node.firstChild; c; c = c.nextSibling) {
      if (c.nodeType === 3 && c.nextSibling && c.nextSibling.nodeType === 3) count++;
      walk(c);
    }
  };
  walk(root);
  return count;
}

test('line feeds of the spoken text are not characters of the editor', async () => {
  const { tts } = await openPage();
  assert.equal(tts.editorOffsetOfSpoken('Første linje\nAndre linje', 13, 0), 12);
  assert.equal(tts.editorOffsetOfSpoken('a\n\nb c', 5, 10), 13);
  assert.equal(tts.editorOffsetOfSpoken('ingen linjeskift', 6, 4), 10);
});

test('voice names lose the first vendor word only', async () => {
  const { tts } = await openPage();
  for (const [name, shown] of [
    ['Google norsk', 'norsk'],
    ['Microsoft Jon Online (Natural) - Norwegian', 'Jon Online (Natural) - Norwegian'],
    ['Stemme Apple Apple ', 'Stemme Apple '],
    ['Nora', 'Nora'],
  ]) assert.equal(tts.displayVoiceName(name), shown);
});

test('the controls follow the switch and the voice list follows the language', async () => {
  const page = await openPage();
  const { doc } = page;
  const controls = doc.getElementById('tts-inline-controls');
  const options = () => [...doc.getElementById('tts-voice-select').options].map((o) => [o.value, o.textContent]);
  assert.equal(controls.classList.contains('hidden'), false);
  page.send({ type: 'FLOATING_TTS_TOGGLED', enabled: false });
  assert.equal(controls.classList.contains('hidden'), true);
  page.send({ type: 'FLOATING_TTS_TOGGLED', enabled: true });

  const nb = options();
  assert.equal(nb.length, 1);
  assert.equal(nb[0][1], 'Norsk bokmål (espeak-ng)');
  page.send({ type: 'LANGUAGE_CHANGED', language: 'nn' });
  assert.deepEqual(options(), nb, 'Nynorsk lists the Bokmål voices');
  page.send({ type: 'LANGUAGE_CHANGED', language: 'en' });
  assert.deepEqual(options().map((o) => o[1]), ['English (UK) (espeak-ng)', 'English (US)']);
  page.send({ type: 'LANGUAGE_CHANGED', language: 'de' });
  assert.deepEqual(options().map((o) => o[1]), ['Deutsch (espeak-ng)']);
  page.send({ type: 'LANGUAGE_CHANGED', language: 'fr' });
  assert.deepEqual(options(), [['__default', 'System Standard']]);
});

test('the whole editor is read and each word is marked in turn, also after a line break', async () => {
  const page = await openPage();
  const original = '<div>Første linje</div><div>Andre <b>linjen</b> her</div>';
  page.editor.innerHTML = original;
  page.play();
  await settle();
  assert.ok(page.logs.includes('[TTS] Playing whole editor'));
  assert.equal(page.spoken(), 'Første linje\nAndre linjen her');
  assert.equal(page.calls[0].options.lang, 'nb-NO', 'the chosen voice decides the language');
  assert.equal(page.calls[0].options.rate, 1);

  const seen = await page.speakThrough();
  assert.deepEqual(seen, [['Første'], ['linje'], ['Andre'], ['linjen'], ['her']],
    'one highlight at a time, on exactly the spoken word');
  assert.deepEqual(page.highlights(), [], 'no highlight after the end');
  assert.equal(adjacentTextNodes(page.editor), 0, 'split text nodes are merged again');
  assert.equal(page.editor.innerHTML, original);
  assert.equal(page.tts.state().currentUtterance, null);
});

test('a selection in the editor is read from its place', async () => {
  const page = await openPage();
  page.editor.innerHTML = '<div>Første linje</div><div>Andre linje her</div>';
  const second = page.editor.childNodes[1].firstChild;
  page.select(second, 6, second, 15); // "linje her"
  page.play();
  await settle();
  assert.ok(page.logs.includes('[TTS] Playing selection in editor at offset 18'));
  assert.equal(page.calls[0].text, 'linje her');
  assert.deepEqual(await page.speakThrough(), [['linje'], ['her']]);
  assert.deepEqual(page.highlights(), []);
});

test('text marked outside the editor is read without marking anything', async () => {
  const page = await openPage();
  page.editor.innerHTML = '<div>Min tekst</div>';
  const layer = page.doc.createElement('div');
  layer.className = 'textLayer';
  layer.innerHTML = '<span>Oppgave en</span>';
  page.doc.body.appendChild(layer);
  page.select(layer.firstChild.firstChild, 0, layer.firstChild.firstChild, 10);
  page.play();
  await settle();
  assert.ok(page.logs.includes('[TTS] Playing selection outside editor (e.g. PDF)'));
  assert.equal(page.calls[0].text, 'Oppgave en');
  assert.deepEqual(await page.speakThrough(), [[], []]);
  assert.equal(page.editor.innerHTML, '<div>Min tekst</div>');
});

test('nothing to read: an empty editor speaks nothing, a selection of spaces reads the editor', async () => {
  const page = await openPage();
  page.play();
  await settle();
  assert.ok(page.logs.includes('[TTS] Playing whole editor'));
  assert.equal(page.calls.length, 0);

  page.editor.innerHTML = '<div>Hei   du</div>';
  const text = page.editor.firstChild.firstChild;
  page.select(text, 3, text, 6);
  page.play();
  await settle();
  assert.equal(page.calls[0].text, 'Hei   du');
});

test('play toggles: a second press stops, the next starts again from the marked text', async () => {
  const page = await openPage();
  page.editor.innerHTML = '<div>en to tre fire</div>';
  const playButton = page.doc.getElementById('tts-play-btn');
  page.play();
  await settle();
  await settle();
  assert.deepEqual(page.highlights(), ['en']);
  assert.ok(playButton.querySelectorAll('rect').length === 2, 'play shows the stop icon while speaking');
  page.play();
  await settle();
  assert.deepEqual(page.highlights(), []);
  assert.equal(adjacentTextNodes(page.editor), 0);
  assert.ok(playButton.querySelector('path'), 'the triangle is back');
  page.audios[0].at(1.0); // late audio events of the stopped playback mark nothing
  assert.deepEqual(page.highlights(), []);

  page.play();
  await settle();
  assert.equal(page.calls.length, 2);
  assert.deepEqual(await page.speakThrough(), [['en'], ['to'], ['tre'], ['fire']]);
});

test('the stop button stops even before speech has started', async () => {
  let release;
  const page = await openPage({ synthesize: (text) => new Promise((resolve) => { release = () => resolve(fakeSpeech(text)); }) });
  page.editor.innerHTML = '<div>sen start</div>';
  page.play();
  await settle();
  page.doc.getElementById('tts-stop-btn').click();
  release();
  await settle();
  await settle();
  assert.equal(page.speechLoads().length, 0, 'nothing is played after stop');
  assert.deepEqual(page.highlights(), []);
});

test('the speed is read when a playback starts', async () => {
  const page = await openPage();
  const slider = page.doc.getElementById('tts-speed');
  const label = page.doc.getElementById('tts-speed-label');
  assert.equal(label.textContent, '1.0x');
  slider.value = '1.5';
  slider.dispatchEvent(new page.win.Event('input'));
  assert.equal(label.textContent, '1.5x');
  page.editor.innerHTML = '<div>fort og gæli</div>';
  page.play();
  await settle();
  slider.value = '0.7';
  slider.dispatchEvent(new page.win.Event('input'));
  assert.equal(label.textContent, '0.7x');
  assert.equal(page.calls[0].options.rate, 1.5);
  await page.speakThrough();
  page.play();
  await settle();
  assert.equal(page.calls[1].options.rate, 0.7);
});

test('switching read-aloud off or a synthesis error stops and cleans up', async (t) => {
  await t.test('switched off', async () => {
    const page = await openPage();
    page.editor.innerHTML = '<div>en to tre</div>';
    page.play();
    await settle();
    await settle();
    assert.deepEqual(page.highlights(), ['en']);
    page.send({ type: 'FLOATING_TTS_TOGGLED', enabled: false });
    assert.deepEqual(page.highlights(), []);
    assert.equal(page.win.speechSynthesis.speaking, false);
    assert.ok(page.doc.getElementById('tts-inline-controls').classList.contains('hidden'));
  });
  await t.test('synthesis error', async () => {
    const page = await openPage({ synthesize: () => Promise.reject('Speech synthesis failed') });
    page.win.console.error = () => {};
    page.editor.innerHTML = '<div>en to</div>';
    page.play();
    await settle();
    await settle();
    assert.equal(page.tts.state().currentUtterance, null);
    assert.deepEqual(page.highlights(), []);
    page.play(); // usable again
    await settle();
    assert.equal(page.calls.length, 2);
  });
});

test('a word that cannot be marked is logged and speech goes on', async () => {
  const page = await openPage();
  page.editor.innerHTML = '<div>en to</div>';
  page.play();
  await settle();
  await settle();
  const original = page.doc.createRange;
  page.doc.createRange = function () {
    const range = original.call(page.doc);
    range.extractContents = () => { throw new Error('refused'); };
    return range;
  };
  page.audios[0].at(0.4);
  page.doc.createRange = original;
  assert.ok(page.logs.includes('[TTS] Highlighting error: refused'));
  page.audios[0].finish();
  await settle();
  assert.equal(page.win.speechSynthesis.speaking, false);
});
