// The edit log: an append-only list of timestamped entries of one session.
//
// Input entries are held compact: each stores its text `v` and markup `h` as a
// change against the previous input entry ([start, removed, inserted], in
// UTF-16 code units), so an entry costs the size of the edit, not the size of
// the text. The other four kinds are kept whole. The compact log is what the
// recovery payload and the delivery carry; the host expands it into the full
// snapshot log, byte for byte what JSON.stringify of the full entries gives.
//
// Each entry is serialised once, when it is appended (one JSON piece per
// entry), so a save costs only the entries added since the last one: the page
// sends those alone (piecesSince), and the whole log text is joined only for a
// whole save or the delivery.

export const ENTRY_INIT = 'init';
export const EVENT_EXTRA_RESOURCE = 'EXTRA_RESOURCE_ADDED';
export const EVENT_RESTORED = 'SESSION_RESTORED';
export const EVENT_TAMPER = 'RECOVERY_TAMPER_DETECTED';
export const EVENT_PASTE_REFUSED = 'PASTE_REFUSED';
export const EVENT_LOCK_INCIDENT = 'LOCK_INCIDENT';
export const EVENT_SYNTHETIC_INPUT = 'SYNTHETIC_INPUT';
export const EVENT_LOCK_ENVIRONMENT = 'LOCK_ENVIRONMENT';
export const EVENT_SET_ASIDE = 'RECOVERY_SET_ASIDE';

// Full entries of the four non-input kinds, fields in the order of the record.
export function initEntry(t) {
  return { t, v: '', type: ENTRY_INIT };
}
export function extraResourceEntry(t, name) {
  return { t, event: EVENT_EXTRA_RESOURCE, name };
}
export function restoredEntry(t, restoredFrom) {
  return { t, event: EVENT_RESTORED, restoredFrom };
}
// A paste or drop the page refused (`via`: "paste" or "drop"); what it carried is not kept.
export function pasteRefusedEntry(t, via) {
  return { t, event: EVENT_PASTE_REFUSED, via };
}
export function tamperEntry(t) {
  return { t, event: EVENT_TAMPER };
}
// The lock did not hold for `ms` ms up to `t`; `open` when still so at delivery,
// `device` (keyboard, pointer) for a lost grab.
export function lockIncidentEntry(t, kind, ms, { open = false, device = '' } = {}) {
  const entry = { t, event: EVENT_LOCK_INCIDENT, kind, ms };
  if (open) entry.open = true;
  if (device) entry.device = device;
  return entry;
}
export function syntheticInputEntry(t, keys, first) {
  return { t, event: EVENT_SYNTHETIC_INPUT, keys, first };
}
export function lockEnvironmentEntry(t, monitors, virtualised, otherWindows) {
  return { t, event: EVENT_LOCK_ENVIRONMENT, monitors, virtualised, otherWindows };
}
export function setAsideEntry(t, reason) {
  return { t, event: EVENT_SET_ASIDE, reason };
}
export function inputEntry(t, v, h, type) {
  return { t, v, h, type };
}

function isHighSurrogate(code) {
  return code >= 0xd800 && code <= 0xdbff;
}
function isLowSurrogate(code) {
  return code >= 0xdc00 && code <= 0xdfff;
}

// The change [start, removed, inserted] that turns `prev` into `next`: common
// prefix and suffix kept, the middle replaced. Never splits a surrogate pair,
// so the inserted text is always well-formed UTF-16 (a lone surrogate would
// not survive the host's UTF-8 JSON).
export function diffText(prev, next) {
  if (prev === next) return [prev.length, 0, ''];
  const max = Math.min(prev.length, next.length);
  let start = 0;
  while (start < max && prev.charCodeAt(start) === next.charCodeAt(start)) start++;
  if (start > 0 && isHighSurrogate(prev.charCodeAt(start - 1))) start--;
  let end = 0;
  const maxEnd = max - start;
  while (end < maxEnd &&
         prev.charCodeAt(prev.length - 1 - end) === next.charCodeAt(next.length - 1 - end)) end++;
  if (end > 0 && isLowSurrogate(prev.charCodeAt(prev.length - end))) end--;
  return [start, prev.length - start - end, next.slice(start, next.length - end)];
}

// Applies one change to a text; throws on a change that does not fit.
export function applyChange(text, change) {
  if (!Array.isArray(change) || change.length !== 3) throw new Error('bad change');
  const [start, removed, inserted] = change;
  if (!Number.isInteger(start) || !Number.isInteger(removed) || typeof inserted !== 'string' ||
      start < 0 || removed < 0 || start + removed > text.length) {
    throw new Error('change out of range');
  }
  return text.slice(0, start) + inserted + text.slice(start + removed);
}

function isCompactInput(entry) {
  return entry && typeof entry === 'object' && 'dv' in entry && 'dh' in entry;
}
function isFullInput(entry) {
  return entry && typeof entry === 'object' && 'h' in entry && typeof entry.v === 'string' &&
         typeof entry.h === 'string' && entry.type !== ENTRY_INIT && !('event' in entry);
}

// Expands a compact log (array of entries) into the full snapshot log.
// Throws when a change does not fit the text it applies to.
export function expandLog(entries) {
  let v = '';
  let h = '';
  return entries.map((entry) => {
    if (isCompactInput(entry)) {
      v = applyChange(v, entry.dv);
      h = applyChange(h, entry.dh);
      return inputEntry(entry.t, v, h, entry.type);
    }
    if (isFullInput(entry)) {
      v = entry.v;
      h = entry.h;
    }
    return entry;
  });
}

// The text and markup of the last input entry of a compact log ('' and ''
// before the first one). Throws when the log does not replay.
export function lastInputState(entries) {
  let v = '';
  let h = '';
  for (const entry of entries) {
    if (isCompactInput(entry)) {
      v = applyChange(v, entry.dv);
      h = applyChange(h, entry.dh);
    } else if (isFullInput(entry)) {
      v = entry.v;
      h = entry.h;
    }
  }
  return { v, h };
}

export class EditLog {
  constructor() {
    this.generation = 0;
    this.clear();
  }

  // Empties the log; a new generation, so a save knows the log it extended is gone.
  clear() {
    this.pieces = []; // each entry's JSON text
    this.generation++;
    this.baseV = '';
    this.baseH = '';
    this.baseKnown = true;
  }

  get length() {
    return this.pieces.length;
  }

  appendPiece(piece) {
    this.pieces.push(piece);
  }

  // Appends one of the non-input entries (start, extra resource, restored, tamper).
  append(entry) {
    this.appendPiece(JSON.stringify(entry));
  }

  // Appends an input entry for text `v` and markup `h` after an input of `type`.
  appendInput(t, type, v, h) {
    let entry;
    if (this.baseKnown) {
      entry = { t, type, dv: diffText(this.baseV, v), dh: diffText(this.baseH, h) };
    } else {
      // The restored log did not replay: this entry carries the snapshot itself
      // and becomes the base of the next one.
      entry = inputEntry(t, v, h, type);
      this.baseKnown = true;
    }
    this.baseV = v;
    this.baseH = h;
    this.appendPiece(JSON.stringify(entry));
    return entry;
  }

  // Replaces the log by a restored one (compact or full entries, as saved).
  replaceWith(entries) {
    this.clear();
    for (const entry of entries) this.appendPiece(JSON.stringify(entry));
    try {
      const state = lastInputState(entries);
      this.baseV = state.v;
      this.baseH = state.h;
    } catch {
      this.baseKnown = false;
    }
  }

  // The compact log as JSON text (an array), for the payload and the delivery:
  // the first `count` entries, all by default.
  toJSON(count = this.length) {
    return '[' + (count === this.length ? this.pieces : this.pieces.slice(0, count)).join(',') + ']';
  }

  // The JSON texts of the entries from number `count` on, joined by commas.
  piecesSince(count) {
    return this.pieces.slice(count).join(',');
  }

  // The compact log as entry objects.
  compactEntries() {
    return JSON.parse(this.toJSON());
  }

  // The full snapshot log as entry objects.
  expand() {
    return expandLog(this.compactEntries());
  }
}
