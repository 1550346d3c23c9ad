// The page's speech synthesis backed by the host: run in a fresh context with a fake
// host (window.shell.speech) and a fake Audio element whose clock the tests move.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';
import { APP_ORIGIN } from './helpers/page.js';

const SHIM = readFileSync(new URL('../../src/shell/speech-shim.js', import.meta.url), 'utf8');
const RATE = 1000; // samples per second of the fake WAVs: small buffers

function wavBytes(seconds) {
  const samples = Math.round(seconds * RATE);
  const bytes = Buffer.alloc(44 + samples * 2);
  bytes.write('RIFF', 0);
  bytes.writeUInt32LE(36 + samples * 2, 4);
  bytes.write('WAVEfmt ', 8);
  bytes.writeUInt32LE(16, 16);
  bytes.writeUInt16LE(1, 20);
  bytes.writeUInt16LE(1, 22);
  bytes.writeUInt32LE(RATE, 24);
  bytes.writeUInt32LE(RATE * 2, 28);
  bytes.writeUInt16LE(2, 32);
  bytes.writeUInt16LE(16, 34);
  bytes.write('data', 36);
  bytes.writeUInt32LE(samples * 2, 40);
  return new Uint8Array(bytes);
}

// What the host would answer: one word per run of non-space, 400 ms apart.
function fakeSpeech(text) {
  const words = [];
  for (const m of text.matchAll(/\S+/g)) words.push({ start: m.index, length: m[0].length, time_ms: words.length * 400 });
  return { wav: wavBytes(Math.max(0.1, words.length * 0.4)), words };
}

// Objects made inside the page's context have that context's prototypes.
const plain = (value) => JSON.parse(JSON.stringify(value));
// After pending timers (the shim lists voices on a zero timer) and then all promise work.
const settle = () => new Promise((resolve) => setTimeout(() => setImmediate(resolve), 0));

async function makePage({ host = 'auto', voicesReady = null, voices = [{ name: 'Norsk bokmål (espeak-ng)', lang: 'nb-NO' }, { name: 'English (UK) (espeak-ng)', lang: 'en-GB' }] } = {}) {
  const audios = [];
  const loads = []; // every address given to an audio element, with the host calls made by then
  const frames = [];
  const urls = { live: new Set(), made: 0 };
  const calls = [];
  const pendingSynth = [];

  class FakeAudio extends EventTarget {
    constructor() {
      super();
      this._src = '';
      this.currentTime = 0;
      this.paused = true;
      this.ended = false;
      this.playResult = Promise.resolve();
      audios.push(this);
    }
    get src() { return this._src; }
    set src(value) {
      this._src = value;
      this.currentTime = 0;
      this.ended = false;
      loads.push({ src: value, calls: calls.length });
    }
    play() {
      this.paused = false;
      queueMicrotask(() => this.dispatchEvent(new Event('playing')));
      return this.playResult;
    }
    pause() { this.paused = true; }
    at(seconds) {
      this.currentTime = seconds;
      this.dispatchEvent(new Event('timeupdate'));
    }
    finish() {
      this.ended = true;
      this.paused = true;
      this.dispatchEvent(new Event('ended'));
    }
  }

  const speech = {
    voices: async () => { await voicesReady; return voices; },
    synthesize(text, options) {
      calls.push({ text, options });
      if (host === 'auto') return Promise.resolve(fakeSpeech(text));
      return new Promise((resolve, reject) => pendingSynth.push({ text, resolve, reject }));
    },
  };

  const window = {
    Event, EventTarget, Blob, atob, console, setTimeout, Promise, Uint8Array,
    Audio: FakeAudio,
    URL: {
      createObjectURL() { const url = `blob:${APP_ORIGIN}/${++urls.made}`; urls.live.add(url); return url; },
      revokeObjectURL(url) { urls.live.delete(url); },
    },
    requestAnimationFrame(fn) { frames.push(fn); return frames.length; },
    document: { documentElement: { lang: 'nb' } },
    shell: host === null ? undefined : { speech },
  };
  window.window = window;
  vm.createContext(window);
  vm.runInContext(SHIM, window);
  await settle(); // voices listed, audio warmed up
  // Addresses loaded for speech; the warm-up's silence comes before any host call.
  const speechLoads = () => loads.filter((l) => l.calls > 0);
  return { window, audios, loads, speechLoads, frames, urls, calls, pendingSynth, speech };
}

// Records every event of an utterance, through both onX properties and listeners.
function record(utterance) {
  const seen = [];
  const viaProperty = [];
  for (const type of ['start', 'boundary', 'end', 'error', 'pause', 'resume']) {
    utterance['on' + type] = (e) => viaProperty.push(e.type);
    utterance.addEventListener(type, (e) => seen.push(e));
  }
  return { seen, viaProperty, types: () => seen.map((e) => e.type) };
}

test('voices come from the host and are announced once loaded', async () => {
  let release;
  const page = await makePage({ voicesReady: new Promise((resolve) => { release = resolve; }) });
  const { speechSynthesis } = page.window;
  assert.equal(speechSynthesis.getVoices().length, 0);
  let announced = 0;
  speechSynthesis.onvoiceschanged = () => announced++;
  speechSynthesis.addEventListener('voiceschanged', () => announced++);
  release();
  await settle();
  assert.equal(announced, 2);
  const voices = speechSynthesis.getVoices();
  assert.deepEqual(plain(voices.map((v) => [v.name, v.lang, v.default, v.localService])), [
    ['Norsk bokmål (espeak-ng)', 'nb-NO', true, true],
    ['English (UK) (espeak-ng)', 'en-GB', false, true],
  ]);
  assert.equal(new Set(voices.map((v) => v.voiceURI)).size, 2, 'voice URIs are distinct');
});

test('voices are asked for again when the host was not there yet', async () => {
  const page = await makePage({ host: null });
  await settle();
  assert.equal(page.window.speechSynthesis.getVoices().length, 0);
  page.window.shell = { speech: page.speech };
  page.window.speechSynthesis.getVoices();
  await settle();
  assert.equal(page.window.speechSynthesis.getVoices().length, 2);
});

test('an utterance starts with the audio, marks each word at its time and ends with it', async () => {
  const page = await makePage();
  const { speechSynthesis, SpeechSynthesisUtterance } = page.window;
  await settle();
  const u = new SpeechSynthesisUtterance('Blåbær 😀 er godt');
  u.voice = speechSynthesis.getVoices()[1];
  u.lang = 'nb';
  u.rate = 1.5;
  const events = record(u);
  speechSynthesis.speak(u);
  assert.equal(speechSynthesis.speaking, true);
  await settle();

  assert.deepEqual(plain(page.calls), [{ text: 'Blåbær 😀 er godt', options: { lang: 'en-GB', rate: 1.5, pitch: 1, volume: 1 } }]);
  assert.equal(page.speechLoads().length, 1);
  const audio = page.audios.at(-1);
  assert.ok(page.urls.live.has(audio.src), 'plays from a blob address');
  assert.deepEqual(events.types(), ['start', 'boundary'], 'the first word is marked as the audio starts');

  audio.at(0.2);
  assert.equal(events.types().length, 2, 'the second word is not marked before its time');
  audio.at(0.39);
  audio.at(0.85);
  const boundaries = events.seen.filter((e) => e.type === 'boundary');
  assert.deepEqual(boundaries.map((e) => [e.name, e.charIndex, e.charLength]), [
    ['word', 0, 6], ['word', 7, 2], ['word', 10, 2],
  ]);
  assert.ok(boundaries.every((e) => e.utterance === u));

  audio.finish();
  assert.deepEqual(events.types(), ['start', 'boundary', 'boundary', 'boundary', 'boundary', 'end']);
  assert.deepEqual(events.viaProperty, events.types());
  assert.equal(speechSynthesis.speaking, false);
  assert.equal(page.urls.live.size, 0, 'the object address is released');
});

test('boundaries are also driven by animation frames between time updates', async () => {
  const page = await makePage();
  const { speechSynthesis, SpeechSynthesisUtterance } = page.window;
  const u = new SpeechSynthesisUtterance('en to tre');
  const events = record(u);
  speechSynthesis.speak(u);
  await settle();
  const audio = page.audios[0];
  audio.currentTime = 0.45; // no timeupdate event
  page.frames.splice(0).forEach((fn) => fn(0));
  assert.equal(events.seen.filter((e) => e.type === 'boundary').length, 2);
  assert.ok(page.frames.length > 0, 'polling goes on while playing');
});

test('a long text is spoken piece by piece with offsets into the whole text', async () => {
  const page = await makePage();
  const { speechSynthesis, SpeechSynthesisUtterance } = page.window;
  const first = 'Første setning er kort. ';
  const second = 'ord '.repeat(100).trim(); // 399 units: split at white space
  const text = first + second + '\n\nSiste linje.';
  const u = new SpeechSynthesisUtterance(text);
  const events = record(u);
  speechSynthesis.speak(u);
  await settle();
  assert.equal(page.calls[0].text, first, 'the first sentence alone, so speech starts fast');
  assert.equal(page.calls.length, 2, 'the next piece is prepared while the first plays');
  assert.equal(page.calls.map((c) => c.text).join(''), text.slice(0, page.calls.map((c) => c.text).join('').length));

  for (let i = 0; i < 10 && speechSynthesis.speaking; i++) {
    await settle();
    page.audios.at(-1).finish();
    await settle();
  }
  assert.equal(speechSynthesis.speaking, false);
  assert.ok(page.calls.every((c) => c.text.length <= 300));
  assert.equal(page.calls.map((c) => c.text).join('').trim(), text.trim());

  const spoken = events.seen.filter((e) => e.type === 'boundary').map((e) => text.substr(e.charIndex, e.charLength));
  assert.deepEqual(spoken, text.match(/\S+/g), 'every word once, in order, at its place in the whole text');
  const times = events.seen.filter((e) => e.type === 'boundary').map((e) => e.elapsedTime);
  assert.ok(times.every((t, i) => i === 0 || t > times[i - 1]), 'elapsed time grows across pieces');
  assert.equal(events.types().at(-1), 'end');
  assert.equal(events.types().filter((t) => t === 'start').length, 1);
  assert.equal(page.urls.live.size, 0);
});

test('a long opening sentence is split at its first clause so speech starts soon', async () => {
  const page = await makePage();
  const { speechSynthesis, SpeechSynthesisUtterance } = page.window;
  const text = 'Når elevene skriver en lang tekst på skolen, kan de få den lest høyt for å høre om setningene flyter.';
  const u = new SpeechSynthesisUtterance(text);
  const events = record(u);
  speechSynthesis.speak(u);
  await settle();
  assert.deepEqual(page.calls.map((c) => c.text), [
    'Når elevene skriver en lang tekst på skolen, ',
    'kan de få den lest høyt for å høre om setningene flyter.',
  ]);
  for (let i = 0; i < 3 && speechSynthesis.speaking; i++) {
    page.audios[0].finish();
    await settle();
  }
  const spoken = events.seen.filter((e) => e.type === 'boundary').map((e) => text.substr(e.charIndex, e.charLength));
  assert.deepEqual(spoken, text.match(/\S+/g));
});

test('cancel stops the current utterance and drops the queued ones', async () => {
  const page = await makePage();
  const { speechSynthesis, SpeechSynthesisUtterance } = page.window;
  const a = new SpeechSynthesisUtterance('en to tre fire');
  const b = new SpeechSynthesisUtterance('fem seks');
  const ea = record(a);
  const eb = record(b);
  speechSynthesis.speak(a);
  speechSynthesis.speak(b);
  assert.equal(speechSynthesis.pending, true);
  await settle();
  const audio = page.audios[0];
  speechSynthesis.cancel();
  assert.equal(speechSynthesis.speaking, false);
  assert.equal(speechSynthesis.pending, false);
  assert.ok(audio.paused);
  assert.equal(page.urls.live.size, 0);
  audio.at(1.5); // late events of the stopped audio change nothing
  audio.finish();
  await settle();
  assert.deepEqual(ea.types(), ['start', 'boundary', 'error']);
  assert.equal(ea.seen.at(-1).error, 'interrupted');
  assert.deepEqual(eb.types(), ['error']);
  assert.equal(eb.seen[0].error, 'canceled');

  // The synthesizer is usable again at once.
  const c = new SpeechSynthesisUtterance('igjen');
  const ec = record(c);
  speechSynthesis.speak(c);
  await settle();
  page.audios.at(-1).finish();
  assert.deepEqual(ec.types(), ['start', 'boundary', 'end']);
});

test('cancel while the host is still synthesising drops the late answer', async () => {
  const page = await makePage({ host: 'manual' });
  const { speechSynthesis, SpeechSynthesisUtterance } = page.window;
  const u = new SpeechSynthesisUtterance('sent svar');
  const events = record(u);
  speechSynthesis.speak(u);
  await settle();
  speechSynthesis.cancel();
  page.pendingSynth[0].resolve(fakeSpeech('sent svar'));
  await settle();
  assert.equal(page.speechLoads().length, 0, 'nothing is played');
  assert.deepEqual(events.types(), ['error']);
  assert.equal(events.seen[0].error, 'canceled');
});

test('utterances in the queue are spoken one after another', async () => {
  const page = await makePage();
  const { speechSynthesis, SpeechSynthesisUtterance } = page.window;
  const order = [];
  for (const text of ['en', 'to']) {
    const u = new SpeechSynthesisUtterance(text);
    u.onstart = () => order.push('start ' + text);
    u.onend = () => order.push('end ' + text);
    speechSynthesis.speak(u);
  }
  await settle();
  assert.equal(page.speechLoads().length, 1, 'the second waits for the first');
  page.audios[0].finish();
  await settle();
  assert.equal(page.speechLoads().length, 2);
  page.audios[0].finish();
  assert.deepEqual(order, ['start en', 'end en', 'start to', 'end to']);
});

test('failures end the utterance with an error and the queue goes on', async (t) => {
  // Each fault hits the first utterance only; the second must still be spoken.
  const failing = (text) => text === 'dette feiler';
  const cases = [
    {
      name: 'host refuses',
      setup(page) {
        const real = page.speech.synthesize;
        page.speech.synthesize = (text, o) => (failing(text) ? Promise.reject('Speech synthesis failed') : real(text, o));
      },
      error: 'synthesis-failed',
    },
    {
      name: 'host answers nonsense',
      setup(page) {
        const real = page.speech.synthesize;
        page.speech.synthesize = async (text, o) => (failing(text) ? { wav: '%%%', words: [] } : real(text, o));
      },
      error: 'synthesis-failed',
    },
    {
      name: 'audio refuses to play',
      setup(page) {
        const audio = page.audios[0];
        const play = audio.play;
        audio.play = () => {
          audio.play = play;
          return Promise.reject(new Error('NotAllowedError'));
        };
      },
      error: 'audio-hardware',
    },
    {
      name: 'audio reports an error',
      setup(page) {
        const audio = page.audios[0];
        const play = audio.play;
        audio.play = () => {
          audio.play = play;
          queueMicrotask(() => audio.dispatchEvent(new Event('error')));
          return Promise.resolve();
        };
      },
      error: 'audio-hardware',
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await makePage();
      page.window.console = { ...console, error() {}, warn() {} };
      c.setup(page);
      const { speechSynthesis, SpeechSynthesisUtterance } = page.window;
      const u = new SpeechSynthesisUtterance('dette feiler');
      const events = record(u);
      const next = new SpeechSynthesisUtterance('neste');
      const nextEvents = record(next);
      speechSynthesis.speak(u);
      speechSynthesis.speak(next);
      await settle();
      assert.deepEqual(events.types().filter((type) => type !== 'start'), ['error']);
      assert.equal(events.seen.at(-1).error, c.error);
      await settle();
      page.audios.at(-1).finish();
      assert.equal(nextEvents.types().at(-1), 'end', 'the next utterance is still spoken');
      assert.equal(page.urls.live.size, 0);
    });
  }
});

test('without the host an utterance fails instead of hanging', async () => {
  const page = await makePage({ host: null });
  const { speechSynthesis, SpeechSynthesisUtterance } = page.window;
  const u = new SpeechSynthesisUtterance('ingen vert');
  const events = record(u);
  page.window.console = { ...console, error() {}, warn() {} };
  speechSynthesis.speak(u);
  await settle();
  assert.deepEqual(events.types(), ['error']);
  assert.equal(speechSynthesis.speaking, false);
});

test('empty text starts and ends without asking the host', async () => {
  const page = await makePage();
  const { speechSynthesis, SpeechSynthesisUtterance } = page.window;
  const u = new SpeechSynthesisUtterance('  \n ');
  const events = record(u);
  speechSynthesis.speak(u);
  await settle();
  assert.deepEqual(events.types(), ['start', 'end']);
  assert.equal(page.calls.length, 0);
});

test('pause holds the audio and resume goes on', async () => {
  const page = await makePage();
  const { speechSynthesis, SpeechSynthesisUtterance } = page.window;
  const u = new SpeechSynthesisUtterance('en to');
  const events = record(u);
  speechSynthesis.speak(u);
  await settle();
  speechSynthesis.pause();
  assert.equal(speechSynthesis.paused, true);
  assert.ok(page.audios[0].paused);
  speechSynthesis.resume();
  assert.equal(page.audios[0].paused, false);
  await settle();
  page.audios[0].finish();
  assert.deepEqual(events.types().filter((t) => t !== 'boundary'), ['start', 'pause', 'resume', 'end']);
});

test('one audio element, warmed up with silence at start, serves every utterance', async () => {
  const page = await makePage();
  const { speechSynthesis, SpeechSynthesisUtterance } = page.window;
  assert.equal(page.audios.length, 1, 'made at start');
  assert.equal(page.loads.length, 1, 'the warm-up');
  assert.equal(page.audios[0].paused, false, 'the warm-up plays');
  for (const text of ['første', 'andre']) {
    const u = new SpeechSynthesisUtterance(text);
    const events = record(u);
    speechSynthesis.speak(u);
    await settle();
    page.audios[0].finish();
    assert.deepEqual(events.types(), ['start', 'boundary', 'end']);
  }
  assert.equal(page.audios.length, 1, 'no new element per utterance');
  assert.equal(page.urls.live.size, 0, 'the warm-up address is released too');
});

test('speak refuses what is not an utterance', async () => {
  const page = await makePage();
  assert.throws(() => page.window.speechSynthesis.speak({ text: 'x' }), { name: 'TypeError' });
});
