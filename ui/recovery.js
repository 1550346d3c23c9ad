// The recovery check at page start: offers to restore an interrupted session,
// confirms a discard, and refuses a recovery file the host reports as changed.
// The document work (restore, discard) is done by the caller's callbacks.

import { RECOVERY_CHECK_DELAY_MS } from './timings.js';

export const RESTORE_TITLE = 'Gjenoppretting';
export const DISCARD_QUESTION = 'Er du helt sikker på at du vil slette det uavbrutte arbeidet og starte helt på nytt? ' +
  'Dette kan ikke angres.';
export const TAMPER_MESSAGE = 'Advarsel: Gjenopprettingsfilen ser ut til å ha blitt endret utenfor programmet og ' +
  'kan ikke lastes inn av sikkerhetshensyn.\n\nEn hendelse er logget.';

// Whenever earlier work cannot be restored, whole or in part: the host has kept it aside.
export const SET_ASIDE_MESSAGE = 'Noe av det som ble skrevet tidligere, kunne ikke hentes tilbake, men det er tatt vare på: ' +
  'si fra til læreren.';

export function restoreQuestion(timeOfDay) {
  return 'En uavbrutt skriveøkt fra kl. ' + timeOfDay + ' ble funnet.\nVil du gjenopprette arbeidet ditt?';
}

// Only a payload with editor content counts as an interrupted session.
export function isRestorable(payload) {
  return !!payload && typeof payload === 'object' && !Array.isArray(payload) &&
    typeof payload.htmlContent === 'string' && payload.htmlContent !== '';
}

function errorText(error) {
  if (typeof error === 'string') return error;
  return error && typeof error.message === 'string' ? error.message : String(error);
}

// ctx: { invoke (or null), ask(message, options), message(message, options), wait(ms),
//        timeOfDay(timestamp), restore(payload), discard(), tamper(), endCheck(),
//        setAside() → [{ reason }] and recordSetAside(reason) (both optional) }
export async function checkRecovery(ctx) {
  if (!ctx.invoke) {
    ctx.endCheck();
    return;
  }
  // What the host kept aside is told once, before any question, and recorded at
  // the end, after a restore has put the earlier log back.
  let setAside = null;
  const tellSetAside = async () => {
    if (setAside || !ctx.setAside) return;
    const found = await Promise.resolve(ctx.setAside()).catch(() => []);
    setAside = Array.isArray(found) ? found : [];
    if (setAside.length > 0) await ctx.message(SET_ASIDE_MESSAGE, { title: RESTORE_TITLE, kind: 'info' });
  };
  try {
    for (;;) {
      await ctx.wait(RECOVERY_CHECK_DELAY_MS);
      let payload;
      try {
        payload = JSON.parse(await ctx.invoke('load_recovery'));
      } catch (error) {
        const tampered = errorText(error) === 'TAMPERED';
        if (tampered) {
          await ctx.message(TAMPER_MESSAGE, { title: 'Sikkerhetsbrudd', kind: 'error' });
          ctx.tamper();
        }
        await tellSetAside();
        if (tampered) await ctx.invoke('clear_recovery').catch(() => {});
        return;
      }
      await tellSetAside();
      if (!isRestorable(payload)) return;
      const restore = await ctx.ask(restoreQuestion(ctx.timeOfDay(payload.timestamp)), {
        title: RESTORE_TITLE, kind: 'info', okLabel: 'Gjenopprett', cancelLabel: 'Start på nytt',
      });
      if (restore) {
        await ctx.restore(payload);
        return;
      }
      const discard = await ctx.ask(DISCARD_QUESTION, {
        title: 'Bekreft sletting', kind: 'warning', okLabel: 'Ja, start på nytt', cancelLabel: 'Gå tilbake',
      });
      if (discard) {
        await ctx.discard();
        return;
      }
      // "Gå tilbake": the whole check again, still gated.
    }
  } finally {
    for (const item of setAside ?? []) ctx.recordSetAside?.(String(item && item.reason));
    ctx.endCheck();
  }
}
