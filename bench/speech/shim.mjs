// The page's share of "play to first audio": from speak() to the audio element's
// play(), with a host that answers at once. Runs the shim in node's V8 with a fake
// Audio element; the web view's JavaScriptCore and the bridge transfer come on top.
// Usage: node bench/speech/shim.mjs WAV_BYTES
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const wavBytes = Number(process.argv[2] || 300000);
const SHIM = readFileSync(new URL('../../src/shell/speech-shim.js', import.meta.url), 'utf8');
const SENTENCE = 'Når elevene skriver en lang tekst på skolen, kan de få den lest høyt for å høre om setningene flyter.';

const wav = Buffer.alloc(wavBytes);
wav.write('RIFF', 0);
wav.writeUInt32LE(22050, 24);
const answer = { wav: new Uint8Array(wav), words: [] };
for (const m of SENTENCE.matchAll(/\S+/g)) answer.words.push({ start: m.index, length: m[0].length, time_ms: answer.words.length * 300 });

let onPlay = null;
class FakeAudio extends EventTarget {
  play() { onPlay(); return Promise.resolve(); }
  pause() {}
  removeAttribute() {}
}
const window = {
  Event, EventTarget, Blob, atob, console, setTimeout, Promise, Uint8Array,
  Audio: FakeAudio,
  URL: { createObjectURL: (blob) => URL.createObjectURL(blob), revokeObjectURL: (u) => URL.revokeObjectURL(u) },
  requestAnimationFrame: () => 0,
  document: { documentElement: { lang: 'nb' } },
  shell: { speech: { voices: async () => [], synthesize: async () => answer } },
};
window.window = window;
vm.createContext(window);
vm.runInContext(SHIM, window);

function once() {
  return new Promise((resolve) => {
    const start = performance.now();
    onPlay = () => resolve(performance.now() - start);
    window.speechSynthesis.cancel();
    window.speechSynthesis.speak(new window.SpeechSynthesisUtterance(SENTENCE));
  });
}

const times = [];
for (let i = 0; i < 60; i++) times.push(await once());
const steady = times.slice(10).sort((a, b) => a - b);
console.log(steady[Math.floor(steady.length / 2)].toFixed(2));
