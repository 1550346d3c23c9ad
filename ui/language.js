// The writing language and the feature switches: the selector, the language
// change that re-points every language tool, the character buttons, the
// spell-check switch in the header and the switches of the dictionary panel's
// settings. The language tools are reached only through their globals and the
// message bus, each only when it exists.

import { CHAR_SETS, BASE_LANGUAGES, FOREIGN_LANGUAGES, isNorwegian } from './workspace-rules.js';

export class LanguageControls {
  // ctx: { doc, win, editor, resetDictionaryPanel }
  constructor(ctx) {
    this.doc = ctx.doc;
    this.win = ctx.win;
    this.editor = ctx.editor;
    this.resetDictionaryPanel = ctx.resetDictionaryPanel || (() => {});
    const byId = (id) => this.doc.getElementById(id);
    this.select = byId('language-select');
    this.spellSwitch = byId('toggle-spellcheck');
    this.spellContainer = byId('header-toggle');
    this.spellLabel = byId('toggle-label');
    this.charGroup = byId('char-group');
    this.predictionSwitch = byId('toggle-prediction');
    this.ttsSwitch = byId('toggle-floating-tts');
    this.foreignSelect = byId('advanced-lang-select');
    this.allowed = null;  // the exam profile's aids and languages; null: everything
  }

  language() {
    return this.select.value;
  }

  broadcast(message) {
    const runtime = this.win.chrome && this.win.chrome.runtime;
    if (runtime && typeof runtime.sendMessage === 'function') runtime.sendMessage(message);
  }

  attach() {
    this.select.addEventListener('change', () => this.languageChange());
    this.spellSwitch.addEventListener('change', () => {
      this.win.__mirvelSpellCheckEnabled = this.spellSwitch.checked;
      this.broadcast({ type: 'SPELL_CHECK_TOGGLED', enabled: this.spellSwitch.checked });
    });
    this.predictionSwitch.addEventListener('change', () => {
      this.win.__mirvelPredictionEnabled = this.predictionSwitch.checked;
      this.broadcast({ type: 'PREDICTION_TOGGLED', enabled: this.predictionSwitch.checked });
    });
    this.ttsSwitch.addEventListener('change', () => {
      this.win.__mirvelFloatingTTSEnabled = this.ttsSwitch.checked;
      this.broadcast({ type: 'FLOATING_TTS_TOGGLED', enabled: this.ttsSwitch.checked });
    });
    this.foreignSelect.addEventListener('change', () => this.foreignLanguageChanged());
    // Keep the caret in the editor while a character button is pressed.
    this.charGroup.addEventListener('mousedown', (event) => {
      if (event.target.closest('.char-btn')) event.preventDefault();
    });
    this.charGroup.addEventListener('click', (event) => {
      const button = event.target.closest('.char-btn');
      if (button) this.insertCharacter(button.dataset.char);
    });
  }

  insertCharacter(character) {
    // The character goes into the editor only, never into another field.
    // Through the editor's one insertion path, like every tool's text.
    this.win.__mirvelEditorText.insertText(this.editor, character);
    this.editor.focus();
  }

  // At the document-loaded event, before the first language change.
  switchStartup() {
    this.predictionSwitch.checked = !!this.win.__mirvelPredictionEnabled;
    this.spellSwitch.checked = !!this.win.__mirvelSpellCheckEnabled;
    this.ttsSwitch.checked = !!this.win.__mirvelFloatingTTSEnabled;
    this.foreignSelect.value = 'none';
    this.updateLanguagePicker();
    this.broadcast({ type: 'PREDICTION_TOGGLED', enabled: this.predictionSwitch.checked });
    this.broadcast({ type: 'SPELL_CHECK_TOGGLED', enabled: this.spellSwitch.checked });
    this.broadcast({ type: 'FLOATING_TTS_TOGGLED', enabled: this.ttsSwitch.checked });
    this.broadcast({ type: 'ADVANCED_LANGS_TOGGLED', enabled: this.foreignSelect.value !== 'none' });
  }

  foreignLanguageChanged() {
    this.win.__mirvelAdvancedLangsEnabled = this.foreignSelect.value !== 'none';
    this.updateLanguagePicker();
    this.broadcast({ type: 'ADVANCED_LANGS_TOGGLED', enabled: this.foreignSelect.value !== 'none' });
  }

  // Rebuilds the selector's entries from the base languages and the chosen
  // foreign language, keeping the writing language where it is still offered.
  updateLanguagePicker() {
    const remembered = this.select.value;
    const entries = BASE_LANGUAGES.filter(([code]) => this.languageAllowed(code));
    const foreign = this.foreignSelect.value;
    if (FOREIGN_LANGUAGES[foreign] && this.languageAllowed(foreign)) entries.push([foreign, FOREIGN_LANGUAGES[foreign]]);
    this.select.replaceChildren(...entries.map(([code, label]) => {
      const option = this.doc.createElement('option');
      option.value = code;
      option.textContent = label;
      return option;
    }));
    if (entries.some(([code]) => code === remembered)) {
      this.select.value = remembered;
    } else {
      this.select.value = entries[0][0];
      this.languageChange();
    }
    this.updateSpellcheckVisibility();
  }

  languageAllowed(code) {
    return !this.allowed || this.allowed.languages.includes(code);
  }

  // The exam profile: an aid it does not allow is not shown and stays off; only its
  // writing languages are offered.
  restrict(allowed) {
    this.allowed = allowed;
    const offer = [
      [this.predictionSwitch, allowed.prediction, '__mirvelPredictionEnabled', 'PREDICTION_TOGGLED'],
      [this.ttsSwitch, allowed.readAloud, '__mirvelFloatingTTSEnabled', 'FLOATING_TTS_TOGGLED'],
    ];
    for (const [toggle, ok, global, message] of offer) {
      toggle.closest('.setting-row').classList.toggle('hidden', !ok);
      if (ok || !toggle.checked) continue;
      toggle.checked = false;
      this.win[global] = false;
      this.broadcast({ type: message, enabled: false });
    }
    if (!allowed.spellCheck) this.turnSpellCheckOff();
    for (const option of [...this.foreignSelect.options]) {
      if (option.value !== 'none' && !this.languageAllowed(option.value)) option.remove();
    }
    this.foreignSelect.closest('.setting-row').classList.toggle('hidden', this.foreignSelect.options.length < 2);
    this.updateLanguagePicker();
  }

  // A restored session's language. A foreign language is first offered in the
  // selector (as the foreign-language setting would), so the student keeps
  // writing in it. Unknown codes are ignored.
  restoreLanguage(lang) {
    if (!this.languageAllowed(lang)) return;
    if (FOREIGN_LANGUAGES[lang]) {
      this.foreignSelect.value = lang;
      this.win.__mirvelAdvancedLangsEnabled = true;
      this.updateLanguagePicker();
      this.broadcast({ type: 'ADVANCED_LANGS_TOGGLED', enabled: true });
    } else if (!BASE_LANGUAGES.some(([code]) => code === lang)) {
      return;
    }
    this.select.value = lang;
    this.languageChange();
  }

  turnSpellCheckOff() {
    if (!this.spellSwitch.checked) return;
    this.spellSwitch.checked = false;
    this.win.__mirvelSpellCheckEnabled = false;
    this.broadcast({ type: 'SPELL_CHECK_TOGGLED', enabled: false });
  }

  // The language change: updateCharPanel followed by updateSpellcheckVisibility.
  languageChange() {
    this.updateCharPanel();
    this.updateSpellcheckVisibility();
  }

  updateCharPanel() {
    const lang = this.select.value;
    this.editor.setAttribute('lang', lang);
    this.doc.documentElement.setAttribute('lang', lang);
    const norwegian = isNorwegian(lang);
    this.spellSwitch.disabled = !norwegian;
    this.spellContainer.style.opacity = norwegian ? '1' : '0.5';
    this.spellLabel.textContent = norwegian ? 'Stavekontroll (BETA)' : 'Stavekontroll (kun norsk)';
    if (!norwegian) this.turnSpellCheckOff();
    this.resetDictionaryPanel();
    const vocab = this.win.__mirvelVocab;
    if (vocab && typeof vocab.loadLanguage === 'function') this.showLoading(vocab.loadLanguage(lang));
    this.broadcast({ type: 'LANGUAGE_CHANGED', language: lang });
    this.charGroup.replaceChildren(...(CHAR_SETS[lang] || []).map((character) => {
      const button = this.doc.createElement('button');
      button.type = 'button';
      button.className = 'char-btn';
      button.dataset.char = character;
      button.textContent = character;
      return button;
    }));
  }

  // A quiet "Laster ordlister …" while the word lists of the language load:
  // until then the aids that need them do nothing. Only the latest load counts.
  showLoading(loading) {
    const note = this.doc.getElementById('vocab-loading');
    if (!note) return;
    const load = (this.loadCount = (this.loadCount || 0) + 1);
    note.classList.remove('hidden');
    const done = () => { if (load === this.loadCount) note.classList.add('hidden'); };
    Promise.resolve(loading).then(done, done);
  }

  updateSpellcheckVisibility() {
    const lang = this.select.value;
    const shown = (lang === 'nb' || lang === 'nn' || lang === 'en') && (!this.allowed || this.allowed.spellCheck);
    this.spellContainer.classList.toggle('hidden', !shown);
    if (!shown) this.turnSpellCheckOff();
  }
}
