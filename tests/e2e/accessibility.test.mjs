// How the real program reads to assistive technology and holds at larger text:
// an axe-core audit of every screen (normal, high contrast, 200 % text), the
// layout at 200 % checked for clipped or overlapping controls, and the display
// settings kept across a restart apart from the recovery data.
// TAVLIO_SCREENSHOT_DIR: where to save a screenshot of each audited state.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { startApp } from './harness.mjs';
import {
  addFiles, click, stageFiles, startSession, stopApp, typeKeys, waitFor, waitForCheckToEnd, readPayload, navigate,
} from './workspace-helpers.mjs';

const AXE_SOURCE = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const SCREENSHOTS = process.env.TAVLIO_SCREENSHOT_DIR || null;
const BLOCKING = new Set(['serious', 'critical']);

// Runs axe on the page as it is; returns the findings in short.
async function audit(app) {
  const b = app.browser;
  if (!(await b.execute(() => typeof window.axe === 'object'))) await b.execute(AXE_SOURCE);
  return b.execute(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => ({
      id: v.id, impact: v.impact, help: v.help, targets: v.nodes.slice(0, 4).map((n) => n.target.join(' ')),
      count: v.nodes.length,
    }));
  });
}

const report = [];

// Audits one state of a screen: prints its line of the report, saves a screenshot
// when asked, and fails on serious or critical findings.
async function check(app, screen) {
  const violations = await audit(app);
  const blocking = violations.filter((v) => BLOCKING.has(v.impact));
  const line = `axe ${screen}: ${blocking.length} serious/critical, ${violations.length - blocking.length} moderate/minor` +
    violations.map((v) => `\n    ${v.impact} ${v.id} (${v.count}): ${v.help} — ${v.targets.join(', ')}`).join('');
  report.push(line);
  console.log(line);
  if (SCREENSHOTS) {
    fs.mkdirSync(SCREENSHOTS, { recursive: true });
    await app.browser.saveScreenshot(path.join(SCREENSHOTS, screen.replace(/[^a-z0-9%]+/gi, '-') + '.png'));
  }
  assert.deepEqual(blocking, [], `${screen}: serious or critical accessibility findings`);
}

// Controls cut off by the window or by a clipping box, and controls of one
// layer lying over each other. Floating layers (the dictionary panel, dialogs,
// the dropdown, the popover) are meant to lie over the page and are compared
// only among their own controls.
function layoutProblems() {
  const LAYERS = '#ordbok-panel, #delivery-modal, #success-modal, #prep-modal, #mirvel-prediction-dropdown, ' +
    '.mv-spell-popover, #keyboard-help, #oppgave-panel.oppgave-panel-mode-full, #writing-screen';
  const selector = 'button, select, input, [role="button"], [contenteditable="true"], [tabindex="0"]';
  const shown = (el) => el.getClientRects().length > 0 && !el.closest('.hidden') && getComputedStyle(el).visibility !== 'hidden';
  const controls = [...document.querySelectorAll(selector)].filter(shown)
    .map((el) => ({ el, rect: el.getBoundingClientRect(), layer: el.closest(LAYERS) }));
  const name = (el) => el.id ? '#' + el.id : `${el.tagName.toLowerCase()}.${[...el.classList].join('.')} "${(el.textContent || '').trim().slice(0, 20)}"`;
  const problems = [];
  const width = document.documentElement.clientWidth;
  const height = document.documentElement.clientHeight;
  for (const { el, rect } of controls) {
    // Cut by a box that does not scroll (the page itself does not scroll).
    let box = { left: 0, top: 0, right: width, bottom: height };
    let scroller = null;
    for (let up = el.parentElement; up; up = up.parentElement) {
      const style = getComputedStyle(up);
      if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
      if (/auto|scroll/.test(style.overflowX + style.overflowY)) { scroller = up; break; }
      const r = up.getBoundingClientRect();
      box = { left: Math.max(box.left, r.left), top: Math.max(box.top, r.top), right: Math.min(box.right, r.right), bottom: Math.min(box.bottom, r.bottom) };
    }
    if (scroller) {
      // Reachable by scrolling, as long as the scrolling box itself is in the window.
      const r = scroller.getBoundingClientRect();
      if (r.right > width + 1 || r.bottom > height + 1 || r.left < -1 || r.top < -1) problems.push('scroll box out of the window: ' + name(scroller));
      continue;
    }
    if (rect.left < box.left - 1 || rect.top < box.top - 1 || rect.right > box.right + 1 || rect.bottom > box.bottom + 1) {
      problems.push('clipped: ' + name(el));
    }
  }
  for (let i = 0; i < controls.length; i++) {
    for (let j = i + 1; j < controls.length; j++) {
      const a = controls[i];
      const b = controls[j];
      if (a.layer !== b.layer || a.el.contains(b.el) || b.el.contains(a.el)) continue;
      // A switch's invisible box lies on its own slider, nothing else.
      const across = Math.min(a.rect.right, b.rect.right) - Math.max(a.rect.left, b.rect.left);
      const down = Math.min(a.rect.bottom, b.rect.bottom) - Math.max(a.rect.top, b.rect.top);
      if (across > 1 && down > 1) problems.push(`overlap: ${name(a.el)} and ${name(b.el)}`);
    }
  }
  return problems;
}

async function checkLayout(app, screen) {
  const problems = await app.browser.execute(layoutProblems);
  console.log(`layout ${screen}: ${problems.length === 0 ? 'no clipped or overlapping controls' : problems.join('; ')}`);
  assert.deepEqual(problems, [], `${screen}: layout`);
}

const key = (app, ...keys) => app.browser.keys(keys);
const shownById = (app, id) => app.browser.execute((i) => !document.getElementById(i).classList.contains('hidden'), id);

async function setDisplay(app, { size, contrast }) {
  await app.browser.execute((s, c) => {
    const value = () => Number(document.getElementById('text-size-value').textContent.replace(/\D/g, ''));
    while (value() > s) document.getElementById('text-smaller-btn').click();
    while (value() < s) document.getElementById('text-larger-btn').click();
    if (document.documentElement.classList.contains('high-contrast') !== c) document.getElementById('high-contrast-btn').click();
  }, size, contrast);
}

// Every screen and tool, once in each look.
async function walkThrough(app, look) {
  const b = app.browser;
  const label = (screen) => `${screen} (${look.label})`;
  const layout = look.size > 100;
  await setDisplay(app, look);

  // Preparation: empty, with a refused name, with a file.
  await check(app, label('preparation'));
  if (layout) await checkLayout(app, label('preparation'));
  await click(app, '#start-session-btn');
  await waitFor(() => shownById(app, 'name-warning'), 'the name warning');
  await check(app, label('preparation, name missing'));
  const [pdf] = stageFiles(app, [['ti-sider.pdf', 'oppgave.pdf']]);
  await addFiles(app, [pdf]);
  await waitFor(() => b.execute(() => document.querySelectorAll('#prep-file-list .prep-file-row').length === 1), 'the file row');
  await check(app, label('preparation, one file'));
  if (layout) await checkLayout(app, label('preparation, one file'));

  // Writing screen with the resources panel, the shortcut list, read-aloud.
  await startSession(app, 'Kari Nordmann');
  await check(app, label('writing'));
  if (layout) await checkLayout(app, label('writing'));
  await click(app, '#keyboard-help-btn');
  await check(app, label('writing, shortcut list'));
  if (layout) await checkLayout(app, label('writing, shortcut list'));
  await click(app, '#keyboard-help-btn');

  // The dictionary panel with its settings and results; read-aloud, prediction and spell check on.
  await click(app, '#ordbok-btn');
  await click(app, '#ordbok-settings-toggle');
  await b.execute(() => {
    for (const id of ['toggle-prediction', 'toggle-floating-tts']) document.getElementById(id).click();
  });
  await waitFor(() => b.execute(() => window.__mirvelVocab.getWordList().length > 1000), 'the Bokmål vocabulary');
  await click(app, '#ordbok-input');
  await typeKeys(app, 'hus');
  await waitFor(() => b.execute(() => document.querySelectorAll('#ordbok-results .ordbok-entry').length > 0), 'dictionary results');
  await check(app, label('writing, dictionary panel'));
  if (layout) await checkLayout(app, label('writing, dictionary panel'));
  await click(app, '#close-ordbok');

  // A document open in the resources panel.
  await click(app, '.oppgave-pdf-row');
  await waitFor(() => b.execute(() => document.querySelectorAll('.pdf-page-container canvas').length >= 2), 'the pages');
  await check(app, label('writing, document open'));
  if (layout) await checkLayout(app, label('writing, document open'));
  await click(app, '.pdf-mode-bar:not(.hidden) .pdf-close-btn');

  // The prediction dropdown under the caret.
  await click(app, '#editor');
  await typeKeys(app, 'Jeg likr sko');
  await waitFor(() => b.execute(() => document.getElementById('mirvel-prediction-dropdown').classList.contains('visible')), 'the dropdown');
  await check(app, label('writing, word suggestions'));
  if (layout) await checkLayout(app, label('writing, word suggestions'));
  await key(app, 'Escape');

  // The spell-check suggestions, opened from the keyboard.
  await b.execute(() => document.getElementById('toggle-spellcheck').click());
  await waitFor(() => b.execute(() => window.__mirvelSpell.state().markers > 0), 'a spelling mark');
  await key(app, 'Home');
  await key(app, 'F7');
  await waitFor(() => b.execute(() => !!document.querySelector('.mv-spell-popover')), 'the spelling popover');
  await check(app, label('writing, spelling suggestions'));
  if (layout) await checkLayout(app, label('writing, spelling suggestions'));
  await key(app, 'Escape');

  // Delivery and the teacher's confirmation, then the success screen.
  await click(app, '#export-btn');
  await check(app, label('delivery dialog'));
  if (layout) await checkLayout(app, label('delivery dialog'));
  await click(app, '#confirm-delivery');
  await waitFor(() => shownById(app, 'success-screen'), 'the success screen');
  await check(app, label('success'));
  if (layout) await checkLayout(app, label('success'));
}

const LOOKS = [
  { label: '100 %', size: 100, contrast: false },
  { label: 'high contrast', size: 100, contrast: true },
  { label: '200 %', size: 200, contrast: false },
];

for (const look of LOOKS) {
  test(`every screen reads to assistive technology without serious findings: ${look.label}`, async () => {
    const app = await startApp();
    try {
      await waitForCheckToEnd(app);
      await walkThrough(app, look);
    } finally {
      await stopApp(app);
    }
  });
}

test('the display settings survive a restart and stay out of the recovery data', async () => {
  const first = await startApp();
  const home = first.home;
  let payload;
  try {
    await waitForCheckToEnd(first);
    await startSession(first, 'Ola Nordmann');
    await click(first, '#editor');
    await key(first, 'Control', '+');
    await key(first, 'Control', '+');
    await first.browser.keys(['Alt', 'k']);
    await typeKeys(first, 'Tekst');
    await waitFor(() => readPayload(first)?.htmlContent === 'Tekst', 'the text on disk');
    payload = readPayload(first);
  } finally {
    await first.kill();
  }
  assert.deepEqual(Object.keys(payload).sort(), ['diffLog', 'htmlContent', 'language', 'name', 'pdfNames', 'timestamp']);
  const second = await startApp({ home, navigate: false });
  try {
    second.answerDialogs([{ ask: false }, { ask: true }]);
    await navigate(second);
    const look = await second.browser.execute(() => ({
      zoom: document.documentElement.style.zoom,
      contrast: document.documentElement.classList.contains('high-contrast'),
      shown: document.getElementById('text-size-value').textContent,
    }));
    assert.deepEqual(look, { zoom: '1.5', contrast: true, shown: '150 %' });
  } finally {
    await stopApp(second);
    fs.rmSync(home, { recursive: true, force: true });
  }
});

test('the audit report', () => {
  // Printed together at the end, for the closing note.
  console.log('---- accessibility audit ----\n' + report.join('\n'));
});
