// Spell-check adapter: connects the spell-check core to the editor. It decides
// when to check, reads the editor's text, draws a coloured bar under each
// finding, opens a popover with the explanation and the fix (or a list of
// suggestions) when a bar is clicked, applies a chosen fix through the editor's
// own editing path and remembers the findings the student declined.
// Switched by SPELL_CHECK_TOGGLED, paused by MIRVEL_PAUSED; Bokmål and Nynorsk only.
(function () {
  'use strict';

  var win = window;

  var CHECK_DELAY_MS = 800;
  var BLUR_DELAY_MS = 250;
  var MIN_TEXT_LENGTH = 3;
  var MIN_BAR_WIDTH = 12;
  var BOX_SLACK = 2;
  var EDGE_MARGIN = 6;
  var BELOW_GAP = 10;
  var DEFAULT_POPOVER_WIDTH = 240;
  var DEFAULT_POPOVER_HEIGHT = 80;
  var ROWS_COLLAPSED = 3;
  var ROWS_EXPANDED = 8;
  var CHECKED_LANGUAGES = { nb: true, nn: true };
  var PARAGRAPH_SEPARATOR = '\n';

  var TEXTS = {
    decline: '✕ Avvis',
    accept: '✓ Fiks',
    arrow: '→',
    showMore: 'Vis flere ⌄',
    showLess: 'Vis færre ⌃',
    popoverLabel: 'Stavekontroll: ',
    suggestionsLabel: 'Forslag',
    acceptLabel: 'Fiks til ',
    declineLabel: 'Avvis',
    noMarkedWords: 'Ingen markerte ord'
  };

  var FALLBACK_EXPLANATIONS = {
    typo: 'Skrivefeil',
    gender: 'Kjønn',
    modal_form: 'Verbform etter hjelpeverb',
    sarskriving: 'Særskriving',
    'word-confusion': 'Ordforveksling'
  };

  // Elements that start a new line of text; a word never runs across them.
  var BLOCK_TAGS = {
    ADDRESS: true, ARTICLE: true, ASIDE: true, BLOCKQUOTE: true, DD: true, DIV: true, DL: true, DT: true,
    FIGCAPTION: true, FIGURE: true, FOOTER: true, H1: true, H2: true, H3: true, H4: true, H5: true, H6: true,
    HEADER: true, HR: true, LI: true, MAIN: true, NAV: true, OL: true, P: true, PRE: true, SECTION: true,
    TABLE: true, TD: true, TH: true, TR: true, UL: true
  };

  // ---- Pure parts (no document) -------------------------------------------

  function declineKey(finding) {
    return finding.original + '|' + finding.fix;
  }

  // The text the core checks: the editor's text with one separator where a
  // paragraph or line break lies between two text nodes, so no word runs
  // across a break. `breaks` are offsets in `text`, ascending. Returns the
  // checked text and the separators' positions in it.
  function withParagraphSeparators(text, breaks) {
    var parts = [];
    var separators = [];
    var from = 0;
    for (var i = 0; i < breaks.length; i++) {
      parts.push(text.slice(from, breaks[i]));
      separators.push(breaks[i] + i);
      parts.push(PARAGRAPH_SEPARATOR);
      from = breaks[i];
    }
    parts.push(text.slice(from));
    return { text: parts.join(''), separators: separators };
  }

  // An offset of the checked text as an offset of the editor's text.
  function toTextOffset(offset, separators) {
    var before = 0;
    while (before < separators.length && separators[before] < offset) before++;
    return offset - before;
  }

  // Findings with offsets of the editor's text; a finding whose span holds a
  // separator (two words of two paragraphs) is dropped.
  function mapFindingsToText(findings, separators) {
    return findings.filter(function (finding) {
      for (var i = 0; i < separators.length; i++) {
        if (separators[i] >= finding.start && separators[i] < finding.end) return false;
      }
      return true;
    }).map(function (finding) {
      finding.start = toTextOffset(finding.start, separators);
      finding.end = toTextOffset(finding.end, separators);
      return finding;
    });
  }

  // Whether a rectangle lies inside a box widened by the slack on every side.
  function isInsideBox(rect, box) {
    return rect.bottom >= box.top - BOX_SLACK && rect.top <= box.bottom + BOX_SLACK &&
      rect.right >= box.left - BOX_SLACK && rect.left <= box.right + BOX_SLACK;
  }

  // Whether a bar drawn under the rectangle falls in the visible part of the
  // editor (the bar sits at the rectangle's bottom).
  function isBarInView(rect, view) {
    return rect.bottom >= view.top - BOX_SLACK && rect.bottom <= view.bottom + BOX_SLACK &&
      rect.right >= view.left - BOX_SLACK && rect.left <= view.right + BOX_SLACK;
  }

  function intersectBoxes(a, b) {
    return {
      left: Math.max(a.left, b.left),
      top: Math.max(a.top, b.top),
      right: Math.min(a.right, b.right),
      bottom: Math.min(a.bottom, b.bottom)
    };
  }

  // The popover's place against a word's rectangle: above the word, below it
  // when there is no room above, kept inside the window's right edge.
  function popoverPosition(rect, width, height, viewportWidth) {
    var w = width || DEFAULT_POPOVER_WIDTH;
    var h = height || DEFAULT_POPOVER_HEIGHT;
    var top = rect.top - h - EDGE_MARGIN;
    if (top < EDGE_MARGIN) top = rect.bottom + BELOW_GAP;
    var left = rect.left;
    if (left + w > viewportWidth - EDGE_MARGIN) left = viewportWidth - EDGE_MARGIN - w;
    if (left < EDGE_MARGIN) left = EDGE_MARGIN;
    return { left: left, top: top };
  }

  // The rule that made a finding: same id, priority and language, else the
  // first with the same id and language.
  function ruleOf(finding, rules, lang) {
    var sameId = (rules || []).filter(function (rule) {
      return rule && rule.id === finding.rule_id && Array.isArray(rule.languages) && rule.languages.indexOf(lang) !== -1;
    });
    for (var i = 0; i < sameId.length; i++) {
      if (sameId[i].priority === finding.priority) return sameId[i];
    }
    return sameId[0] || null;
  }

  // The colour of a finding's bar: its rule's mark.
  function markColourOf(finding, rules, lang, core) {
    return core.markOf(ruleOf(finding, rules, lang)).colour;
  }

  // The explanation of a finding: { html } from its rule, or { text } the
  // fallback of its type when there is no rule or its explanation fails.
  function explanationOf(finding, rules, lang, warn) {
    var fallback = { text: FALLBACK_EXPLANATIONS.hasOwnProperty(finding.type) ? FALLBACK_EXPLANATIONS[finding.type] : '' };
    var rule = ruleOf(finding, rules, lang);
    if (!rule) return fallback;
    var explained;
    try {
      explained = typeof rule.explain === 'function' ? rule.explain(finding) : rule.explain;
    } catch (err) {
      if (warn) warn('[mirvel-spell] rule.explain threw', err);
      return fallback;
    }
    if (typeof explained === 'string') return { html: explained };
    if (explained && typeof explained === 'object') {
      var entry = Object.prototype.hasOwnProperty.call(explained, lang) ? explained[lang] : explained.nb;
      if (typeof entry === 'string') return { html: entry };
    }
    return fallback;
  }

  // The suggestions offered for a finding, best first.
  function suggestionsOf(finding) {
    if (Array.isArray(finding.suggestions) && finding.suggestions.length > 0) return finding.suggestions.slice();
    return [finding.fix];
  }

  win.__mirvelSpellParts = {
    declineKey: declineKey,
    withParagraphSeparators: withParagraphSeparators,
    toTextOffset: toTextOffset,
    mapFindingsToText: mapFindingsToText,
    isInsideBox: isInsideBox,
    isBarInView: isBarInView,
    popoverPosition: popoverPosition,
    ruleOf: ruleOf,
    markColourOf: markColourOf,
    explanationOf: explanationOf,
    suggestionsOf: suggestionsOf
  };

  // ---- The adapter --------------------------------------------------------

  var doc = win.document;
  var vocab = win.__mirvelVocab;
  var core = win.__mirvelSpellCore;
  var editorText = win.__mirvelEditorText;
  if (!doc || !vocab || !core || !editorText || typeof core.check !== 'function') return;

  var state = {
    enabled: false,
    paused: false,
    alternatesVisible: true,
    activeEditable: null,
    checkTimer: null,
    overlay: null,
    markers: [],
    popover: null, // { element, marker }
    lastFindings: [],
    checkedText: '', // the editor's text at the last drawn check
    declined: new Set(),
    refreshRequested: false,
    vocabularyPending: true, // a language load has started and not yet finished
    readyQueued: false,
    checkWaiting: false // a check was skipped while the vocabulary loaded
  };

  function log() {
    console.log.apply(console, ['[mirvel-spell]'].concat(Array.prototype.slice.call(arguments)));
  }

  function debug() {
    if (win.__mirvelSpellDebug) log.apply(null, arguments);
  }

  function readSettings() {
    var storage = win.chrome && win.chrome.storage && win.chrome.storage.local;
    if (!storage || typeof storage.get !== 'function') return;
    storage.get(['spellCheckEnabled', 'mirvelPaused', 'spellCheckAlternatesVisible'], function (record) {
      record = record || {};
      state.enabled = record.spellCheckEnabled === true;
      state.paused = record.mirvelPaused === true;
      state.alternatesVisible = record.spellCheckAlternatesVisible !== false;
    });
  }

  // ---- Vocabulary readiness ----

  function waitForVocabulary() {
    state.vocabularyPending = true;
    if (state.readyQueued) return;
    state.readyQueued = true;
    vocab.onReady(onVocabularyReady);
  }

  function onVocabularyReady() {
    state.readyQueued = false;
    state.vocabularyPending = false;
    log('vocabulary ready: validWords', vocab.getValidWords().size, 'typoFix', vocab.getTypoFix().size,
      'nounGenus', vocab.getNounGenus().size);
    if (state.checkWaiting) {
      state.checkWaiting = false;
      scheduleCheck();
    }
  }

  // ---- Reading the editor ----

  function editableOf(target) {
    var element = target && target.nodeType === 1 ? target : null;
    for (; element; element = element.parentElement) {
      if (vocab.isTextInput(element)) return element;
    }
    return null;
  }

  function blockOf(node, root) {
    for (var element = node.parentNode; element && element !== root; element = element.parentNode) {
      if (BLOCK_TAGS[element.nodeName]) return element;
    }
    return root;
  }

  // The editor's text nodes in document order with their start offsets, the
  // concatenated text, and the offsets at which a line or paragraph break
  // lies between two text nodes.
  function readEditor(editor) {
    var walker = doc.createTreeWalker(editor, 1 | 4); // elements and text
    var nodes = [];
    var pieces = [];
    var breaks = [];
    var offset = 0;
    var lastBlock = null;
    var brSeen = false;
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
      if (node.nodeType === 1) {
        if (node.nodeName === 'BR') brSeen = true;
        continue;
      }
      var length = node.data.length;
      if (length === 0) continue;
      var block = blockOf(node, editor);
      if (nodes.length > 0 && (brSeen || block !== lastBlock)) breaks.push(offset);
      nodes.push({ node: node, start: offset, length: length });
      pieces.push(node.data);
      offset += length;
      lastBlock = block;
      brSeen = false;
    }
    return { nodes: nodes, text: pieces.join(''), breaks: breaks };
  }

  function rangeFor(nodes, start, end) {
    return editorText.rangeOver(nodes.map(function (item) { return item.node; }), start, end);
  }

  function rectFor(nodes, finding) {
    var range = rangeFor(nodes, finding.start, finding.end);
    if (!range) return null;
    var rect = range.getBoundingClientRect();
    if (rect.width === 0 && rect.height === 0) return null;
    return rect;
  }

  function boxOf(element) {
    var rect = element.getBoundingClientRect();
    return { left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom };
  }

  // The part of the editor that can be seen: its box cut by every scrolling
  // or clipping ancestor and by the window.
  function visiblePartOf(editor) {
    var view = boxOf(editor);
    for (var element = editor.parentElement; element && element !== doc.body && element !== doc.documentElement;
      element = element.parentElement) {
      var style = win.getComputedStyle(element);
      if (style.overflowX !== 'visible' || style.overflowY !== 'visible') view = intersectBoxes(view, boxOf(element));
    }
    var size = viewport();
    return intersectBoxes(view, { left: 0, top: 0, right: size.width, bottom: size.height });
  }

  // ---- Scheduling and checking ----

  function cancelCheck() {
    if (state.checkTimer !== null) win.clearTimeout(state.checkTimer);
    state.checkTimer = null;
  }

  function scheduleCheck() {
    cancelCheck();
    state.checkTimer = win.setTimeout(function () {
      state.checkTimer = null;
      runCheck();
    }, CHECK_DELAY_MS);
  }

  function runCheck() {
    cancelCheck();
    if (!state.activeEditable || !state.enabled || state.paused) {
      debug('check skipped:', !state.activeEditable ? 'no active editable' : !state.enabled ? 'disabled' : 'paused');
      removeAll();
      return;
    }
    var lang = vocab.getLanguage();
    if (state.vocabularyPending && CHECKED_LANGUAGES[lang]) {
      // Checking now would read the previous language's words with the new code.
      debug('check skipped: vocabulary of', lang, 'still loading');
      state.checkWaiting = true;
      removeAll();
      return;
    }
    var editor = readEditor(state.activeEditable);
    if (editor.text.length < MIN_TEXT_LENGTH || !CHECKED_LANGUAGES[lang]) {
      debug('check skipped:', !CHECKED_LANGUAGES[lang] ? 'language ' + lang : 'text too short');
      removeAll();
      return;
    }
    var checked = withParagraphSeparators(editor.text, editor.breaks);
    var found = core.check(checked.text, vocab.getBundle(), { lang: lang }) || [];
    var findings = mapFindingsToText(found, checked.separators).filter(function (finding) {
      finding.type = finding.rule_id;
      return !state.declined.has(declineKey(finding));
    });
    log('check: lang', lang, 'validWords', vocab.getValidWords().size, 'text', JSON.stringify(editor.text.slice(0, 80)),
      'findings', findings.length);
    if (findings.length === 0) {
      removeAll();
      return;
    }
    state.lastFindings = findings;
    state.checkedText = editor.text;
    drawMarkers(findings, editor.nodes);
  }

  // ---- Markers ----

  function ensureOverlay() {
    if (state.overlay && state.overlay.parentNode) return state.overlay;
    var overlay = doc.createElement('div');
    overlay.id = 'mirvel-spell-overlay';
    doc.body.appendChild(overlay);
    state.overlay = overlay;
    return overlay;
  }

  function removeMarkers() {
    state.markers.forEach(function (marker) {
      if (marker.bar.parentNode) marker.bar.parentNode.removeChild(marker.bar);
    });
    state.markers = [];
  }

  function removeAll() {
    removeMarkers();
    closePopover();
    if (state.overlay && state.overlay.parentNode) state.overlay.parentNode.removeChild(state.overlay);
    state.overlay = null;
  }

  function placeBar(bar, rect) {
    bar.style.top = rect.bottom + 'px';
    bar.style.left = rect.left + 'px';
    bar.style.width = Math.max(rect.width, MIN_BAR_WIDTH) + 'px';
  }

  function drawMarkers(findings, nodes) {
    removeMarkers();
    closePopover();
    var editorBox = boxOf(state.activeEditable);
    var view = visiblePartOf(state.activeEditable);
    // All rectangles first: adding bars between the reads would make each
    // read lay the page out again.
    var rects = findings.map(function (finding) { return rectFor(nodes, finding); });
    var overlay = ensureOverlay();
    var lang = vocab.getLanguage();
    var drawn = 0;
    var skipped = 0;
    findings.forEach(function (finding, index) {
      var rect = rects[index];
      if (!rect || !isInsideBox(rect, editorBox)) {
        skipped++;
        log('no bar for', finding.rule_id, JSON.stringify(finding.original), finding.start, finding.end,
          rect ? 'outside the editor' : 'no range');
        return;
      }
      var bar = doc.createElement('div');
      bar.className = 'mv-spell-dot mv-spell-' + finding.type;
      bar.style.background = markColourOf(finding, win.__mirvelSpellRules, lang, core);
      bar.title = finding.message || '';
      bar.dataset.index = String(index);
      // The bar is drawn for the eye; the keyboard reaches the finding with F7 and Shift+F10.
      bar.setAttribute('aria-hidden', 'true');
      var marker = { bar: bar, finding: finding, rect: rect };
      bar.addEventListener('mousedown', function (event) { event.preventDefault(); });
      bar.addEventListener('click', function (event) {
        event.preventDefault();
        openPopover(marker);
      });
      placeBar(bar, rect);
      bar.style.display = isBarInView(rect, view) ? '' : 'none';
      overlay.appendChild(bar);
      state.markers.push(marker);
      drawn++;
    });
    log('drawn', drawn, 'skipped', skipped, 'total', findings.length);
  }

  function requestRefresh() {
    if (state.refreshRequested) return;
    state.refreshRequested = true;
    win.requestAnimationFrame(function () {
      state.refreshRequested = false;
      refreshPositions();
    });
  }

  // The editor's box and the boxes around it: a layout change (the resources
  // panel opening or taking half the screen) moves the words without a
  // window resize. The marks are placed again at once, and checked again, so
  // that marks removed when the focus left come back in the new layout.
  var layoutObserver = typeof win.ResizeObserver === 'function'
    ? new win.ResizeObserver(function () { onLayoutChange(); })
    : null;

  function observeLayoutOf(editable) {
    if (!layoutObserver) return;
    layoutObserver.disconnect();
    for (var element = editable; element && element !== doc.body; element = element.parentElement) {
      layoutObserver.observe(element);
    }
  }

  function onLayoutChange() {
    if (!state.activeEditable || !state.enabled || state.paused) return;
    requestRefresh();
    scheduleCheck();
  }

  // Makes `editable` the one checked; the layout of a new one is followed.
  function activate(editable) {
    if (state.activeEditable !== editable) observeLayoutOf(editable);
    state.activeEditable = editable;
  }

  // The editable that switching on checks: the active one, else the one the
  // focus is in, else the first in the document.
  function editableToCheck() {
    if (state.activeEditable) return state.activeEditable;
    var focused = editableOf(doc.activeElement);
    if (focused) return focused;
    var candidates = doc.querySelectorAll('[contenteditable]');
    for (var i = 0; i < candidates.length; i++) {
      if (vocab.isTextInput(candidates[i])) return candidates[i];
    }
    return null;
  }

  function refreshPositions() {
    if (!state.activeEditable || state.markers.length === 0) return;
    var nodes = readEditor(state.activeEditable).nodes;
    var editorBox = boxOf(state.activeEditable);
    var view = visiblePartOf(state.activeEditable);
    state.markers.forEach(function (marker) { marker.rect = rectFor(nodes, marker.finding); });
    state.markers.forEach(function (marker) {
      var rect = marker.rect;
      if (!rect || !isInsideBox(rect, editorBox) || !isBarInView(rect, view)) {
        marker.bar.style.display = 'none';
        return;
      }
      marker.bar.style.display = '';
      placeBar(marker.bar, rect);
    });
    if (state.popover) {
      var own = state.popover.marker;
      var shown = own.rect && own.bar.style.display !== 'none';
      state.popover.element.style.visibility = shown ? '' : 'hidden';
      if (shown) placePopover(state.popover.element, own.rect);
    }
  }

  // ---- Popover ----

  function closePopover() {
    if (!state.popover) return;
    var element = state.popover.element;
    // The focus goes back to the text, not to nothing.
    if (element.contains(doc.activeElement) && state.activeEditable) state.activeEditable.focus();
    if (element.parentNode) element.parentNode.removeChild(element);
    state.popover = null;
  }

  // The window's size in the page's own pixels: a page zoomed for larger
  // text counts fewer, larger pixels than the window reports.
  function viewport() {
    var zoom = parseFloat(win.getComputedStyle(doc.documentElement).zoom) || 1;
    return { width: win.innerWidth / zoom, height: win.innerHeight / zoom };
  }

  function placePopover(element, rect) {
    var size = viewport();
    var position = popoverPosition(rect, element.offsetWidth, element.offsetHeight, size.width);
    // Large text can leave room neither above nor below the word: the popover
    // then stays inside the window's bottom (it scrolls when taller than the window).
    var height = element.offsetHeight || DEFAULT_POPOVER_HEIGHT;
    if (position.top + height > size.height - EDGE_MARGIN) position.top = Math.max(EDGE_MARGIN, size.height - EDGE_MARGIN - height);
    element.style.left = position.left + 'px';
    element.style.top = position.top + 'px';
  }

  function make(tag, className, text) {
    var element = doc.createElement(tag);
    if (className) element.className = className;
    if (text !== undefined) element.textContent = text;
    if (tag === 'button') element.type = 'button';
    return element;
  }

  function buildHead(finding, fix, lang) {
    var head = make('div', 'mv-spell-head');
    head.appendChild(make('span', 'mv-spell-orig', finding.original));
    if (fix !== null) {
      head.appendChild(make('span', 'mv-spell-arrow', TEXTS.arrow));
      head.appendChild(make('span', 'mv-spell-fix-text', fix));
    }
    var badge = make('span', 'mv-spell-register-badge', String(lang).toUpperCase());
    badge.setAttribute('data-register', lang);
    head.appendChild(badge);
    return head;
  }

  function buildExplanation(finding, lang) {
    var element = make('div', 'mv-spell-explain');
    var explained = explanationOf(finding, win.__mirvelSpellRules, lang, function (message, err) {
      console.warn(message, err);
    });
    if (explained.html !== undefined) element.innerHTML = explained.html;
    else element.textContent = explained.text;
    return element;
  }

  function suggestionRow(marker, suggestion) {
    var row = make('button', 'mv-spell-sugg-row', suggestion);
    row.setAttribute('data-fix', suggestion);
    row.setAttribute('role', 'menuitem');
    row.addEventListener('click', function () { applyFix(marker, suggestion); });
    return row;
  }

  function buildSuggestionList(marker, suggestions) {
    var list = make('div', 'mv-spell-suggestions');
    list.setAttribute('role', 'menu');
    list.setAttribute('aria-label', TEXTS.suggestionsLabel);
    suggestions.slice(0, ROWS_COLLAPSED).forEach(function (suggestion) {
      list.appendChild(suggestionRow(marker, suggestion));
    });
    if (suggestions.length <= ROWS_COLLAPSED) return list;
    var reveal = make('button', 'mv-spell-vis-flere', TEXTS.showMore);
    reveal.setAttribute('data-state', 'collapsed');
    reveal.setAttribute('role', 'menuitem');
    reveal.setAttribute('aria-expanded', 'false');
    reveal.addEventListener('click', function () {
      if (reveal.getAttribute('data-state') === 'collapsed') {
        suggestions.slice(ROWS_COLLAPSED, ROWS_EXPANDED).forEach(function (suggestion) {
          list.insertBefore(suggestionRow(marker, suggestion), reveal);
        });
        reveal.setAttribute('data-state', 'expanded');
        reveal.setAttribute('aria-expanded', 'true');
        reveal.textContent = TEXTS.showLess;
      } else {
        var rows = list.querySelectorAll('.mv-spell-sugg-row');
        for (var i = ROWS_COLLAPSED; i < rows.length; i++) list.removeChild(rows[i]);
        reveal.setAttribute('data-state', 'collapsed');
        reveal.setAttribute('aria-expanded', 'false');
        reveal.textContent = TEXTS.showMore;
      }
      // The popover changed height; keep it clear of the word.
      if (state.popover && marker.rect) placePopover(state.popover.element, marker.rect);
    });
    list.appendChild(reveal);
    return list;
  }

  function actionButton(kind, text, onClick) {
    var button = make('button', 'mv-spell-btn mv-spell-' + kind, text);
    button.addEventListener('click', onClick);
    return button;
  }

  // takeFocus: opened from the keyboard, so the first choice gets the focus.
  function openPopover(marker, takeFocus) {
    closePopover();
    var finding = marker.finding;
    var lang = vocab.getLanguage();
    var suggestions = suggestionsOf(finding);
    var listLayout = state.alternatesVisible && suggestions.length > 1;
    var element = make('div', 'mv-spell-popover mv-spell-popover-' + finding.type);
    element.setAttribute('role', 'dialog');
    element.setAttribute('aria-label', TEXTS.popoverLabel + finding.original);
    element.addEventListener('mousedown', function (event) { event.preventDefault(); });
    element.addEventListener('keydown', onPopoverKeydown);
    element.appendChild(buildHead(finding, listLayout ? null : suggestions[0], lang));
    var explanation = buildExplanation(finding, lang);
    explanation.id = 'mv-spell-explain-' + marker.bar.dataset.index;
    element.setAttribute('aria-describedby', explanation.id);
    element.appendChild(explanation);
    if (listLayout) element.appendChild(buildSuggestionList(marker, suggestions));
    var actions = make('div', 'mv-spell-actions');
    if (!listLayout) {
      var accept = actionButton('accept', TEXTS.accept, function () { applyFix(marker, suggestions[0]); });
      accept.setAttribute('aria-label', TEXTS.acceptLabel + suggestions[0]);
      actions.appendChild(accept);
    }
    var declineButton = actionButton('decline', TEXTS.decline, function () { decline(finding); });
    declineButton.setAttribute('aria-label', TEXTS.declineLabel);
    actions.appendChild(declineButton);
    element.appendChild(actions);
    ensureOverlay().appendChild(element);
    state.popover = { element: element, marker: marker };
    placePopover(element, marker.rect);
    if (takeFocus) element.querySelector('button').focus();
  }

  // Inside the popover: arrows, Home, End and Tab move between its buttons
  // (round), Escape closes it and returns to the text.
  function onPopoverKeydown(event) {
    var buttons = Array.prototype.slice.call(event.currentTarget.querySelectorAll('button'));
    var index = buttons.indexOf(doc.activeElement);
    var key = event.key;
    var next = null;
    if (key === 'Escape') {
      event.stopPropagation();
      closePopover();
      return;
    }
    if (key === 'ArrowDown' || key === 'ArrowRight' || (key === 'Tab' && !event.shiftKey)) next = index + 1;
    else if (key === 'ArrowUp' || key === 'ArrowLeft' || (key === 'Tab' && event.shiftKey)) next = index - 1;
    else if (key === 'Home') next = 0;
    else if (key === 'End') next = buttons.length - 1;
    if (next === null || buttons.length === 0) return;
    event.preventDefault();
    event.stopPropagation();
    buttons[(next + buttons.length) % buttons.length].focus();
  }

  // ---- Reaching the findings from the keyboard ----

  // The caret's place in the editor's text (its text nodes laid end to end).
  function caretOffset(editor) {
    var selection = win.getSelection();
    if (!selection || selection.rangeCount === 0) return 0;
    var range = selection.getRangeAt(0);
    if (!editor.contains(range.startContainer)) return 0;
    var before = doc.createRange();
    before.selectNodeContents(editor);
    before.setEnd(range.startContainer, range.startOffset);
    return before.toString().length;
  }

  // The marker whose word holds the caret (here), or the first one after
  // the caret, from the top again after the last (next).
  function markerFor(offset, here) {
    var markers = state.markers.slice().sort(function (a, b) { return a.finding.start - b.finding.start; });
    for (var i = 0; i < markers.length; i++) {
      var finding = markers[i].finding;
      if (here ? finding.start <= offset && offset <= finding.end : finding.start > offset) return markers[i];
    }
    return here ? null : markers[0] || null;
  }

  function announce(text) {
    var region = doc.getElementById('a11y-announcer');
    if (region) region.textContent = text;
  }

  // F7: the next marked word; Shift+F10 or the menu key: the marked word at the caret.
  function onKeydown(event) {
    var plain = !event.ctrlKey && !event.altKey && !event.metaKey;
    var next = event.key === 'F7' && plain && !event.shiftKey;
    var here = plain && ((event.key === 'F10' && event.shiftKey) || event.key === 'ContextMenu');
    if (!next && !here) return;
    var editable = editableOf(event.target);
    if (!editable || !state.enabled || state.paused) return;
    event.preventDefault();
    state.activeEditable = editable;
    // The marks of the text as it is now, not as it was before the last keys.
    if (state.checkTimer !== null || state.markers.length === 0) runCheck();
    var marker = markerFor(caretOffset(editable), here);
    if (!marker) {
      announce(TEXTS.noMarkedWords);
      return;
    }
    if (next) {
      var range = rangeFor(readEditor(editable).nodes, marker.finding.start, marker.finding.start);
      if (range) {
        var selection = win.getSelection();
        selection.removeAllRanges();
        selection.addRange(range);
        var block = range.startContainer.parentElement;
        if (block && typeof block.scrollIntoView === 'function') block.scrollIntoView({ block: 'nearest' });
        refreshPositions();
      }
    }
    openPopover(marker, true);
  }

  function decline(finding) {
    state.declined.add(declineKey(finding));
    closePopover();
    runCheck();
  }

  // ---- Applying a fix ----

  // The fix goes through the editor's own editing command, so the workspace
  // sees an ordinary text input: it is logged and saved like typing.
  function applyFix(marker, fix) {
    var editor = state.activeEditable;
    if (!editor) return;
    // From the keyboard the student writes on: the caret stays after the fix.
    var fromKeyboard = !!state.popover && state.popover.element.contains(doc.activeElement);
    var finding = marker.finding;
    var current = readEditor(editor);
    if (current.text.slice(finding.start, finding.end) !== state.checkedText.slice(finding.start, finding.end)) {
      // The text changed since the check: the span no longer holds the word.
      debug('fix not applied: the text at', finding.start, finding.end, 'changed since the check');
      closePopover();
      runCheck();
      return;
    }
    var range = rangeFor(current.nodes, finding.start, finding.end);
    if (!range) return;
    editorText.insertText(editor, fix, { range: range, inputType: 'insertReplacementText' });
    if (!fromKeyboard) win.getSelection().removeAllRanges();
    closePopover();
    scheduleCheck();
  }

  // ---- Events ----

  function onFocusIn(event) {
    if (!state.enabled || state.paused) {
      debug('focus skipped:', !state.enabled ? 'disabled' : 'paused');
      return;
    }
    var editable = editableOf(event.target);
    if (!editable) return;
    if (state.activeEditable !== editable) {
      state.declined.clear();
      log('active editable:', editable.id ? '#' + editable.id : editable.nodeName);
    }
    activate(editable);
    scheduleCheck();
  }

  function onInput(event) {
    if (!state.enabled || state.paused) return;
    var editable = editableOf(event.target);
    if (!editable) return;
    if (state.activeEditable !== editable) log('active editable:', editable.id ? '#' + editable.id : editable.nodeName);
    activate(editable);
    scheduleCheck();
  }

  function onBlur() {
    win.setTimeout(function () {
      var editable = state.activeEditable;
      if (!editable) return;
      var focused = doc.activeElement;
      if (focused && (editable.contains(focused) || (state.overlay && state.overlay.contains(focused)))) return;
      removeAll();
    }, BLUR_DELAY_MS);
  }

  function onClick(event) {
    if (!state.popover) return;
    var target = event.target;
    if (target && target.nodeType === 1) {
      if (state.popover.element.contains(target)) return;
      for (var i = 0; i < state.markers.length; i++) {
        if (state.markers[i].bar.contains(target)) return;
      }
    }
    closePopover();
  }

  function onMessage(message) {
    if (!message) return;
    if (message.type === 'LANGUAGE_CHANGED') {
      // The loader has started loading the new language; its words arrive later.
      cancelCheck();
      removeAll();
      waitForVocabulary();
    } else if (message.type === 'SPELL_CHECK_TOGGLED') {
      state.enabled = !!message.enabled;
      if (state.enabled) {
        // The text written while checking was off is checked without waiting for input.
        var editable = editableToCheck();
        if (editable) activate(editable);
        scheduleCheck();
      } else {
        cancelCheck();
        removeAll();
      }
    } else if (message.type === 'MIRVEL_PAUSED') {
      state.paused = !!message.paused;
      if (state.paused) {
        cancelCheck();
        removeAll();
      }
    }
  }

  // ---- Start ----

  readSettings();
  waitForVocabulary();
  doc.addEventListener('input', onInput, true);
  doc.addEventListener('keyup', onInput, true);
  doc.addEventListener('focusin', onFocusIn, true);
  doc.addEventListener('blur', onBlur, true);
  doc.addEventListener('click', onClick, true);
  doc.addEventListener('keydown', onKeydown, true);
  win.addEventListener('scroll', requestRefresh, true);
  win.addEventListener('resize', requestRefresh);
  if (win.chrome && win.chrome.runtime && win.chrome.runtime.onMessage) {
    win.chrome.runtime.onMessage.addListener(onMessage);
  }

  win.__mirvelSpell = {
    state: function () {
      return {
        language: vocab.getLanguage(),
        enabled: state.enabled,
        paused: state.paused,
        activeEditable: state.activeEditable,
        lastFindings: state.lastFindings,
        markers: state.markers.length
      };
    },
    recheck: runCheck,
    validWordsSize: function () { return vocab.getValidWords().size; }
  };

  log('adapter started; enabled', state.enabled, 'paused', state.paused);
})();
