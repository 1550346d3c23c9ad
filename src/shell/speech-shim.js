// Installed at document start in the page's own world, before the page's scripts.
// The web view's own speech synthesis has English voices only and reports no word
// boundaries, so this replaces window.speechSynthesis and SpeechSynthesisUtterance
// with the Web Speech interface backed by the host: the host turns text into a WAV
// file plus the audio time of each word (espeak-ng), the page plays the WAV from a
// blob: address and fires each word's boundary event when the audio reaches it.
//
// The host is reached only through window.shell.speech:
//   voices()                 -> Promise<[{name, lang}]>
//   synthesize(text, {lang, rate, pitch, volume})
//                            -> Promise<{wav: Uint8Array, words: [{start, length, time_ms}]}>
((window) => {
  'use strict';
  if (!window || window.__tavlioSpeechInstalled) return;
  window.__tavlioSpeechInstalled = true;

  const FIRST_CHUNK = 80;     // UTF-16 units of the opening synthesis request: a quick start
  const MAX_CHUNK = 300;      // UTF-16 units of the later ones, synthesised while one plays
  const BOUNDARY_LEAD_MS = 30; // mark a word just before it is heard
  const VOICE_URI_PREFIX = 'espeak-ng:';

  const later = (fn) => Promise.resolve().then(fn);
  const USED = Promise.resolve({ error: new Error('speech piece already played') });

  function speechHost() {
    const shell = window.shell;
    return shell && shell.speech && typeof shell.speech.synthesize === 'function' ? shell.speech : null;
  }

  // ---- events -------------------------------------------------------------

  class SpeechSynthesisEvent extends window.Event {
    constructor(type, init = {}) {
      super(type, init);
      this.utterance = init.utterance ?? null;
      this.charIndex = init.charIndex ?? 0;
      this.charLength = init.charLength ?? 0;
      this.elapsedTime = init.elapsedTime ?? 0;
      this.name = init.name ?? '';
    }
  }

  class SpeechSynthesisErrorEvent extends SpeechSynthesisEvent {
    constructor(type, init = {}) {
      super(type, init);
      this.error = init.error ?? 'synthesis-failed';
    }
  }

  // Runs the onX property and the listeners; a throwing handler must not stop speech.
  function fire(target, event) {
    const handler = target['on' + event.type];
    if (typeof handler === 'function') {
      try {
        handler.call(target, event);
      } catch (err) {
        console.error('[TTS] speech event handler failed:', err);
      }
    }
    target.dispatchEvent(event);
  }

  // ---- voices -------------------------------------------------------------

  class SpeechSynthesisVoice {
    constructor(name, lang, isDefault) {
      Object.defineProperties(this, {
        voiceURI: { value: VOICE_URI_PREFIX + lang, enumerable: true },
        name: { value: name, enumerable: true },
        lang: { value: lang, enumerable: true },
        localService: { value: true, enumerable: true },
        default: { value: isDefault, enumerable: true },
      });
    }
  }

  // ---- utterances ---------------------------------------------------------

  class SpeechSynthesisUtterance extends window.EventTarget {
    constructor(text) {
      super();
      this.text = text === undefined ? '' : String(text);
      this.lang = '';
      this.voice = null;
      this.volume = 1;
      this.rate = 1;
      this.pitch = 1;
      this.onstart = null;
      this.onend = null;
      this.onerror = null;
      this.onpause = null;
      this.onresume = null;
      this.onmark = null;
      this.onboundary = null;
    }
  }

  // ---- text and audio helpers ---------------------------------------------

  // Length of the first piece of `head` (the next units of the text, at most a piece's
  // size): up to the end of its first sentence or line; for the opening piece, else up
  // to its first clause mark; else up to its last white space.
  function firstPieceLength(head, reachesEnd, opening) {
    const sentenceEnd = /[.!?…]+["'»”)\]]*\s+|\n+/.exec(head);
    if (sentenceEnd) return sentenceEnd.index + sentenceEnd[0].length;
    if (reachesEnd) return head.length;
    const clauseEnd = opening ? /[,;:]\s+/.exec(head) : null;
    if (clauseEnd) return clauseEnd.index + clauseEnd[0].length;
    const lastSpace = head.search(/\s\S*$/);
    return lastSpace > 0 ? lastSpace + 1 : head.length;
  }

  // Splits text into pieces, one sentence or line each where possible, each with its
  // offset in the text; pieces of only white space are left out. The opening piece is
  // kept short so that speech starts soon; the rest are at most MAX_CHUNK units.
  function splitIntoChunks(text) {
    const chunks = [];
    let start = 0;
    while (start < text.length) {
      const size = chunks.length === 0 ? FIRST_CHUNK : MAX_CHUNK;
      const head = text.slice(start, start + size);
      let end = start + firstPieceLength(head, start + size >= text.length, chunks.length === 0);
      const last = text.charCodeAt(end - 1);
      if (end < text.length && last >= 0xd800 && last <= 0xdbff) end += 1; // keep surrogate pairs whole
      const piece = text.slice(start, end);
      if (/\S/.test(piece)) chunks.push({ offset: start, text: piece });
      start = end;
    }
    return chunks;
  }

  // The WAV arrives as bytes. Tested by tag, not instanceof: the array may come from
  // another realm than this script's.
  const isBytes = (value) => Object.prototype.toString.call(value) === '[object Uint8Array]';

  // Length in seconds of a 16-bit mono WAV with a 44-byte header.
  function wavSeconds(bytes) {
    if (bytes.length < 44) return 0;
    const rate = bytes[24] | (bytes[25] << 8) | (bytes[26] << 16) | (bytes[27] << 24);
    return rate > 0 ? (bytes.length - 44) / (rate * 2) : 0;
  }

  // A 16-bit mono WAV of silence at 22050 Hz.
  function silentWav(seconds) {
    const rate = 22050;
    const dataBytes = Math.round(seconds * rate) * 2;
    const bytes = new Uint8Array(44 + dataBytes);
    const view = new DataView(bytes.buffer);
    const text = (at, s) => { for (let i = 0; i < s.length; i++) bytes[at + i] = s.charCodeAt(i); };
    text(0, 'RIFF');
    view.setUint32(4, 36 + dataBytes, true);
    text(8, 'WAVEfmt ');
    view.setUint32(16, 16, true);
    view.setUint16(20, 1, true);
    view.setUint16(22, 1, true);
    view.setUint32(24, rate, true);
    view.setUint32(28, rate * 2, true);
    view.setUint16(32, 2, true);
    view.setUint16(34, 16, true);
    text(36, 'data');
    view.setUint32(40, dataBytes, true);
    return bytes;
  }

  const schedule = (fn) =>
    typeof window.requestAnimationFrame === 'function' ? window.requestAnimationFrame(fn) : window.setTimeout(fn, 16);

  // ---- the synthesizer ----------------------------------------------------

  class SpeechSynthesis extends window.EventTarget {
    constructor() {
      super();
      this.onvoiceschanged = null;
      this._voices = [];
      this._voicesState = 'none'; // none | loading | loaded
      this._queue = [];           // utterances waiting
      this._job = null;           // the utterance being spoken and its playback
      this._paused = false;
    }

    get speaking() { return this._job !== null; }
    get pending() { return this._queue.length > 0; }
    get paused() { return this._paused; }

    getVoices() {
      this._loadVoices();
      return this._voices.slice();
    }

    speak(utterance) {
      if (!(utterance instanceof SpeechSynthesisUtterance)) {
        throw new TypeError("Failed to execute 'speak': parameter 1 is not a SpeechSynthesisUtterance");
      }
      this._loadVoices();
      this._queue.push(utterance);
      if (!this._job) this._next();
    }

    cancel() {
      const waiting = this._queue;
      this._queue = [];
      for (const utterance of waiting) this._fireError(utterance, 'canceled');
      const job = this._job;
      if (job) {
        this._job = null;
        this._endJob(job);
        this._fireError(job.utterance, job.started ? 'interrupted' : 'canceled');
      }
      this._paused = false;
    }

    pause() {
      if (this._paused) return;
      this._paused = true;
      const job = this._job;
      if (job && job.audio) job.audio.pause();
      if (job && job.started) later(() => fire(job.utterance, this._event('pause', job)));
    }

    resume() {
      if (!this._paused) return;
      this._paused = false;
      const job = this._job;
      if (!job) return;
      if (job.audio) this._play(job);
      else if (job.waitingChunk !== null) this._startChunk(job, job.waitingChunk);
      if (job.started) later(() => fire(job.utterance, this._event('resume', job)));
    }

    _loadVoices() {
      if (this._voicesState !== 'none') return;
      const host = speechHost();
      if (!host || typeof host.voices !== 'function') return; // asked again on the next call
      this._voicesState = 'loading';
      Promise.resolve()
        .then(() => host.voices())
        .then((list) => {
          this._voices = (Array.isArray(list) ? list : [])
            .filter((v) => v && typeof v.name === 'string' && typeof v.lang === 'string')
            .map((v, i) => new SpeechSynthesisVoice(v.name, v.lang, i === 0));
          this._voicesState = 'loaded';
          fire(this, new window.Event('voiceschanged'));
          this._warmUp();
        })
        .catch((err) => {
          this._voicesState = 'none';
          console.warn('[TTS] could not list voices:', err);
        });
    }

    _event(type, job, extra = {}) {
      return new SpeechSynthesisEvent(type, {
        utterance: job.utterance,
        elapsedTime: job.elapsedBefore + (job.audio ? job.audio.currentTime || 0 : 0),
        ...extra,
      });
    }

    _fireError(utterance, error) {
      later(() => fire(utterance, new SpeechSynthesisErrorEvent('error', { utterance, error })));
    }

    _next() {
      const utterance = this._queue.shift();
      if (!utterance) return;
      const voice = utterance.voice;
      const job = {
        utterance,
        options: {
          lang: (voice && voice.lang) || utterance.lang || (window.document && window.document.documentElement
            ? window.document.documentElement.lang || '' : ''),
          rate: Number(utterance.rate),
          pitch: Number(utterance.pitch),
          volume: Number(utterance.volume),
        },
        chunks: splitIntoChunks(utterance.text),
        results: [],          // per chunk: a promise of {speech} or {error}
        started: false,
        elapsedBefore: 0,     // seconds of audio in the chunks already played
        audio: null,
        url: null,
        words: [],
        wordOffset: 0,
        nextWord: 0,
        waitingChunk: null,   // chunk ready to start once resumed
      };
      this._job = job;
      this._runChunk(job, 0);
    }

    _synthesize(job, index) {
      if (!job.results[index]) {
        const host = speechHost();
        const chunk = job.chunks[index];
        job.results[index] = host
          ? Promise.resolve()
              .then(() => host.synthesize(chunk.text, job.options))
              .then((speech) => ({ speech }), (error) => ({ error }))
          : Promise.resolve({ error: new Error('speech service missing') });
      }
      return job.results[index];
    }

    async _runChunk(job, index) {
      if (index >= job.chunks.length) {
        this._finish(job);
        return;
      }
      const outcome = await this._synthesize(job, index);
      if (this._job !== job) return;
      job.results[index] = USED; // a long text must not keep every piece's audio alive
      if (outcome.error !== undefined || !outcome.speech || !isBytes(outcome.speech.wav)) {
        console.error('[TTS] speech synthesis failed:', outcome.error);
        this._fail(job, 'synthesis-failed');
        return;
      }
      // Synthesise the next piece while this one plays.
      if (index + 1 < job.chunks.length) this._synthesize(job, index + 1);
      job.pendingSpeech = outcome.speech;
      if (this._paused) job.waitingChunk = index;
      else this._startChunk(job, index);
    }

    _startChunk(job, index) {
      job.waitingChunk = null;
      const speech = job.pendingSpeech;
      job.pendingSpeech = null;
      const bytes = speech.wav;
      job.chunkIndex = index;
      job.chunkSeconds = wavSeconds(bytes);
      job.words = (Array.isArray(speech.words) ? speech.words : [])
        .filter((w) => w && Number.isFinite(w.start) && Number.isFinite(w.time_ms))
        .sort((a, b) => a.time_ms - b.time_ms);
      job.wordOffset = job.chunks[index].offset;
      job.nextWord = 0;
      job.url = window.URL.createObjectURL(new window.Blob([bytes], { type: 'audio/wav' }));
      const audio = this._element();
      this._releaseWarmUp();
      job.audio = audio;
      audio.src = job.url;
      this._play(job);
    }

    // One audio element serves all speech: a new element starts a new media pipeline
    // (about 300 ms in the web view), a new address on the same element takes a few ms.
    _element() {
      if (!this._audio) {
        const audio = new window.Audio();
        audio.preload = 'auto';
        audio.addEventListener('playing', () => this._onAudio('playing'));
        audio.addEventListener('timeupdate', () => this._onAudio('timeupdate'));
        audio.addEventListener('ended', () => this._onAudio('ended'));
        audio.addEventListener('error', () => this._onAudio('error'));
        this._audio = audio;
      }
      return this._audio;
    }

    _onAudio(type) {
      const job = this._job;
      if (!job || !job.audio) return; // the warm-up, or speech already stopped
      const audio = job.audio;
      if (type === 'playing') {
        if (!job.started) {
          job.started = true;
          fire(job.utterance, this._event('start', job));
          if (this._job !== job) return;
        }
        this._pump(job, audio, false);
        this._poll(job, audio);
      } else if (type === 'timeupdate') {
        this._pump(job, audio, false);
      } else if (type === 'ended') {
        this._chunkEnded(job, audio);
      } else {
        console.error('[TTS] speech audio could not be played');
        this._fail(job, 'audio-hardware');
      }
    }

    // Plays a moment of silence once, so the media pipeline is ready for the first words.
    _warmUp() {
      if (this._warmUrl !== undefined || this._job) return;
      const audio = this._element();
      this._warmUrl = window.URL.createObjectURL(new window.Blob([silentWav(0.05)], { type: 'audio/wav' }));
      audio.src = this._warmUrl;
      Promise.resolve()
        .then(() => audio.play())
        .catch(() => {}); // only a warm-up
    }

    _releaseWarmUp() {
      if (this._warmUrl) {
        window.URL.revokeObjectURL(this._warmUrl);
        this._warmUrl = null;
      }
    }

    _play(job) {
      const audio = job.audio;
      let played;
      try {
        played = audio.play();
      } catch (err) {
        played = Promise.reject(err);
      }
      Promise.resolve(played).catch((err) => {
        if (this._job !== job || job.audio !== audio || this._paused) return;
        console.error('[TTS] speech audio could not be played:', err);
        this._fail(job, 'audio-hardware');
      });
    }

    // Fires the boundary of every word whose time has come (all of them at the end).
    _pump(job, audio, all) {
      if (this._job !== job || job.audio !== audio) return;
      const nowMs = (audio.currentTime || 0) * 1000 + BOUNDARY_LEAD_MS;
      while (job.nextWord < job.words.length && (all || job.words[job.nextWord].time_ms <= nowMs)) {
        const word = job.words[job.nextWord++];
        fire(job.utterance, this._event('boundary', job, {
          name: 'word',
          charIndex: job.wordOffset + word.start,
          charLength: word.length || 0,
          elapsedTime: job.elapsedBefore + word.time_ms / 1000,
        }));
        if (this._job !== job) return; // a handler cancelled
      }
    }

    _poll(job, audio) {
      const loop = (this._pollLoop = {});
      const tick = () => {
        if (this._pollLoop !== loop || this._job !== job || job.audio !== audio || audio.paused || audio.ended) return;
        this._pump(job, audio, false);
        schedule(tick);
      };
      schedule(tick);
    }

    _chunkEnded(job, audio) {
      if (this._job !== job || job.audio !== audio) return;
      this._pump(job, audio, true);
      if (this._job !== job) return;
      job.elapsedBefore += job.chunkSeconds;
      this._releaseAudio(job);
      this._runChunk(job, job.chunkIndex + 1);
    }

    _finish(job) {
      if (!job.started) {
        // Nothing audible (empty text): still a complete utterance.
        job.started = true;
        fire(job.utterance, this._event('start', job));
        if (this._job !== job) return;
      }
      this._job = null;
      this._endJob(job);
      fire(job.utterance, this._event('end', job));
      if (!this._job) this._next();
    }

    _fail(job, error) {
      this._job = null;
      this._endJob(job);
      fire(job.utterance, new SpeechSynthesisErrorEvent('error', {
        utterance: job.utterance, error, elapsedTime: job.elapsedBefore,
      }));
      if (!this._job) this._next();
    }

    _endJob(job) {
      this._releaseAudio(job);
      job.results = [];
      job.waitingChunk = null;
    }

    _releaseAudio(job) {
      const audio = job.audio;
      job.audio = null;
      if (audio) audio.pause(); // the element stays for the next speech
      if (job.url) {
        window.URL.revokeObjectURL(job.url);
        job.url = null;
      }
    }
  }

  const synthesis = new SpeechSynthesis();
  const define = (name, value) => {
    try {
      Object.defineProperty(window, name, { value, configurable: true, writable: true, enumerable: false });
    } catch (err) {
      window[name] = value;
    }
  };
  define('speechSynthesis', synthesis);
  define('SpeechSynthesisUtterance', SpeechSynthesisUtterance);
  define('SpeechSynthesisEvent', SpeechSynthesisEvent);
  define('SpeechSynthesisErrorEvent', SpeechSynthesisErrorEvent);
  define('SpeechSynthesisVoice', SpeechSynthesisVoice);

  // List the voices early so a page asking later finds them ready.
  window.setTimeout(() => synthesis._loadVoices(), 0);
})(typeof window !== 'undefined' ? window : globalThis);
