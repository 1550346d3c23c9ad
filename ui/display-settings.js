// The student's display settings: text size (100–200 %), high contrast and a
// reading-friendly font. They apply to the whole page and belong to the session:
// every new session starts at the defaults, and each change is an entry in the
// session's log, so a restore of that session brings them back (and a next
// student on the same account does not inherit them).

export const TEXT_SIZES = [100, 125, 150, 175, 200];
export const DEFAULT_DISPLAY = Object.freeze({ textSize: 100, highContrast: false, readingFont: false });
export const STORAGE_KEY = 'tavlio.display';
export const EVENT_DISPLAY = 'DISPLAY_SETTINGS';

export function displayEntry(t, settings) {
  return { t, event: EVENT_DISPLAY, ...settings };
}

// The settings a session's log ends with (the defaults when it never changed them).
export function displayFromLog(entries) {
  let last = null;
  for (const entry of Array.isArray(entries) ? entries : []) if (entry && entry.event === EVENT_DISPLAY) last = entry;
  return parseDisplaySettings(last ? JSON.stringify(last) : null);
}

// A storage for DisplaySettings that keeps the settings in the session: nothing is
// read back at start, and each change goes to `append(entry)` (the session's log).
export function sessionDisplayStorage(append, now = Date.now) {
  return {
    getItem: () => null,
    setItem: (key, text) => append(displayEntry(now(), parseDisplaySettings(text))),
  };
}

// Settings from stored text; anything unreadable or out of range falls back
// to the default of that setting alone.
export function parseDisplaySettings(text) {
  let stored = null;
  try {
    stored = typeof text === 'string' ? JSON.parse(text) : null;
  } catch {
    stored = null;
  }
  const settings = { ...DEFAULT_DISPLAY };
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return settings;
  if (TEXT_SIZES.includes(stored.textSize)) settings.textSize = stored.textSize;
  if (typeof stored.highContrast === 'boolean') settings.highContrast = stored.highContrast;
  if (typeof stored.readingFont === 'boolean') settings.readingFont = stored.readingFont;
  return settings;
}

// The next text size one step larger (direction 1) or smaller (-1), held
// at the ends; a size between the steps moves to the nearest step that way.
export function stepTextSize(current, direction) {
  if (direction > 0) return TEXT_SIZES.find((size) => size > current) ?? TEXT_SIZES[TEXT_SIZES.length - 1];
  return [...TEXT_SIZES].reverse().find((size) => size < current) ?? TEXT_SIZES[0];
}

export function textSizeLabel(size) {
  return size + ' %';
}

// Puts the settings on the page: the root's zoom scales text and layout
// alike, as the window's own zoom would.
export function applyDisplaySettings(doc, settings) {
  const root = doc.documentElement;
  root.style.zoom = settings.textSize === 100 ? '' : String(settings.textSize / 100);
  root.classList.toggle('high-contrast', settings.highContrast);
  root.classList.toggle('reading-font', settings.readingFont);
  const byId = (id) => doc.getElementById(id);
  const value = byId('text-size-value');
  if (value) value.textContent = textSizeLabel(settings.textSize);
  const smaller = byId('text-smaller-btn');
  const larger = byId('text-larger-btn');
  if (smaller) smaller.disabled = settings.textSize <= TEXT_SIZES[0];
  if (larger) larger.disabled = settings.textSize >= TEXT_SIZES[TEXT_SIZES.length - 1];
  const contrast = byId('high-contrast-btn');
  if (contrast) contrast.setAttribute('aria-pressed', String(settings.highContrast));
  const font = byId('reading-font-btn');
  if (font) font.setAttribute('aria-pressed', String(settings.readingFont));
}

export class DisplaySettings {
  // ctx: { doc, storage (getItem/setItem, or null), log, onChange? }
  constructor(ctx) {
    this.ctx = ctx;
    let stored = null;
    try {
      stored = ctx.storage ? ctx.storage.getItem(STORAGE_KEY) : null;
    } catch {
      stored = null;
    }
    this.settings = parseDisplaySettings(stored);
  }

  attach() {
    const byId = (id) => this.ctx.doc.getElementById(id);
    byId('text-smaller-btn').addEventListener('click', () => this.stepTextSize(-1));
    byId('text-larger-btn').addEventListener('click', () => this.stepTextSize(1));
    byId('high-contrast-btn').addEventListener('click', () => this.toggle('highContrast'));
    byId('reading-font-btn').addEventListener('click', () => this.toggle('readingFont'));
    this.apply();
  }

  // A restored session's settings, shown as they were (not logged again).
  restore(settings) {
    this.settings = { ...settings };
    this.apply();
  }

  stepTextSize(direction) {
    this.update({ textSize: stepTextSize(this.settings.textSize, direction) });
  }

  resetTextSize() {
    this.update({ textSize: DEFAULT_DISPLAY.textSize });
  }

  toggle(name) {
    this.update({ [name]: !this.settings[name] });
  }

  update(change) {
    this.settings = { ...this.settings, ...change };
    this.apply();
    this.store();
  }

  apply() {
    applyDisplaySettings(this.ctx.doc, this.settings);
    if (this.ctx.onChange) this.ctx.onChange(this.settings);
  }

  store() {
    if (!this.ctx.storage) return;
    try {
      this.ctx.storage.setItem(STORAGE_KEY, JSON.stringify(this.settings));
    } catch (error) {
      this.ctx.log('[Display] Could not keep the display settings: ' + (error && error.message ? error.message : error));
    }
  }
}
