// What the success screen says about sending the delivery on to the school, when
// the exam profile names a school folder: the host sends it and answers
// `delivery_status`; the page only asks and shows the plain truth.

export const SCHOOL_DELIVERY_POLL_MS = 2000;

export const WAITING_TEXT = 'Lagret på denne maskinen – blir sendt når nettet er tilbake. Si fra til læreren.';
export const SENDING_TEXT = 'Sender til skolen …';
export const UNQUEUED_TEXT = 'Lagret på denne maskinen, men kan ikke sendes til skolen herfra. Si fra til læreren.';

// The line for a status from the host, or null when there is nothing to say.
export function schoolDeliveryText(status) {
  if (!status || typeof status !== 'object') return null;
  if (status.state === 'delivered') return `Levert til skolen kl. ${status.time} (kode ${status.code})`;
  if (status.state === 'waiting') return status.failures > 0 ? WAITING_TEXT : SENDING_TEXT;
  if (status.state === 'unqueued') return UNQUEUED_TEXT;
  return null;
}

// Asks until the delivery has reached the school (or the host knows nothing of it),
// writing each answer into `element`. `wait(ms)` is the page's timer.
export async function followSchoolDelivery({ invoke, record, element, wait, log }) {
  for (;;) {
    let status;
    try {
      status = await invoke('delivery_status', { record });
    } catch (error) {
      if (log) log('[Delivery] status failed: ' + (error && error.message ? error.message : error));
      return;
    }
    const text = schoolDeliveryText(status);
    if (text === null) return;
    element.textContent = text;
    element.classList.toggle('delivered', status.state === 'delivered');
    element.classList.remove('hidden');
    if (status.state !== 'waiting') return;
    await wait(SCHOOL_DELIVERY_POLL_MS);
  }
}
