// Word prediction dropdown: the suggestion list under the caret in the editor. It runs
// the engine 100 ms after typing stops, shows three suggestions (eight on
// request), and inserts an accepted one through the editor-text layer's insertText
// command so the edit log and counters see ordinary typing. Published as
// window.__mirvelPredictionDropdown.
(function () {
  'use strict';

  var win = window;
  var doc = win.document;
  var engine = win.__mirvelPredictionEngine;
  if (!doc || !engine) return;

  var VISIBLE_DEFAULT = 3;
  var VISIBLE_EXPANDED = 8;
  var DEBOUNCE_MS = 100;
  var BLUR_HIDE_MS = 150;
  var CARET_GAP = 4;
  var WINDOW_MARGIN = 8;
  var ICON_PATH = 'assets/icon-16.svg';
  var LIST_ID = 'mirvel-prediction-list';
  var OPTION_ID_PREFIX = 'mirvel-prediction-option-';

  var LANG_LABELS = { de: 'DE', es: 'ES', fr: 'FR', en: 'EN', nb: 'NB', nn: 'NN' };
  var LANG_PICKER_FLAGS = {
    de: '\uD83C\uDDE9\uD83C\uDDEA', es: '\uD83C\uDDEA\uD83C\uDDF8', fr: '\uD83C\uDDEB\uD83C\uDDF7',
    en: '\uD83C\uDDEC\uD83C\uDDE7', nb: '\uD83C\uDDF3\uD83C\uDDF4', nn: '\uD83C\uDDF3\uD83C\uDDF4'
  };
  var PICKER_LANGUAGES = ['nb', 'nn', 'en'];

  var BANK_POS_KEYS = {
    verbbank: 'pos_verb_short', nounbank: 'pos_noun_short', adjectivebank: 'pos_adjective_short',
    articlesbank: 'pos_article_short', generalbank: 'pos_general_short', numbersbank: 'pos_number_short',
    phrasesbank: 'pos_phrase_short', pronounsbank: 'pos_pronoun_short'
  };

  // The student's texts for the keys the dropdown and badge look up; the
  // translation stub answers with the key itself, which must never show.
  var TEXTS = {
    pred_typo_hint: 'rettet',
    pred_compound_hint: 'sammensatt',
    pred_vis_flere: 'Vis flere',
    pred_vis_faerre: 'Vis færre',
    pred_switch_lang: 'Bytt språk for ordforslag',
    pred_tab_hint: 'Tab velger',
    pred_pause: 'Sett ordforslag på pause',
    pred_paused: 'Ordforslag på pause',
    pred_resume_short: 'Slå på ordforslag igjen',
    pos_verb_short: 'verb',
    pos_noun_short: 'subst.',
    pos_adjective_short: 'adj.',
    pos_article_short: 'art.',
    pos_general_short: 'ord',
    pos_number_short: 'tall',
    pos_phrase_short: 'uttr.',
    pos_pronoun_short: 'pron.'
  };

  var NO_SCHEDULE_KEYS = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Shift', 'Control', 'Alt', 'Meta',
    'CapsLock', 'Tab', 'Enter', 'Escape', 'Home', 'End', 'PageUp', 'PageDown', 'Insert',
    'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10', 'F11', 'F12']);

  // ---- Module state -------------------------------------------------------
  var dropdown = null;
  var activeElement = null;
  var selectedIndex = -1;
  var enabled = false;
  var paused = false;
  var predictionTimer = null;
  var lastSuggestions = [];
  var expanded = false;
  var pauseBadge = null;

  function vocab() {
    return win.__mirvelVocab || null;
  }

  function i18n() {
    return win.__mirvelI18n || null;
  }

  function t(key) {
    var text = i18n() && typeof i18n().t === 'function' ? i18n().t(key) : key;
    if ((text === key || typeof text !== 'string' || text === '') && TEXTS[key]) return TEXTS[key];
    return text;
  }

  function bus() {
    return win.chrome && win.chrome.runtime ? win.chrome.runtime : null;
  }

  function publish(message) {
    var runtime = bus();
    if (runtime && typeof runtime.sendMessage === 'function') runtime.sendMessage(message);
  }

  function iconUrl() {
    var runtime = bus();
    return runtime && typeof runtime.getURL === 'function' ? runtime.getURL(ICON_PATH) : './mirvel/' + ICON_PATH;
  }

  function langLabel(lang) {
    return LANG_LABELS[lang] || String(lang).toUpperCase();
  }

  function posText(bank) {
    return t(BANK_POS_KEYS[bank] || 'pos_general_short');
  }

  // ---- Pure helpers -------------------------------------------------------
  // Sentence start: nothing but white space before, or a sentence end or a
  // line break followed by optional white space.
  function shouldCapitalize(textBefore) {
    return /^\s*$/.test(textBefore) || /[.!?]\s*$/.test(textBefore) || /\n\s*$/.test(textBefore);
  }

  function capitalizeFirst(word) {
    return word ? word.charAt(0).toUpperCase() + word.slice(1) : word;
  }

  // Start of the run of word characters that ends at `end`.
  function wordRunStart(text, end) {
    var start = end;
    while (start > 0 && engine.isWordChar(text.charAt(start - 1))) start--;
    return start;
  }

  // The caret of a range as { node, offset } in a text node, or null.
  function resolveCaret(range) {
    var node = range.startContainer;
    var offset = range.startOffset;
    if (node.nodeType === 3) return { node: node, offset: offset };
    if (offset < 1 || offset > node.childNodes.length) return null;
    var child = node.childNodes[offset - 1];
    while (child.nodeType !== 3 && child.lastChild) child = child.lastChild;
    return child.nodeType === 3 ? { node: child, offset: child.data.length } : null;
  }

  function firstRange() {
    var selection = win.getSelection ? win.getSelection() : null;
    return selection && selection.rangeCount > 0 ? selection.getRangeAt(0) : null;
  }

  function caretNow() {
    var range = firstRange();
    return range ? resolveCaret(range) : null;
  }

  // ---- Triggering ---------------------------------------------------------
  function isTextInput(el) {
    var v = vocab();
    return !!v && typeof v.isTextInput === 'function' && v.isTextInput(el);
  }

  function schedulePrediction(el) {
    if (predictionTimer !== null) clearTimeout(predictionTimer);
    predictionTimer = setTimeout(function () {
      predictionTimer = null;
      runPrediction(el);
    }, DEBOUNCE_MS);
  }

  function handleInput(event) {
    if (enabled && !paused && isTextInput(event.target)) schedulePrediction(event.target);
  }

  function handleKeyup(event) {
    if (NO_SCHEDULE_KEYS.has(event.key)) return;
    handleInput(event);
  }

  function runPrediction(el) {
    if (paused) return;
    activeElement = el;
    var caret = caretNow();
    var suggestions = caret ? engine.predict(caret.node.data.slice(0, caret.offset)) : [];
    if (suggestions && suggestions.length > 0) showDropdown(suggestions, el);
    else hideDropdown();
  }

  // ---- The dropdown -------------------------------------------------------
  function createDropdown() {
    dropdown = doc.createElement('div');
    dropdown.id = 'mirvel-prediction-dropdown';
    doc.documentElement.appendChild(dropdown);
  }

  function isVisible() {
    return !!dropdown && dropdown.classList.contains('visible');
  }

  function showDropdown(suggestions, el) {
    // A next-word list (right after a space) opens with no row chosen: Tab
    // keeps moving between controls until the student goes into the list
    // with the arrow keys.
    selectedIndex = suggestions.length > 0 && suggestions[0].nextWord === true ? -1 : 0;
    controlIndex = -1;
    expanded = false;
    lastSuggestions = suggestions.slice(0, VISIBLE_EXPANDED);
    renderDropdownBody(el);
    positionDropdown(el);
    dropdown.classList.add('visible');
    announceSelection();
  }

  function hideDropdown() {
    if (dropdown) dropdown.classList.remove('visible');
    selectedIndex = -1;
    controlIndex = -1;
    announceSelection();
  }

  // The editor keeps the focus; a screen reader learns the selected
  // suggestion from the editor's active descendant.
  function announceSelection() {
    if (!activeElement || typeof activeElement.setAttribute !== 'function') return;
    var row = isVisible() && selectedIndex >= 0 ? doc.getElementById(OPTION_ID_PREFIX + selectedIndex)
      : isVisible() && controlIndex >= 0 ? doc.getElementById(CONTROL_ID_PREFIX + controlIndex) : null;
    if (row) {
      activeElement.setAttribute('aria-controls', LIST_ID);
      activeElement.setAttribute('aria-activedescendant', row.id);
    } else {
      activeElement.removeAttribute('aria-activedescendant');
    }
  }

  // A press inside the dropdown keeps the editor's focus and selection.
  // Enter or Space on a focused button (the pause badge's) clicks it with
  // no mouse: that click does the same.
  var pressActions = new WeakMap();

  function onPress(node, action) {
    pressActions.set(node, action);
    node.addEventListener('mousedown', function (event) {
      event.preventDefault();
      event.stopPropagation();
      action(event);
    });
    node.addEventListener('click', function (event) {
      if (event.detail !== 0) return;
      event.preventDefault();
      event.stopPropagation();
      action(event);
    });
  }

  // ---- The list's controls by keys ----------------------------------------
  // Below the last row the arrow keys go on to the link and the footer's
  // buttons (language, pause; the language picker's options when it is
  // open); Tab or Enter presses the chosen one.
  var CONTROL_ID_PREFIX = 'mv-pred-control-';
  var controlIndex = -1;

  function footerControls() {
    return dropdown ? dropdown.querySelectorAll('.mv-pred-vis-flere, .mv-pred-footer button') : [];
  }

  function markControls() {
    var controls = footerControls();
    for (var i = 0; i < controls.length; i++) {
      controls[i].id = CONTROL_ID_PREFIX + i;
      controls[i].classList.toggle('selected', i === controlIndex);
    }
  }

  function pressControl(event) {
    var control = footerControls()[controlIndex];
    var action = control && pressActions.get(control);
    controlIndex = -1;
    if (!action) return false;
    event.preventDefault();
    event.stopPropagation();
    action(event);
    return true;
  }

  function span(className, text) {
    var node = doc.createElement('span');
    node.className = className;
    node.textContent = text;
    return node;
  }

  function suggestionRow(suggestion, index) {
    var row = doc.createElement('div');
    row.className = 'mv-pred-item' + (index === selectedIndex ? ' selected' : '');
    row.id = OPTION_ID_PREFIX + index;
    row.setAttribute('role', 'option');
    row.setAttribute('aria-selected', String(index === selectedIndex));
    row.setAttribute('data-word', suggestion.display);
    if (suggestion.type === 'compound') row.setAttribute('data-compound-len', String(suggestion.compoundReplaceLen));
    var word = span('mv-pred-word', suggestion.display);
    if (suggestion.type === 'typo' || suggestion.correction) word.appendChild(span('mv-pred-typo', t('pred_typo_hint')));
    if (suggestion.type === 'compound') word.appendChild(span('mv-pred-typo', t('pred_compound_hint')));
    row.appendChild(word);
    if (suggestion.bank) row.appendChild(span('mv-pred-pos', posText(suggestion.bank)));
    row.appendChild(span('mv-pred-translation', suggestion.translation || ''));
    onPress(row, function () { acceptRow(row); });
    return row;
  }

  function footer() {
    var bar = doc.createElement('div');
    bar.className = 'mv-pred-footer';
    var icon = doc.createElement('img');
    icon.className = 'mv-pred-icon';
    icon.alt = '';
    icon.src = iconUrl();
    var lang = doc.createElement('button');
    lang.type = 'button';
    lang.className = 'mv-pred-lang';
    lang.title = t('pred_switch_lang');
    lang.textContent = langLabel(engine.getCurrentLang());
    onPress(lang, showLangPicker);
    var pause = doc.createElement('button');
    pause.type = 'button';
    pause.className = 'mv-pred-pause';
    pause.title = t('pred_pause');
    pause.setAttribute('aria-label', t('pred_pause'));
    pause.textContent = '\u23F8';
    onPress(pause, togglePause);
    bar.append(icon, lang, span('mv-pred-hint', t('pred_tab_hint')), pause);
    return bar;
  }

  function renderDropdownBody(el) {
    var count = expanded ? VISIBLE_EXPANDED : VISIBLE_DEFAULT;
    var shown = lastSuggestions.slice(0, count);
    // The rows form the list a screen reader reads; the link and footer follow it.
    var list = doc.createElement('div');
    list.id = LIST_ID;
    list.className = 'mv-pred-list';
    list.setAttribute('role', 'listbox');
    list.setAttribute('aria-label', 'Ordforslag');
    list.append.apply(list, shown.map(suggestionRow));
    var parts = [list];
    if (lastSuggestions.length > shown.length || expanded) {
      var more = doc.createElement('div');
      more.className = 'mv-pred-vis-flere';
      more.setAttribute('role', 'button');
      more.tabIndex = -1;
      more.textContent = expanded ? t('pred_vis_faerre') + ' \u2303' : t('pred_vis_flere') + ' \u2304';
      onPress(more, function () {
        expanded = !expanded;
        renderDropdownBody(el);
        announceSelection();
      });
      parts.push(more);
    }
    parts.push(footer());
    dropdown.replaceChildren.apply(dropdown, parts);
  }

  function caretRect(el) {
    var range = firstRange();
    var rect = range && typeof range.getBoundingClientRect === 'function' ? range.getBoundingClientRect() : null;
    // A collapsed range at some line starts reports an empty rectangle.
    if (rect && rect.width === 0 && rect.height === 0 && rect.top === 0 && rect.left === 0) {
      var rects = range.getClientRects();
      rect = rects.length > 0 ? rects[0] : null;
    }
    return rect || (el && el.getBoundingClientRect ? el.getBoundingClientRect() : { top: 0, bottom: 0, left: 0 });
  }

  // The window's size in the page's own pixels: a page zoomed for larger
  // text counts fewer, larger pixels than the window reports.
  function viewport() {
    var zoom = parseFloat(win.getComputedStyle(doc.documentElement).zoom) || 1;
    return { width: win.innerWidth / zoom, height: win.innerHeight / zoom };
  }

  function positionDropdown(el) {
    var rect = caretRect(el);
    dropdown.style.top = (rect.bottom + CARET_GAP) + 'px';
    dropdown.style.left = Math.max(WINDOW_MARGIN, rect.left) + 'px';
    win.requestAnimationFrame(function () {
      var box = dropdown.getBoundingClientRect();
      var view = viewport();
      if (box.bottom > view.height - WINDOW_MARGIN) {
        dropdown.style.top = (rect.top - box.height - CARET_GAP) + 'px';
      }
      if (box.right > view.width - WINDOW_MARGIN) {
        dropdown.style.left = (view.width - box.width - WINDOW_MARGIN) + 'px';
      }
    });
  }

  function updateSelection(items) {
    for (var i = 0; i < items.length; i++) {
      items[i].classList.toggle('selected', i === selectedIndex);
      items[i].setAttribute('aria-selected', String(i === selectedIndex));
    }
    announceSelection();
  }

  function shownRows() {
    return dropdown.querySelectorAll('.mv-pred-item');
  }

  // Suggestions for the next word, made right after a space.
  function isNextWordList() {
    return lastSuggestions.length > 0 && lastSuggestions[0].nextWord === true;
  }

  function acceptRow(row) {
    applySuggestion(row.getAttribute('data-word'), Number(row.getAttribute('data-compound-len')) || 0);
  }

  // ---- Keyboard and blur --------------------------------------------------
  function handleKeydown(event) {
    if (!isVisible()) return;
    // Keys pressed elsewhere (the dropdown lingers 150 ms after a blur) are not its business.
    if (!isTextInput(event.target)) return;
    var items = shownRows();
    if (items.length === 0) return;
    var key = event.key;
    var controls = footerControls();
    if (controlIndex >= 0 && (key === 'ArrowDown' || key === 'ArrowUp')) {
      event.preventDefault();
      event.stopPropagation();
      controlIndex += key === 'ArrowDown' ? 1 : -1;
      // past the last control back to the first row; above the first to the last row
      if (controlIndex >= controls.length) selectedIndex = 0;
      if (controlIndex < 0) selectedIndex = items.length - 1;
      if (controlIndex < 0 || controlIndex >= controls.length) controlIndex = -1;
      markControls();
      updateSelection(items);
    } else if (controlIndex >= 0 && (key === 'Tab' || key === 'Enter')) {
      pressControl(event);
    } else if (key === 'ArrowDown') {
      event.preventDefault();
      event.stopPropagation();
      if (selectedIndex === items.length - 1 && !(!expanded && lastSuggestions.length > items.length) &&
          controls.length > 0) {
        selectedIndex = -1;
        controlIndex = 0;
        markControls();
      } else if (selectedIndex === items.length - 1 && !expanded && lastSuggestions.length > items.length) {
        expanded = true;
        renderDropdownBody(activeElement);
        items = shownRows();
        selectedIndex = Math.min(VISIBLE_DEFAULT, items.length - 1);
      } else {
        selectedIndex = selectedIndex >= 0 && selectedIndex < items.length - 1 ? selectedIndex + 1 : 0;
      }
      updateSelection(items);
    } else if (key === 'ArrowUp') {
      event.preventDefault();
      event.stopPropagation();
      selectedIndex = selectedIndex > 0 && selectedIndex < items.length ? selectedIndex - 1 : items.length - 1;
      updateSelection(items);
    } else if (key === 'Enter' && isNextWordList()) {
      // after a space Enter stays a line break: the student did not ask
      // for a word there
      hideDropdown();
    } else if (key === 'Tab' || key === 'Enter') {
      if (selectedIndex < 0 || selectedIndex >= items.length) return;
      event.preventDefault();
      event.stopPropagation();
      acceptRow(items[selectedIndex]);
    } else if (key === 'Escape' && isLangPickerOpen()) {
      event.preventDefault();
      event.stopPropagation();
      closeLangPicker();
    } else if (key === 'Escape') {
      hideDropdown();
    }
  }

  function handleBlur() {
    setTimeout(hideDropdown, BLUR_HIDE_MS);
  }

  // ---- Accepting ----------------------------------------------------------
  function applySuggestion(word, compoundReplaceLen) {
    if (!activeElement) return;
    var caret = caretNow();
    // Only the editor's own text is ever rewritten.
    if (!caret || !activeElement.contains(caret.node)) return;
    var text = caret.node.data;
    var before = text.slice(0, caret.offset);
    var afterWord = before.length > 0 && engine.isWordChar(before.charAt(before.length - 1));
    // A next-word suggestion goes in at the caret, after the space it was
    // made for; any other list after a space is stale and inserts nothing.
    var atNextWord = !afterWord && isNextWordList() && /\s$/.test(before);
    if (afterWord || atNextWord) {
      var start = atNextWord ? caret.offset
        : compoundReplaceLen > 0 ? caret.offset - compoundReplaceLen : wordRunStart(text, caret.offset);
      // The caret moved since the suggestion was made: leave everything.
      if (start < 0) return;
      var inserted = shouldCapitalize(text.slice(0, start)) ? capitalizeFirst(word) : word;
      applyToContentEditable(caret.node, start, caret.offset, inserted);
    }
    engine.trackRecentWord(word);
    hideDropdown();
  }

  // The typed stem is replaced through the editor's one insertion path, so
  // the workspace logs and saves the accepted word like typing.
  function applyToContentEditable(node, start, end, word) {
    var range = doc.createRange();
    range.setStart(node, start);
    range.setEnd(node, end);
    win.__mirvelEditorText.insertText(activeElement, word, { range: range, inputType: 'insertReplacementText' });
  }

  // ---- Pause --------------------------------------------------------------
  function togglePause() {
    var now = !paused;
    paused = now;
    if (predictionTimer !== null) {
      clearTimeout(predictionTimer);
      predictionTimer = null;
    }
    publish({ type: 'MIRVEL_PAUSED', paused: now });
    updatePauseBadge();
    if (now) {
      hideDropdown();
    } else if (enabled && activeElement) {
      schedulePrediction(activeElement);
    }
  }

  function createPauseBadge() {
    pauseBadge = doc.createElement('div');
    pauseBadge.id = 'mirvel-pause-badge';
    var icon = doc.createElement('img');
    icon.alt = '';
    icon.src = iconUrl();
    var resume = doc.createElement('button');
    resume.type = 'button';
    resume.title = t('pred_resume_short');
    resume.setAttribute('aria-label', t('pred_resume_short'));
    resume.textContent = '\u25B6';
    onPress(resume, togglePause);
    pauseBadge.append(icon, span('mv-pause-text', t('pred_paused')), resume);
    doc.documentElement.appendChild(pauseBadge);
  }

  function updatePauseBadge() {
    if (paused) {
      if (!pauseBadge) createPauseBadge();
      pauseBadge.classList.add('visible');
    } else if (pauseBadge) {
      pauseBadge.classList.remove('visible');
    }
  }

  // ---- Language picker ----------------------------------------------------
  // The picker takes the footer's place with the language in use chosen, so
  // the arrow keys go on from there and Tab or Enter takes one; Escape
  // gives the footer back.
  function showLangPicker() {
    var bar = dropdown.querySelector('.mv-pred-footer');
    if (!bar) return;
    var current = engine.getCurrentLang();
    bar.replaceChildren.apply(bar, PICKER_LANGUAGES.map(function (lang) {
      var option = doc.createElement('button');
      option.type = 'button';
      option.className = 'mv-pred-lang-option' + (lang === current ? ' active' : '');
      option.setAttribute('data-lang', lang);
      option.textContent = (LANG_PICKER_FLAGS[lang] || '') + ' ' + langLabel(lang);
      onPress(option, function () {
        if (lang !== engine.getCurrentLang()) switchPredictionLang(lang);
      });
      return option;
    }));
    chooseControl(bar.querySelector('.mv-pred-lang-option.active'));
  }

  function isLangPickerOpen() {
    return !!dropdown && !!dropdown.querySelector('.mv-pred-lang-option');
  }

  function closeLangPicker() {
    var bar = dropdown.querySelector('.mv-pred-footer');
    var restored = footer();
    bar.replaceWith(restored);
    chooseControl(restored.querySelector('.mv-pred-lang'));
  }

  // Makes `control` (one of the list's controls below the rows) the chosen one.
  function chooseControl(control) {
    var index = Array.prototype.indexOf.call(footerControls(), control);
    if (index < 0) return;
    controlIndex = index;
    selectedIndex = -1;
    markControls();
    updateSelection(shownRows());
  }

  function switchPredictionLang(lang) {
    engine.setCurrentLang(lang);
    var v = vocab();
    if (v && typeof v.loadLanguage === 'function') v.loadLanguage(lang);
    publish({ type: 'LANGUAGE_CHANGED', language: lang });
    hideDropdown();
  }

  // ---- Messages -----------------------------------------------------------
  function onMessage(message) {
    if (!message || typeof message !== 'object') return;
    if (message.type === 'LANGUAGE_CHANGED') {
      engine.setCurrentLang(message.language);
      engine.loadRecentWords(message.language);
      var v = vocab();
      if (v && typeof v.onReady === 'function') v.onReady(engine.refreshFromVocab);
    } else if (message.type === 'PREDICTION_TOGGLED') {
      enabled = !!message.enabled;
      if (!enabled) hideDropdown();
    } else if (message.type === 'MIRVEL_PAUSED') {
      paused = !!message.paused;
      if (paused) hideDropdown();
      updatePauseBadge();
    }
  }

  // ---- Start-up -----------------------------------------------------------
  function readSettings() {
    var storage = win.chrome && win.chrome.storage && win.chrome.storage.local;
    if (!storage || typeof storage.get !== 'function') return;
    storage.get(['language', 'predictionEnabled', 'mirvelPaused'], function (record) {
      record = record || {};
      if (typeof record.language === 'string' && record.language) engine.setCurrentLang(record.language);
      enabled = record.predictionEnabled === undefined ? !!win.__mirvelPredictionEnabled : record.predictionEnabled !== false;
      paused = !!record.mirvelPaused;
    });
  }

  function init() {
    enabled = !!win.__mirvelPredictionEnabled;
    readSettings();
    engine.loadRecentWords(engine.getCurrentLang());
    createDropdown();
    doc.addEventListener('input', handleInput, true);
    doc.addEventListener('keyup', handleKeyup, true);
    doc.addEventListener('keydown', handleKeydown, true);
    doc.addEventListener('blur', handleBlur, true);
    if (paused) updatePauseBadge();
    var v = vocab();
    if (v && typeof v.onReady === 'function') v.onReady(engine.refreshFromVocab);
    var runtime = bus();
    if (runtime && runtime.onMessage && typeof runtime.onMessage.addListener === 'function') {
      runtime.onMessage.addListener(onMessage);
    }
  }

  var translations = i18n();
  var ready = translations && typeof translations.initI18n === 'function' ? translations.initI18n() : null;
  // Start right after the translations are ready: still before the page's
  // later scripts run, so no switch message is missed.
  if (ready && typeof ready.then === 'function') ready.then(init, init); else init();

  win.__mirvelPredictionDropdown = {
    VISIBLE_DEFAULT: VISIBLE_DEFAULT,
    VISIBLE_EXPANDED: VISIBLE_EXPANDED,
    text: t,
    shouldCapitalize: shouldCapitalize,
    capitalizeFirst: capitalizeFirst,
    resolveCaret: resolveCaret,
    schedulePrediction: schedulePrediction,
    runPrediction: runPrediction,
    showDropdown: showDropdown,
    hideDropdown: hideDropdown,
    applySuggestion: applySuggestion,
    togglePause: togglePause,
    showLangPicker: showLangPicker,
    switchPredictionLang: switchPredictionLang,
    isEnabled: function () { return enabled; },
    isPaused: function () { return paused; },
    getSelectedIndex: function () { return selectedIndex; },
    isExpanded: function () { return expanded; }
  };
})();
