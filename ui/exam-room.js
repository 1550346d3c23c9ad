// The exam room: the clock in the header, the end time the teacher sets with the
// time left and its notices, and the school's exam profile, which decides which aids
// are shown at all. The time rules are pure functions; ExamRoom does the page work.

import { MINUTE_TICK_MARGIN_MS } from './timings.js';
import { askTeacherCode } from './teacher-code.js';

export const EVENT_END_TIME = 'END_TIME_SET';
export const EVENT_EXAM_PROFILE = 'EXAM_PROFILE';
export const EVENT_END_TIME_FILE_IGNORED = 'END_TIME_FILE_IGNORED';
export const EVENT_TEACHER_ACTION = 'TEACHER_ACTION';
export const EXTRA_TIME_MINUTES = 60;

// What the teacher did with the teacher code, for the log.
export function teacherActionEntry(t, action, details = {}) {
  return { t, event: EVENT_TEACHER_ACTION, who: 'lærer', action, ...details };
}

// "HH:MM" `minutes` later than the end time `endTime`, across midnight.
export function endTimePlus(endTime, minutes) {
  const [hours, mins] = endTime.split(':').map(Number);
  const total = (hours * 60 + mins + minutes) % (24 * 60);
  return String(Math.floor(total / 60)).padStart(2, '0') + ':' + String(total % 60).padStart(2, '0');
}

// Minutes before the end time at which a calm notice shows.
export const END_NOTICE_MINUTES = [15, 5];

const CLOCK_FORMAT = new Intl.DateTimeFormat('nb-NO', { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });

// "14:05", whatever the platform's locale.
export function formatClock(date) {
  return CLOCK_FORMAT.format(date);
}

// Milliseconds until the next whole minute, so the clock turns on the minute.
export function msToNextMinute(date) {
  return 60000 - (date.getSeconds() * 1000 + date.getMilliseconds());
}

// The moment of "HH:MM" nearest after `from` (an end time past midnight is tomorrow's).
export function endMoment(from, endTime) {
  const [hours, minutes] = endTime.split(':').map(Number);
  const end = new Date(from);
  end.setHours(hours, minutes, 0, 0);
  if (end.getTime() < from.getTime() - 12 * 3600 * 1000) end.setDate(end.getDate() + 1);
  return end;
}

// Whole minutes left, rounded up: 90.5 minutes left reads as 91.
export function minutesLeft(now, end) {
  return Math.ceil((end.getTime() - now.getTime()) / 60000);
}

// "1 t 25 min igjen", "25 min igjen"; null once the end time is reached.
export function timeLeftText(minutes) {
  if (minutes <= 0) return null;
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  if (hours === 0) return `${rest} min igjen`;
  return rest === 0 ? `${hours} t igjen` : `${hours} t ${rest} min igjen`;
}

// The notice due when the time left falls to `minutes`, given the ones already shown.
export function dueNotice(minutes, shown, endTime) {
  if (minutes <= 0) return shown.has('end') ? null : { key: 'end', text: `Sluttiden kl. ${endTime} er nådd. Lever arbeidet ditt nå med «Avslutt og lever».` };
  // The nearest mark decides: an end time set 3 minutes ahead gives the 5-minute notice only.
  const mark = [...END_NOTICE_MINUTES].sort((a, b) => a - b).find((m) => minutes <= m);
  if (mark === undefined || shown.has(mark)) return null;
  return { key: mark, text: `${mark} minutter igjen til sluttid kl. ${endTime}.`, earlier: END_NOTICE_MINUTES.filter((m) => m > mark) };
}

export function endTimeEntry(t, endTime) {
  return { t, event: EVENT_END_TIME, endTime };
}

// The end time a session's log holds: the last one set or changed (entries with an
// `endTime`), or null. The log is signed with the recovery data, so a restore takes
// the end time from here and nowhere else.
export function endTimeFromLog(entries) {
  let endTime = null;
  for (const entry of Array.isArray(entries) ? entries : []) {
    const setsIt = entry && (entry.event === EVENT_END_TIME || entry.event === 'TEACHER_ACTION');
    if (setsIt && typeof entry.endTime === 'string' && /^\d\d:\d\d$/.test(entry.endTime)) endTime = entry.endTime;
  }
  return endTime;
}

export function profileEntry(t, profile) {
  return { t, event: EVENT_EXAM_PROFILE, name: profile.name, digest: profile.digest };
}

// Whether a resource button's address is one of the profile's sites.
export function siteAllowed(sites, url) {
  const plain = (u) => String(u).trim().replace(/\/+$/, '').toLowerCase();
  return sites.some((site) => plain(site) === plain(url));
}

export class ExamRoom {
  // ctx: { doc, invoke, ask, log, appendEntry, language, now, endWithoutDelivery }
  constructor(ctx) {
    this.ctx = ctx;
    this.now = ctx.now || (() => new Date());
    this.endTime = null;
    this.profile = null;
    this.profileFault = null;
    this.teacherCode = false;  // the profile asks for the teacher code
    this.shownNotices = new Set();
    const byId = (id) => ctx.doc.getElementById(id);
    this.el = {
      clock: byId('header-clock'),
      timeLeft: byId('header-time-left'),
      notice: byId('exam-notice'),
      noticeText: byId('exam-notice-text'),
      endInput: byId('end-time-input'),
      endButton: byId('set-end-time-btn'),
      endShown: byId('end-time-shown'),
      profileName: byId('exam-profile-name'),
      profileError: byId('exam-profile-error'),
      startButton: byId('start-session-btn'),
    };
  }

  attach() {
    this.el.endButton.addEventListener('click', () => this.askForEndTime());
    this.ctx.doc.getElementById('exam-notice-ok').addEventListener('click', () => this.el.notice.classList.add('hidden'));
    this.tick();
  }

  // Runs on every whole minute: the clock, the time left, the notices.
  tick() {
    const now = this.now();
    this.el.clock.textContent = formatClock(now);
    this.showTimeLeft(now);
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.tick(), msToNextMinute(now) + MINUTE_TICK_MARGIN_MS);
  }

  showTimeLeft(now) {
    if (!this.endTime) {
      this.el.timeLeft.classList.add('hidden');
      return;
    }
    const minutes = minutesLeft(now, endMoment(this.endSetAt, this.endTime));
    this.el.timeLeft.textContent = timeLeftText(minutes) ?? 'Sluttid nådd';
    this.el.timeLeft.classList.remove('hidden');
    this.el.timeLeft.classList.toggle('ending', minutes <= END_NOTICE_MINUTES[END_NOTICE_MINUTES.length - 1]);
    const notice = dueNotice(minutes, this.shownNotices, this.endTime);
    if (!notice) return;
    this.shownNotices.add(notice.key);
    for (const earlier of notice.earlier ?? []) this.shownNotices.add(earlier);
    this.el.noticeText.textContent = notice.text;
    this.el.notice.classList.remove('hidden');
  }

  // The teacher sets the end time, confirming it as delivery is confirmed: in front of the student.
  async askForEndTime() {
    const value = this.el.endInput.value;
    if (!/^\d\d:\d\d$/.test(value)) return;
    if (this.teacherCode) {
      const right = await askTeacherCode(this.ctx, { title: 'Sluttid', message: `Sluttiden settes til kl. ${value}.` });
      if (!right) return;
      this.setEndTime(value, false);
      this.ctx.appendEntry(teacherActionEntry(Date.now(), 'end_time', { endTime: value }));
      return;
    }
    const yes = await this.ctx.ask(`Sluttiden settes til kl. ${value}. Læreren må se at du trykker på knappen.`, {
      title: 'Sluttid', kind: 'warning', okLabel: 'Sett sluttid', cancelLabel: 'Avbryt',
    });
    if (!yes) return;
    this.setEndTime(value, true);
  }

  setEndTime(value, logIt) {
    this.endTime = value;
    this.endSetAt = this.now();
    this.shownNotices.clear();
    this.el.endShown.textContent = `Sluttid: kl. ${value}`;
    this.el.extraTime?.classList.remove('hidden');
    if (logIt) this.ctx.appendEntry(endTimeEntry(Date.now(), value));
    this.tick();
  }

  // "Ekstra tid: +60 min": the end time moves on by an hour, with the teacher code.
  async giveExtraTime() {
    if (!this.endTime) return;
    const later = endTimePlus(this.endTime, EXTRA_TIME_MINUTES);
    const right = await askTeacherCode(this.ctx, {
      title: 'Ekstra tid', message: `Ekstra tid: +${EXTRA_TIME_MINUTES} min. Ny sluttid blir kl. ${later}.`,
    });
    if (!right) return;
    this.setEndTime(later, false);
    this.ctx.appendEntry(teacherActionEntry(Date.now(), 'extra_time', { minutes: EXTRA_TIME_MINUTES, endTime: later }));
  }

  // The session ends without a delivery (a student taken ill): the work stays in the
  // recovery data for the teacher, and the program closes.
  async endWithoutDelivery() {
    const right = await askTeacherCode(this.ctx, {
      title: 'Avslutt uten levering', message: 'Skriveøkten avsluttes uten levering. Arbeidet blir liggende på maskinen.',
    });
    if (!right) return;
    this.ctx.appendEntry(teacherActionEntry(Date.now(), 'end_without_delivery'));
    await this.ctx.endWithoutDelivery?.();
  }

  // The teacher's controls on the writing screen, only where the profile has a code.
  addTeacherControls() {
    const doc = this.ctx.doc;
    const make = (id, text, run) => {
      const button = doc.createElement('button');
      button.type = 'button';
      button.id = id;
      button.className = 'teacher-btn';
      button.textContent = text;
      button.addEventListener('click', run);
      return button;
    };
    this.el.extraTime = make('extra-time-btn', `Ekstra tid: +${EXTRA_TIME_MINUTES} min`, () => this.giveExtraTime());
    this.el.extraTime.classList.toggle('hidden', !this.endTime);
    this.el.timeLeft.after(this.el.extraTime, make('end-without-delivery-btn', 'Avslutt uten levering (lærer)', () => this.endWithoutDelivery()));
  }

  // A restored session keeps the end time the teacher set before the crash, as its
  // signed log holds it. A loose end-time file (left by an older version, or written
  // by hand) is not believed: it is recorded and removed.
  async restoreEndTime(entries) {
    const endTime = endTimeFromLog(entries);
    if (endTime) this.setEndTime(endTime, false);
    if (!this.ctx.invoke) return;
    const loose = await this.ctx.invoke('load_end_time').catch(() => null);
    if (typeof loose !== 'string') return;
    this.ctx.appendEntry({ t: Date.now(), event: EVENT_END_TIME_FILE_IGNORED, endTime: loose });
    this.ctx.log('[Exam] Loose end time file ignored: ' + loose);
    this.clearSavedEndTime();
  }

  // A fresh session starts without an end-time file of an earlier one.
  forgetEarlierEndTime() {
    this.clearSavedEndTime();
  }

  // Removes a loose end-time file, should one be there.
  clearSavedEndTime() {
    if (this.ctx.invoke) this.ctx.invoke('save_end_time', { endTime: '' }).catch(() => {});
  }

  async loadProfile() {
    if (!this.ctx.invoke) return;
    try {
      const profile = await this.ctx.invoke('load_exam_profile');
      if (profile) this.applyProfile(profile);
    } catch (error) {
      // Never "everything allowed" on a bad profile: no session starts.
      this.profileFault = String(error && error.message ? error.message : error);
      this.el.profileError.textContent = `Eksamensprofilen er ikke gyldig, og skriveøkten kan ikke starte. Si fra til læreren. (${this.profileFault})`;
      this.el.profileError.classList.remove('hidden');
      this.el.startButton.disabled = true;
      this.ctx.log('[Exam] Invalid exam profile: ' + this.profileFault);
      // A session restored after a crash still gets its text back, with no aids at all.
      this.applyProfile({ name: '', spellCheck: false, prediction: false, dictionary: false, readAloud: false, sites: [], languages: ['nb', 'nn', 'en'] });
      this.profile = null;
      this.el.profileName.classList.add('hidden');
    }
  }

  applyProfile(profile) {
    this.profile = profile;
    if (profile.teacherCode === true && !this.teacherCode) {
      this.teacherCode = true;
      this.el.endButton.textContent = 'Sett sluttid (lærerkode)';
      this.addTeacherControls();
    }
    const doc = this.ctx.doc;
    this.el.profileName.textContent = 'Eksamen: ' + profile.name;
    this.el.profileName.classList.remove('hidden');
    this.ctx.language.restrict({
      spellCheck: profile.spellCheck,
      prediction: profile.prediction,
      readAloud: profile.readAloud,
      languages: profile.languages,
    });
    for (const button of doc.querySelectorAll('#resource-buttons .res-btn')) {
      if (!siteAllowed(profile.sites, button.dataset.url)) button.remove();
    }
    // The dictionary panel also holds the prediction and read-aloud switches.
    const panelNeeded = profile.dictionary || profile.prediction || profile.readAloud;
    const ordbokButton = doc.getElementById('ordbok-btn');
    if (!panelNeeded) ordbokButton.remove();
    if (!profile.dictionary) {
      doc.getElementById('ordbok-panel').classList.add('settings-only');
      if (panelNeeded) ordbokButton.textContent = 'Innstillinger';
    }
    if (profile.name) this.ctx.log('[Exam] Profile: ' + profile.name);
  }

  // The profile under which the text is written, once, as the session starts.
  logProfile() {
    if (this.profile) this.ctx.appendEntry(profileEntry(Date.now(), this.profile));
  }

  canStart() {
    return !this.profileFault;
  }
}
