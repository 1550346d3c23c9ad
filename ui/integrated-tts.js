// Read-aloud: speaks the marked text (or the whole editor) with the page's speech
// synthesis and marks each spoken word in the editor with a `tts-highlight` span.
// Controls live in the toolbar's speech group; they are shown while the switch
// "Les opp markert tekst" is on (message FLOATING_TTS_TOGGLED on the bus).
(function () {
  'use strict';
  var win = window;
  var doc = win.document;

  var VOICE_LANG_MAP = { nb: 'no', nn: 'no' };
  var BROWSER_VOICE_LANGS = { es: 'es', de: 'de', fr: 'fr', en: 'en', nb: 'nb', nn: 'nb', no: 'nb' };
  var DEFAULT_VOICE = '__default';
  var VENDOR_PREFIXES = ['Google ', 'Microsoft ', 'Apple '];
  var PLAY_ICON = '<svg viewBox="0 0 24 24" width="16" height="16" aria-hidden="true">' +
    '<path d="M5 3L19 12L5 21Z" fill="currentColor"/></svg>';
  var STOP_ICON = '<svg viewBox="0 0 24 24" width="16" height="16" aria-hidden="true">' +
    '<rect x="6" y="4" width="4" height="16" fill="currentColor"/>' +
    '<rect x="14" y="4" width="4" height="16" fill="currentColor"/></svg>';
  var STYLE = [
    '.tts-highlight { background-color: rgba(17, 180, 154, 0.25); border-radius: 2px;',
    '  box-shadow: 0 0 0 1px rgba(17, 180, 154, 0.1); transition: background-color 0.1s; }',
    '.tts-speed-wrapper { display: inline-flex; align-items: center; gap: 4px; }',
    '#tts-speed { width: 80px; accent-color: #11B49A; }',
    '#tts-speed-label { min-width: 32px; font-size: 12px; color: #555; }',
    '.tts-voice-dropdown { max-width: 180px; height: 28px; font-size: 12px; }'
  ].join('\n');

  var enabled = false;
  var currentLang = 'nb';
  var currentUtterance = null;
  var latestUtterance = null;     // the last one handed to the synthesizer; older ones are ignored
  var selectedText = '';
  var selectionStartOffset = -1;

  // ---- helpers --------------------------------------------------------------

  function log(message) {
    if (typeof win.__mirvelLog === 'function') win.__mirvelLog(message);
    else console.log(message);
  }

  function byId(id) {
    return doc.getElementById(id);
  }

  function synth() {
    return win.speechSynthesis || null;
  }

  function voiceLangOf(code) {
    return Object.prototype.hasOwnProperty.call(VOICE_LANG_MAP, code) ? VOICE_LANG_MAP[code] : code;
  }

  function voicePrefixOf(code) {
    return Object.prototype.hasOwnProperty.call(BROWSER_VOICE_LANGS, code) ? BROWSER_VOICE_LANGS[code] : 'nb';
  }

  // The voice's name without the first vendor word found in it (one occurrence only).
  function displayVoiceName(name) {
    var text = String(name || '');
    var at = -1;
    var prefix = '';
    VENDOR_PREFIXES.forEach(function (p) {
      var i = text.indexOf(p);
      if (i !== -1 && (at === -1 || i < at)) { at = i; prefix = p; }
    });
    return at === -1 ? text : text.slice(0, at) + text.slice(at + prefix.length);
  }

  // Where the spoken word at `relativeOffset` starts in the editor's text nodes: the
  // line feeds the spoken text has at line and paragraph ends are not in the nodes.
  function editorOffsetOfSpoken(spokenText, relativeOffset, startOffset) {
    var before = spokenText.slice(0, Math.max(0, relativeOffset));
    var lineFeeds = before.split('\n').length - 1;
    return startOffset + before.length - lineFeeds;
  }

  // Characters of the element's text nodes before a point (node, offset) inside it.
  function textOffsetBefore(element, node, offset) {
    var range = doc.createRange();
    range.setStart(element, 0);
    range.setEnd(node, offset);
    return range.toString().length;
  }

  function installStyle() {
    if (!doc.head || byId('tts-style')) return;
    var style = doc.createElement('style');
    style.id = 'tts-style';
    style.textContent = STYLE;
    doc.head.appendChild(style);
  }

  function setPlayIcon(icon) {
    var play = byId('tts-play-btn');
    if (!play) return;
    play.innerHTML = icon;
    play.disabled = false;
  }

  // ---- operations -------------------------------------------------------------

  function updateControlsVisibility() {
    var controls = byId('tts-inline-controls');
    if (controls) controls.classList.toggle('hidden', !enabled);
  }

  function updateVoiceOptions() {
    var select = byId('tts-voice-select');
    if (!select) return;
    while (select.firstChild) select.removeChild(select.firstChild);
    var prefix = voicePrefixOf(voiceLangOf(currentLang));
    var s = synth();
    var voices = [];
    try {
      voices = s && typeof s.getVoices === 'function' ? s.getVoices() || [] : [];
    } catch (err) {
      voices = [];
    }
    var matching = Array.prototype.filter.call(voices, function (v) {
      return v && typeof v.lang === 'string' && v.lang.toLowerCase().indexOf(prefix) === 0;
    });
    if (matching.length === 0) {
      select.appendChild(new win.Option('System Standard', DEFAULT_VOICE));
      return;
    }
    matching.forEach(function (v) {
      select.appendChild(new win.Option(displayVoiceName(v.name), v.voiceURI));
    });
    select.selectedIndex = 0;
  }

  function cleanupHighlights(doNormalize) {
    var editor = byId('editor');
    if (!editor) return;
    var highlights = editor.querySelectorAll('.tts-highlight');
    for (var i = 0; i < highlights.length; i++) {
      var span = highlights[i];
      var parent = span.parentNode;
      if (!parent) continue;
      while (span.firstChild) parent.insertBefore(span.firstChild, span);
      parent.removeChild(span);
    }
    if (doNormalize) editor.normalize();
  }

  function getRangeForOffsets(element, targetOffset, targetLength) {
    var editorText = win.__mirvelEditorText;
    return editorText.rangeOver(editorText.textNodesOf(element), targetOffset, targetOffset + targetLength);
  }

  function highlightWordInEditor(relativeOffset, charLength) {
    if (selectionStartOffset === -1) return;
    var editor = byId('editor');
    if (!editor) return;
    cleanupHighlights(false);
    var start = editorOffsetOfSpoken(selectedText, relativeOffset, selectionStartOffset);
    var range = getRangeForOffsets(editor, start, charLength);
    if (!range) return;
    try {
      var span = doc.createElement('span');
      span.className = 'tts-highlight';
      span.appendChild(range.extractContents());
      range.insertNode(span);
    } catch (err) {
      log('[TTS] Highlighting error: ' + (err && err.message !== undefined ? err.message : err));
    }
  }

  function stopPlayback() {
    var s = synth();
    // Also cancel an utterance that was handed over but has not started yet, so a
    // stop pressed in that moment is not followed by speech.
    if (s && (currentUtterance || s.speaking || s.pending)) s.cancel();
    currentUtterance = null;
    latestUtterance = null;
    setPlayIcon(PLAY_ICON);
    cleanupHighlights(true);
  }

  function playBrowserTTS(text, voiceURI, speed) {
    var s = synth();
    if (!s || typeof win.SpeechSynthesisUtterance !== 'function') {
      log('[TTS] Speech synthesis is not available');
      return;
    }
    s.cancel();
    var utterance = new win.SpeechSynthesisUtterance(text);
    utterance.rate = speed;
    utterance.lang = voicePrefixOf(currentLang);
    if (voiceURI && voiceURI !== DEFAULT_VOICE) {
      var voice = Array.prototype.find.call(s.getVoices() || [], function (v) { return v.voiceURI === voiceURI; });
      if (voice) utterance.voice = voice;
    }
    latestUtterance = utterance;
    // Events of an utterance that was replaced or stopped must not touch the new one.
    utterance.onboundary = function (event) {
      if (utterance !== latestUtterance || event.name !== 'word') return;
      highlightWordInEditor(event.charIndex, event.charLength || 0);
    };
    utterance.onstart = function () {
      if (utterance !== latestUtterance) return;
      currentUtterance = utterance;
      setPlayIcon(STOP_ICON);
    };
    utterance.onend = function () {
      if (utterance === latestUtterance) stopPlayback();
    };
    utterance.onerror = function () {
      if (utterance === latestUtterance) stopPlayback();
    };
    s.speak(utterance);
  }

  function handlePlayClick() {
    if (currentUtterance) {
      stopPlayback();
      return;
    }
    var editor = byId('editor');
    var selection = win.getSelection ? win.getSelection() : null;
    var text = selection ? selection.toString() : '';
    if (/\S/.test(text)) {
      var range = selection.getRangeAt(0);
      if (editor && editor.contains(range.startContainer)) {
        selectionStartOffset = textOffsetBefore(editor, range.startContainer, range.startOffset);
        log('[TTS] Playing selection in editor at offset ' + selectionStartOffset);
      } else {
        selectionStartOffset = -1;
        log('[TTS] Playing selection outside editor (e.g. PDF)');
      }
    } else {
      selectionStartOffset = 0;
      text = editor ? editor.innerText : '';
      log('[TTS] Playing whole editor');
      if (!/\S/.test(text)) return;
    }
    selectedText = text;
    var slider = byId('tts-speed');
    var speed = slider ? parseFloat(slider.value) : 1;
    var select = byId('tts-voice-select');
    playBrowserTTS(text, select ? select.value : DEFAULT_VOICE, isFinite(speed) ? speed : 1);
  }

  function onMessage(message) {
    if (!message) return;
    if (message.type === 'LANGUAGE_CHANGED') {
      currentLang = message.language || 'nb';
      updateVoiceOptions();
    } else if (message.type === 'FLOATING_TTS_TOGGLED') {
      enabled = !!message.enabled;
      updateControlsVisibility();
      if (!enabled) stopPlayback();
    }
  }

  // ---- start-up ---------------------------------------------------------------

  function attachControls() {
    var play = byId('tts-play-btn');
    var stop = byId('tts-stop-btn');
    var slider = byId('tts-speed');
    var label = byId('tts-speed-label');
    // Pressing a button must not take the focus or the selection away from the text.
    [play, stop].forEach(function (button) {
      if (!button) return;
      button.addEventListener('mousedown', function (event) { event.preventDefault(); });
    });
    if (play) play.addEventListener('click', handlePlayClick);
    if (stop) stop.addEventListener('click', stopPlayback);
    if (slider && label) {
      slider.addEventListener('input', function () {
        label.textContent = Number(slider.value).toFixed(1) + 'x';
      });
    }
    var s = synth();
    if (s && typeof s.addEventListener === 'function') s.addEventListener('voiceschanged', updateVoiceOptions);
  }

  function init() {
    installStyle();
    updateControlsVisibility();
    updateVoiceOptions();
    attachControls();
    if (typeof win.chromeStorageGet === 'function') {
      Promise.resolve(win.chromeStorageGet(['language', 'floatingTTSEnabled'])).then(function (settings) {
        settings = settings || {};
        currentLang = settings.language || 'nb';
        enabled = !!settings.floatingTTSEnabled;
        updateControlsVisibility();
        updateVoiceOptions();
      }, function (err) {
        log('[TTS] Could not read settings: ' + (err && err.message ? err.message : err));
      });
    }
  }

  win.__mirvelTTS = {
    updateVoiceOptions: updateVoiceOptions,
    handlePlayClick: handlePlayClick,
    playBrowserTTS: playBrowserTTS,
    stopPlayback: stopPlayback,
    highlightWordInEditor: highlightWordInEditor,
    cleanupHighlights: cleanupHighlights,
    getRangeForOffsets: getRangeForOffsets,
    updateControlsVisibility: updateControlsVisibility,
    editorOffsetOfSpoken: editorOffsetOfSpoken,
    displayVoiceName: displayVoiceName,
    state: function () {
      return {
        enabled: enabled,
        currentLang: currentLang,
        currentUtterance: currentUtterance,
        selectedText: selectedText,
        selectionStartOffset: selectionStartOffset
      };
    }
  };

  // Listen at once, so that no message is missed while the document is still loading.
  if (win.chrome && win.chrome.runtime && win.chrome.runtime.onMessage) {
    win.chrome.runtime.onMessage.addListener(onMessage);
  }
  if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', init);
  else init();
})();
