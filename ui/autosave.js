// Save scheduling for the recovery file.
//
// At most one save is in flight. A request while one is in flight marks that
// one more save must follow it; that follow-up save is built from the state of
// the moment it starts, so it holds everything asked for meanwhile and the
// disk sees one write per save, not one per request. A request only sets
// flags; the payload is built in a task of its own, so an input never pays for
// serialising the session.

import { AUTOSAVE_INTERVAL_MS, SAVE_AFTER_START_MS } from './timings.js';

// The save cadence's timers: a save every AUTOSAVE_INTERVAL_MS from page
// start until a delivery (isDelivered()), and one SAVE_AFTER_START_MS after
// the session starts. The saves on every input come from the editor's and the
// name field's listeners.
export function startAutoSave({ request, isDelivered }) {
  const timer = setInterval(() => {
    if (isDelivered()) clearInterval(timer);
    else request();
  }, AUTOSAVE_INTERVAL_MS);
  return timer;
}

export function saveAfterStart(request) {
  return setTimeout(request, SAVE_AFTER_START_MS);
}

export class SaveScheduler {
  // canSave(): whether saving is allowed now (bridge, gate, not delivered).
  // buildPayload(): what to save. send(payload): promise of the save.
  // log(msg): for failed saves. report(ok): after each save, whether it
  // succeeded. defer(fn): runs fn soon, in a task of its own.
  constructor({ canSave, buildPayload, send, log, report = () => {}, defer = (fn) => setTimeout(fn, 0) }) {
    this.canSave = canSave;
    this.buildPayload = buildPayload;
    this.send = send;
    this.log = log;
    this.report = report;
    this.defer = defer;
    this.queued = false;
    this.inFlight = false;
    this.followUp = false;
    this.stopped = false;
    this.lastSave = null;
  }

  request() {
    if (this.stopped) return;
    if (this.inFlight) {
      this.followUp = true;
      return;
    }
    if (this.queued) return;
    this.queued = true;
    this.defer(() => this.run());
  }

  run() {
    this.queued = false;
    if (this.stopped || !this.canSave()) return;
    let text;
    try {
      text = this.buildPayload();
    } catch (error) {
      this.log('[Recovery] Failed to save: ' + (error && error.message ? error.message : error));
      return;
    }
    this.inFlight = true;
    this.lastSave = Promise.resolve()
      .then(() => this.send(text))
      .then(() => this.report(true), (error) => {
        this.log('[Recovery] Failed to save: ' + error);
        this.report(false);
      })
      .finally(() => {
        this.inFlight = false;
        if (this.followUp) {
          this.followUp = false;
          this.request();
        }
      });
  }

  // Ends saving for good (after a delivery): nothing queued or following runs.
  stop() {
    this.stopped = true;
    this.followUp = false;
  }
}
