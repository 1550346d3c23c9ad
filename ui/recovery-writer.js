// Saves of the recovery payload: whole once, then only what changed.
//
// The first save of the page, and any save after the host could not take a
// change, sends the whole payload (`save_recovery`). Every other save sends a
// change against the payload last saved (`append_recovery`), named by that
// payload's timestamp: the log entries added since, the htmlContent's JSON text
// as a [start, removed, inserted] change, and the members whose text differs.
// The host rebuilds exactly the payload a whole save would have sent.
//
// Nothing can be lost: a change is only ever relative to a save the host
// confirmed, and when a change fails for any reason the same state is saved
// whole at once.

import { diffText } from './edit-log.js';
import { payloadText } from './workspace-rules.js';

export const BASE_MISMATCH = 'Recovery base mismatch';

// What a save holds, taken at one moment: the payload's members, and the log by
// its generation and length (its entries are only ever appended).
export function snapshotOf({ name, htmlContent, log, timestamp, language, pdfNames }) {
  return {
    name,
    htmlContent,
    htmlJson: JSON.stringify(htmlContent),
    log,
    logGeneration: log.generation,
    logCount: log.length,
    timestamp,
    language,
    pdfNames: [...pdfNames],
    pdfNamesJson: JSON.stringify(pdfNames),
  };
}

export function wholePayload(s) {
  return payloadText({
    name: s.name,
    htmlContent: s.htmlContent,
    logJson: s.log.toJSON(s.logCount),
    timestamp: s.timestamp,
    language: s.language,
    pdfNames: s.pdfNames,
  });
}

// Whether `next` can be sent as a change against `saved`.
export function canExtend(saved, next) {
  return !!saved && saved.log === next.log && saved.logGeneration === next.logGeneration &&
    next.logCount >= saved.logCount;
}

// The change from `saved` to `next` as JSON text, members in alphabetical order.
export function changeText(saved, next) {
  const members = [];
  if (next.logCount > saved.logCount) {
    const added = next.log.pieces.slice(saved.logCount, next.logCount).join(',');
    members.push('"diffLog":[' + added + ']');
  }
  if (next.htmlJson !== saved.htmlJson) {
    members.push('"htmlContent":' + JSON.stringify(diffText(saved.htmlJson, next.htmlJson)));
  }
  if (next.language !== saved.language) members.push('"language":' + JSON.stringify(next.language));
  if (next.name !== saved.name) members.push('"name":' + JSON.stringify(next.name));
  if (next.pdfNamesJson !== saved.pdfNamesJson) members.push('"pdfNames":' + next.pdfNamesJson);
  if (next.timestamp !== saved.timestamp) members.push('"timestamp":' + JSON.stringify(next.timestamp));
  return '{' + members.join(',') + '}';
}

function errorText(error) {
  if (typeof error === 'string') return error;
  return error && typeof error.message === 'string' ? error.message : String(error);
}

export class RecoveryWriter {
  // invoke(cmd, args): the bridge. log(msg): for a change the host refused
  // for another reason than its base.
  constructor({ invoke, log }) {
    this.invoke = invoke;
    this.log = log;
    this.saved = null; // the snapshot the host last confirmed
  }

  // Saves one snapshot; rejects with the error of the whole save when that fails.
  async save(snapshot) {
    const saved = this.saved;
    if (canExtend(saved, snapshot)) {
      try {
        await this.invoke('append_recovery', { base: saved.timestamp, change: changeText(saved, snapshot) });
        this.saved = snapshot;
        return;
      } catch (error) {
        const text = errorText(error);
        if (text !== BASE_MISMATCH) this.log('[Recovery] Change not saved, saving whole: ' + text);
      }
    }
    this.saved = null;
    await this.invoke('save_recovery', { data: wholePayload(snapshot) });
    this.saved = snapshot;
  }
}
