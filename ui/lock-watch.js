// What the host tells of the screen lock, into the edit log and onto the screen.
//
// The host reports by the window event `tavlio-lock`: { notice } while the lock does
// not hold (the calm notice shows), { incident: { kind, ms, device?, open? } } when
// it holds again, { synthetic: { keys, first } } for keys from another program. Only
// entries of a running session (from "Start" to the delivery) go into the log.
import { lockIncidentEntry, syntheticInputEntry, lockEnvironmentEntry } from './edit-log.js';

export const KEYBOARD_RETRY_MS = 500;

const text = (value) => (typeof value === 'string' ? value : '');
const count = (value) => (Number.isFinite(value) && value >= 0 ? Math.round(value) : 0);

export class LockWatch {
  // lock: { begin(args) → Promise, end() → Promise } (the host's lock services)
  // notice / keyboardNotice: elements shown while the lock or the keyboard is not ours
  constructor({ win, lock, notice, keyboardNotice, appendEntry, now = Date.now, wait }) {
    this.win = win;
    this.lock = lock;
    this.notice = notice;
    this.keyboardNotice = keyboardNotice;
    this.appendEntry = appendEntry;
    this.now = now;
    this.wait = wait || ((ms) => new Promise((resolve) => setTimeout(resolve, ms)));
    this.running = false;
    this.beginning = null;
  }

  attach() {
    this.win.addEventListener('tavlio-lock', (event) => this.heard(event.detail || {}));
  }

  heard(detail) {
    if (typeof detail.notice === 'boolean') this.notice?.classList.toggle('hidden', !detail.notice);
    if (!this.running) return;
    const incident = detail.incident;
    if (incident && text(incident.kind)) {
      this.appendEntry(lockIncidentEntry(this.now(), incident.kind, count(incident.ms),
        { open: incident.open === true, device: text(incident.device) }));
    }
    const synthetic = detail.synthetic;
    if (synthetic && count(synthetic.keys) > 0) {
      this.appendEntry(syntheticInputEntry(this.now(), count(synthetic.keys), synthetic.first === true));
    }
  }

  // The session starts once the keyboard is ours: while another program holds it the
  // preparation screen says so and the start waits. Resolves when the session runs.
  begin({ resumed = false } = {}) {
    if (!this.lock) {
      this.running = true;
      return Promise.resolve();
    }
    if (!this.beginning) this.beginning = this.beginOnce(resumed).finally(() => { this.beginning = null; });
    return this.beginning;
  }

  async beginOnce(resumed) {
    const asked = this.now();
    let waited = false;
    for (;;) {
      const answer = (await this.lock.begin({ resumed })) || {};
      if (!answer.keyboardHeld) {
        this.keyboardNotice?.classList.add('hidden');
        this.running = true;
        if (waited) this.appendEntry(lockIncidentEntry(this.now(), 'keyboard_held_at_start', this.now() - asked));
        const env = answer.environment;
        if (env && !resumed) {
          this.appendEntry(lockEnvironmentEntry(this.now(), Array.isArray(env.monitors) ? env.monitors : [],
            text(env.virtualised) || 'none', Array.isArray(env.otherWindows) ? env.otherWindows : []));
        }
        return;
      }
      waited = true;
      this.keyboardNotice?.classList.remove('hidden');
      await this.wait(KEYBOARD_RETRY_MS);
    }
  }

  // Delivery: what is still open goes into the log before the log is sealed.
  async end() {
    if (!this.running) return;
    this.running = false;
    if (!this.lock) return;
    const answer = (await this.lock.end()) || {};
    const t = this.now();
    for (const incident of Array.isArray(answer.open) ? answer.open : []) {
      if (!text(incident.kind)) continue;
      this.appendEntry(lockIncidentEntry(t, incident.kind, count(incident.ms), { open: true, device: text(incident.device) }));
    }
    if (count(answer.syntheticKeys) > 0) this.appendEntry(syntheticInputEntry(t, count(answer.syntheticKeys), false));
  }
}
