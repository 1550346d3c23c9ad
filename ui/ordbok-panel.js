// The dictionary panel ("Ordbok"): opening, closing, the settings area and
// the reset on a language change. The search itself is added here later; the
// workspace relies only on the three exported functions.

const HINT = 'Søk etter et ord for å se forklaring og bøyning.';

let panel = null;

function showHint(doc) {
  const results = doc.getElementById('ordbok-results');
  if (!results) return;
  const hint = doc.createElement('div');
  hint.className = 'empty-msg';
  hint.textContent = HINT;
  results.replaceChildren(hint);
}

// ctx: { doc, getWritingLanguage, log }
export function initOrdbokPanel(ctx) {
  const doc = ctx.doc;
  panel = doc.getElementById('ordbok-panel');
  const settings = doc.getElementById('ordbok-settings');
  const input = doc.getElementById('ordbok-input');
  doc.getElementById('ordbok-btn').addEventListener('click', () => {
    panel.classList.toggle('hidden');
    if (!panel.classList.contains('hidden')) input.focus();
  });
  doc.getElementById('close-ordbok').addEventListener('click', () => {
    panel.classList.add('hidden');
    settings.classList.add('hidden');
  });
  doc.getElementById('ordbok-settings-toggle').addEventListener('click', () => {
    settings.classList.toggle('hidden');
  });
}

// Escape: hides the panel only; the settings area keeps its state.
export function closeOrdbokPanel() {
  if (panel) panel.classList.add('hidden');
}

// A language change drops the cached dictionary and shows the hint again.
export function resetOrdbokPanel(doc) {
  showHint(doc);
}
