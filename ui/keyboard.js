// Working without a mouse: the toolbar's shortcuts and the list of them, moving
// between the writing screen's areas (F6) and along the toolbar (arrow keys),
// and where the focus goes when a dialog or panel opens or closes, so it is
// never left on nothing. Also keeps the state attributes that screen readers
// announce (expanded, invalid) in step with what the page shows.

// [keys, what they do], as the student sees them in the list.
export const SHORTCUT_HELP = [
  ['Tab / Shift+Tab', 'Neste / forrige knapp eller felt'],
  ['F6 / Shift+F6', 'Neste / forrige område: topplinje, verktøylinje, ressurser, teksten, ordbok'],
  ['Pil venstre / høyre', 'Flytt mellom knappene i verktøylinjen'],
  ['Ctrl+B / Ctrl+I / Ctrl+U', 'Fet / kursiv / understrek'],
  ['Alt+O', 'Vis eller skjul ordboken'],
  ['Alt+R', 'Vis eller skjul ressursene'],
  ['Alt+L', 'Les opp markert tekst, eller stopp (når opplesning er slått på)'],
  ['Shift+piltast / Ctrl+Shift+pil', 'Marker tekst i et åpent dokument, bokstav for bokstav / ord for ord'],
  ['Ctrl+pil venstre / høyre', 'Marker forrige / neste ord i et åpent dokument'],
  ['F7', 'Gå til neste markerte ord og vis forslagene'],
  ['Shift+F10', 'Vis forslagene for det markerte ordet ved markøren'],
  ['Pil opp / ned, Tab eller Enter, Esc', 'Velg, bruk eller lukk ordforslag'],
  ['Ctrl+pluss / Ctrl+minus / Ctrl+0', 'Større / mindre / vanlig tekststørrelse'],
  ['Alt+K', 'Høy kontrast på eller av'],
  ['Esc', 'Lukk ordbok, forslag, hurtigtaster og dialoger'],
  ['F1', 'Vis eller skjul hurtigtastene'],
];

// The writing screen's areas in F6 order.
export const REGION_IDS = ['editor-header', 'toolbar', 'keyboard-help', 'oppgave-panel', 'content-area', 'ordbok-panel'];

const letter = (event) => (typeof event.key === 'string' ? event.key.toLowerCase() : '');

// The action a key press asks for, or null. Pure: reads only the event's keys.
export function shortcutAction(event) {
  const key = event.key;
  const ctrl = event.ctrlKey || event.metaKey;
  if (ctrl && !event.altKey) {
    if (key === '+' || key === '=' || key === 'Add') return 'text-larger';
    if (key === '-' || key === 'Subtract') return 'text-smaller';
    if (key === '0') return 'text-reset';
    return null;
  }
  if (event.altKey && !ctrl && !event.shiftKey) {
    const code = typeof event.code === 'string' ? event.code : '';
    const is = (ch) => letter(event) === ch || code === 'Key' + ch.toUpperCase();
    if (is('o')) return 'dictionary';
    if (is('r')) return 'resources';
    if (is('l')) return 'read-aloud';
    if (is('k')) return 'high-contrast';
    return null;
  }
  if (event.altKey || ctrl) return null;
  if (key === 'F1') return 'help';
  if (key === 'F6') return event.shiftKey ? 'previous-region' : 'next-region';
  return null;
}

// The index an arrow, Home or End key moves to among `count` items, wrapping
// at the ends; null for any other key.
export function movedIndex(count, index, key) {
  if (count === 0) return null;
  if (key === 'Home') return 0;
  if (key === 'End') return count - 1;
  if (key === 'ArrowRight' || key === 'ArrowDown') return index < 0 ? 0 : (index + 1) % count;
  if (key === 'ArrowLeft' || key === 'ArrowUp') return index < 0 ? count - 1 : (index - 1 + count) % count;
  return null;
}

const FOCUSABLE = 'button, select, input, textarea, [contenteditable="true"], [tabindex]:not([tabindex="-1"])';

// Whether the element takes part in the page as shown: laid out, not in a
// hidden layer, not inert.
export function isShown(element) {
  if (!element || !element.isConnected) return false;
  if (element.closest('.hidden, [inert]')) return false;
  return element.getClientRects().length > 0;
}

export function focusablesIn(root) {
  if (!root) return [];
  return [...root.querySelectorAll(FOCUSABLE)].filter((element) => !element.disabled && isShown(element));
}

// ctx: { doc, win, display (the display settings), log }
export function installKeyboard(ctx) {
  const { doc, win } = ctx;
  const byId = (id) => doc.getElementById(id);
  const shown = (id) => isShown(byId(id));
  // Where the focus goes back to when a layer closes: the element it came from.
  const returnTargets = new Map();

  function focusFirst(elements) {
    for (const element of elements) {
      if (element && isShown(element) && !element.disabled) {
        element.focus();
        return true;
      }
    }
    return false;
  }

  // The focus stays on something the student can see and use.
  function rescueFocus(preferred) {
    const active = doc.activeElement;
    if (active && active !== doc.body && isShown(active)) return;
    focusFirst([preferred, byId('final-quit-btn'), byId('cancel-delivery'), byId('editor'), byId('student-name')]);
  }

  function focusRegion(id) {
    if (id === 'content-area') return focusFirst([byId('editor')]);
    const region = byId(id);
    if (id === 'keyboard-help') return focusFirst([region]);
    return focusFirst(focusablesIn(region));
  }

  function moveRegion(step) {
    if (!shown('writing-screen') || shown('delivery-overlay')) return;
    const regions = REGION_IDS.filter(shown);
    if (regions.length === 0) return;
    const active = doc.activeElement;
    const current = regions.findIndex((id) => byId(id).contains(active));
    for (let tried = 1; tried <= regions.length; tried++) {
      const next = regions[((current < 0 ? (step > 0 ? -1 : 0) : current) + step * tried + regions.length * 2) % regions.length];
      if (focusRegion(next)) return;
    }
  }

  // ----- the shortcut list -----
  const help = byId('keyboard-help');
  const helpButton = byId('keyboard-help-btn');
  byId('keyboard-help-list').replaceChildren(...SHORTCUT_HELP.map(([keys, text]) => {
    const item = doc.createElement('li');
    const kbd = doc.createElement('kbd');
    kbd.textContent = keys;
    item.append(kbd, ': ' + text);
    return item;
  }));
  // Focusable, so it can be read and scrolled from the keyboard.
  help.tabIndex = 0;
  function toggleHelp() {
    const open = help.classList.toggle('hidden') === false;
    if (open) help.focus();
    else rescueFocus(helpButton);
  }
  helpButton.addEventListener('click', toggleHelp);

  // ----- shortcuts -----
  function run(action) {
    const writing = shown('writing-screen') && !shown('delivery-overlay') && !shown('success-screen');
    switch (action) {
      case 'text-larger': ctx.display.stepTextSize(1); return true;
      case 'text-smaller': ctx.display.stepTextSize(-1); return true;
      case 'text-reset': ctx.display.resetTextSize(); return true;
      case 'high-contrast': ctx.display.toggle('highContrast'); return true;
      default: break;
    }
    if (!writing) return false;
    switch (action) {
      case 'help': toggleHelp(); return true;
      case 'next-region': moveRegion(1); return true;
      case 'previous-region': moveRegion(-1); return true;
      case 'dictionary':
        // An exam profile without the panel removes its button: the shortcut does nothing then.
        if (!byId('ordbok-btn')) return false;
        byId('ordbok-btn').click();
        rescueFocus(byId('editor'));
        return true;
      case 'resources':
        byId('toggle-oppgave-btn').click();
        if (shown('oppgave-panel')) focusRegion('oppgave-panel');
        else rescueFocus(byId('editor'));
        return true;
      case 'read-aloud':
        if (!shown('tts-play-btn')) return false;
        byId('tts-play-btn').click();
        return true;
      default: return false;
    }
  }

  doc.addEventListener('keydown', (event) => {
    const action = shortcutAction(event);
    if (action && run(action)) {
      event.preventDefault();
      return;
    }
    if (event.key === 'Escape') closeOnEscape();
  });

  function closeOnEscape() {
    if (shown('delivery-overlay')) {
      // Escape means "Tilbake til oppgaven", but not while the work is being delivered.
      if (byId('delivery-modal').contains(doc.activeElement) && !byId('confirm-delivery').disabled) {
        byId('cancel-delivery').click();
      }
      return;
    }
    if (!help.classList.contains('hidden') && (help.contains(doc.activeElement) || doc.activeElement === helpButton)) {
      help.classList.add('hidden');
      helpButton.focus();
    }
  }

  // ----- the toolbar: arrows move along it; sliders and lists keep their arrows -----
  const toolbar = byId('toolbar');
  toolbar.addEventListener('keydown', (event) => {
    const target = event.target;
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    if (target.matches('select, input[type="range"], input[type="text"]')) return;
    const items = focusablesIn(toolbar);
    const index = movedIndex(items.length, items.indexOf(target), event.key);
    if (index === null || event.key === 'ArrowUp' || event.key === 'ArrowDown') return;
    event.preventDefault();
    items[index].focus();
  });

  // ----- layers: focus in and back out, state attributes -----
  const LAYERS = ['delivery-overlay', 'ordbok-panel', 'oppgave-panel', 'keyboard-help'];
  doc.addEventListener('focusin', (event) => {
    const from = event.relatedTarget;
    for (const id of LAYERS) {
      const layer = byId(id);
      if (layer.contains(event.target) && from && from.nodeType === 1 && !layer.contains(from)) returnTargets.set(id, from);
    }
  });

  // Reads classes only: it runs on every change of a watched layer, and must not lay the page out.
  const isOpen = (id) => !byId(id).classList.contains('hidden');
  function syncState() {
    byId('ordbok-btn')?.setAttribute('aria-expanded', String(isOpen('ordbok-panel')));
    byId('ordbok-settings-toggle').setAttribute('aria-expanded', String(isOpen('ordbok-settings')));
    byId('toggle-oppgave-btn').setAttribute('aria-expanded', String(isOpen('oppgave-panel')));
    helpButton.setAttribute('aria-expanded', String(isOpen('keyboard-help')));
    const name = byId('student-name');
    if (name.classList.contains('input-error')) name.setAttribute('aria-invalid', 'true');
    else name.removeAttribute('aria-invalid');
  }

  const wasHidden = new Map();
  function layerChanged(id) {
    const element = byId(id);
    const hidden = element.classList.contains('hidden');
    const before = wasHidden.get(id);
    wasHidden.set(id, hidden);
    if (before === hidden) return;
    if (id === 'delivery-overlay') {
      byId('writing-screen').inert = !hidden;
      if (!hidden) {
        returnTargets.set(id, doc.activeElement);
        focusFirst([byId('cancel-delivery')]);
      } else {
        rescueFocus(returnTargets.get(id));
      }
    } else if (id === 'success-screen' && !hidden) {
      for (const other of ['writing-screen', 'ordbok-panel']) byId(other).inert = true;
      focusFirst([byId('final-quit-btn')]);
    } else if (hidden) {
      rescueFocus(returnTargets.get(id));
    } else if (id === 'writing-screen' || id === 'prep-screen') {
      rescueFocus();
    }
  }

  const watched = ['prep-screen', 'writing-screen', 'delivery-overlay', 'success-screen', ...LAYERS.slice(1),
    'ordbok-settings', 'student-name'];
  const observer = new win.MutationObserver((records) => {
    const changed = new Set(records.map((record) => record.target.id));
    for (const id of watched) if (changed.has(id)) layerChanged(id);
    syncState();
  });
  for (const id of watched) {
    wasHidden.set(id, byId(id).classList.contains('hidden'));
    observer.observe(byId(id), { attributes: true, attributeFilter: ['class'] });
  }
  syncState();

  // The dictionary panel is placed below the header, whose height grows with the text.
  const header = byId('editor-header');
  if (typeof win.ResizeObserver === 'function') {
    new win.ResizeObserver(() => {
      if (header.offsetHeight > 0) {
        doc.documentElement.style.setProperty('--header-bottom', (header.offsetTop + header.offsetHeight) + 'px');
      }
    }).observe(header);
  }

  // The name field is where a fresh start begins.
  if (shown('prep-screen') && (!doc.activeElement || doc.activeElement === doc.body)) byId('student-name').focus();

  return { moveRegion, rescueFocus, toggleHelp };
}

// Short messages for screen readers, for what the page shows without text of its own.
export function announce(doc, text) {
  const region = doc.getElementById('a11y-announcer');
  if (!region) return;
  region.textContent = '';
  // A new text node, so the same message twice is announced twice.
  setTimeout(() => { region.textContent = text; }, 50);
}
