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
import { startApp, makeHome } from './harness.mjs';
import {
  stageFiles, startSession, stopApp, typeKeys, waitFor, waitForCheckToEnd, readPayload, navigate, sleep,
} from './workspace-helpers.mjs';

const AXE_SOURCE = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const SCREENSHOTS = process.env.TAVLIO_SCREENSHOT_DIR || null;
const BLOCKING = new Set(['serious', 'critical']);

// Runs axe on the page as it is; returns the findings in short.
async function audit(app) {
  const b = app.browser;
  if (!(await b.execute(() => typeof window.axe === 'object'))) await b.execute(AXE_SOURCE);
  return b.execute(async () => {
    // Colours are measured as they end up, not halfway through an entrance animation.
    await Promise.all(document.getAnimations().map((animation) => animation.finished.catch(() => {})));
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => ({
      id: v.id, impact: v.impact, help: v.help, targets: v.nodes.slice(0, 4).map((n) => n.target.join(' ')),
      count: v.nodes.length,
    }));
  });
}

const report = [];

// The web view takes a screenshot at its next drawing, which a still page may
// never make: a speck changing every frame keeps it drawing meanwhile.
async function screenshot(app, screen) {
  fs.mkdirSync(SCREENSHOTS, { recursive: true });
  await app.browser.execute(() => {
    const speck = document.createElement('div');
    speck.id = 'screenshot-speck';
    speck.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;opacity:0.02;background:#888;pointer-events:none;z-index:2147483647';
    document.documentElement.append(speck);
    let n = 0;
    const step = () => {
      if (!speck.isConnected) return;
      speck.style.opacity = n++ % 2 ? '0.02' : '0.03';
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
  try {
    await app.browser.saveScreenshot(path.join(SCREENSHOTS, screen.replace(/[^a-z0-9%]+/gi, '-') + '.png'));
  } finally {
    await app.browser.execute(() => document.getElementById('screenshot-speck')?.remove());
  }
}

// Audits one state of a screen: prints its line of the report, saves a screenshot
// when asked, and fails on serious or critical findings.
async function check(app, screen) {
  const violations = await audit(app);
  const blocking = violations.filter((v) => BLOCKING.has(v.impact));
  const line = `axe ${screen}: ${blocking.length} serious/critical, ${violations.length - blocking.length} moderate/minor` +
    violations.map((v) => `\n    ${v.impact} ${v.id} (${v.count}): ${v.help} — ${v.targets.join(', ')}`).join('');
  report.push(line);
  console.log(line);
  if (SCREENSHOTS) await screenshot(app, screen);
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
  const intersect = (a, b) => ({
    left: Math.max(a.left, b.left), top: Math.max(a.top, b.top), right: Math.min(a.right, b.right), bottom: Math.min(a.bottom, b.bottom),
  });
  // Where a control lies in a scrolling box, only its part inside the box can meet another control.
  const visiblePart = (el) => {
    const r = el.getBoundingClientRect();
    let part = { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    for (let up = el.parentElement; up; up = up.parentElement) {
      const style = getComputedStyle(up);
      if (!/auto|scroll|hidden|clip/.test(style.overflowX + style.overflowY)) continue;
      const box = up.getBoundingClientRect();
      part = intersect(part, box);
    }
    return part;
  };
  const controls = [...document.querySelectorAll(selector)].filter(shown)
    .map((el) => ({ el, rect: el.getBoundingClientRect(), part: visiblePart(el), layer: el.closest(LAYERS) }));
  const name = (el) => el.id ? '#' + el.id : `${el.tagName.toLowerCase()}.${[...el.classList].join('.')} "${(el.textContent || '').trim().slice(0, 20)}"`;
  const problems = [];
  // The window in the page's own pixels (a zoomed page counts fewer, larger ones).
  const zoom = parseFloat(getComputedStyle(document.documentElement).zoom) || 1;
  const width = window.innerWidth / zoom;
  const height = window.innerHeight / zoom;
  for (const { el, rect } of controls) {
    // Cut by a box that does not scroll (the page itself does not scroll).
    let box = { left: 0, top: 0, right: width, bottom: height };
    let scroller = null;
    for (let up = el.parentElement; up; up = up.parentElement) {
      const style = getComputedStyle(up);
      if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
      if (/auto|scroll/.test(style.overflowX + style.overflowY)) { scroller = up; break; }
      const r = up.getBoundingClientRect();
      box = intersect(box, r);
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
      const across = Math.min(a.part.right, b.part.right) - Math.max(a.part.left, b.part.left);
      const down = Math.min(a.part.bottom, b.part.bottom) - Math.max(a.part.top, b.part.top);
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

// The walk goes by keyboard: WebDriver's own clicks measure a zoomed page in
// the window's pixels and miss; a student's pointer does not.
const focusOn = (app, selector) => app.browser.execute((s) => document.querySelector(s).focus(), selector);
async function activate(app, selector) {
  await focusOn(app, selector);
  await key(app, 'Enter');
}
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
  await activate(app, '#start-session-btn');
  await waitFor(() => shownById(app, 'name-warning'), 'the name warning');
  await check(app, label('preparation, name missing'));
  const [pdf] = stageFiles(app, [['ti-sider.pdf', 'oppgave.pdf']]);
  app.answerDialogs([{ open: [pdf] }]);
  await activate(app, '#add-file-btn');
  await waitFor(() => b.execute(() => document.querySelectorAll('#prep-file-list .prep-file-row').length === 1), 'the file row');
  await check(app, label('preparation, one file'));
  if (layout) await checkLayout(app, label('preparation, one file'));

  // Writing screen with the resources panel, the shortcut list, read-aloud.
  await focusOn(app, '#student-name');
  await typeKeys(app, 'Kari Nordmann');
  await activate(app, '#start-session-btn');
  await waitFor(() => shownById(app, 'writing-screen'), 'the writing screen');
  await check(app, label('writing'));
  if (layout) await checkLayout(app, label('writing'));
  await activate(app, '#keyboard-help-btn');
  await check(app, label('writing, shortcut list'));
  if (layout) await checkLayout(app, label('writing, shortcut list'));
  await activate(app, '#keyboard-help-btn');

  // The dictionary panel with its settings and results; read-aloud, prediction and spell check on.
  await activate(app, '#ordbok-btn');
  await activate(app, '#ordbok-settings-toggle');
  await b.execute(() => {
    for (const id of ['toggle-prediction', 'toggle-floating-tts']) document.getElementById(id).click();
  });
  await waitFor(() => b.execute(() => window.__mirvelVocab.getWordList().length > 1000), 'the Bokmål vocabulary');
  await focusOn(app, '#ordbok-input');
  await typeKeys(app, 'hus');
  await waitFor(() => b.execute(() => document.querySelectorAll('#ordbok-results .ordbok-entry').length > 0), 'dictionary results');
  await check(app, label('writing, dictionary panel'));
  if (layout) await checkLayout(app, label('writing, dictionary panel'));
  await activate(app, '#close-ordbok');

  // A document open in the resources panel.
  await activate(app, '.oppgave-pdf-row');
  await waitFor(() => b.execute(() => document.querySelectorAll('.pdf-page-container canvas').length >= 2), 'the pages');
  await check(app, label('writing, document open'));
  if (layout) await checkLayout(app, label('writing, document open'));
  await activate(app, '.pdf-mode-bar:not(.hidden) .pdf-close-btn');

  // The prediction dropdown under the caret.
  await focusOn(app, '#editor');
  await typeKeys(app, 'Jeg likr sko');
  await waitFor(() => b.execute(() => document.getElementById('mirvel-prediction-dropdown').classList.contains('visible')), 'the dropdown');
  await check(app, label('writing, word suggestions'));
  if (layout) await checkLayout(app, label('writing, word suggestions'));
  await key(app, 'Escape');

  // The spell-check suggestions, opened from the keyboard.
  await b.execute(() => document.getElementById('toggle-spellcheck').click());
  await typeKeys(app, ' ');
  await waitFor(() => b.execute(() => window.__mirvelSpell.state().markers > 0), 'a spelling mark', 20000);
  await key(app, 'Home');
  await key(app, 'F7');
  await waitFor(() => b.execute(() => !!document.querySelector('.mv-spell-popover')), 'the spelling popover');
  await check(app, label('writing, spelling suggestions'));
  if (layout) await checkLayout(app, label('writing, spelling suggestions'));
  await key(app, 'Escape');

  // Delivery and the teacher's confirmation, then the success screen.
  await activate(app, '#export-btn');
  await check(app, label('delivery dialog'));
  if (layout) await checkLayout(app, label('delivery dialog'));
  await activate(app, '#confirm-delivery');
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

// The settings belong to the session: a restore brings them back (a new session starts
// at the defaults: second-student.test.mjs); the payload's members stay as they were.
test('the display settings come back with a restored session and stay out of the payload\'s members', async () => {
  const home = makeHome();
  const first = await startApp({ home });
  let payload;
  try {
    await waitForCheckToEnd(first);
    await startSession(first, 'Ola Nordmann');
    await focusOn(first, '#editor');
    await key(first, 'Control', '+');
    await key(first, 'Control', '+');
    await first.browser.keys(['Alt', 'k']);
    await typeKeys(first, 'Tekst');
    await waitFor(() => readPayload(first)?.htmlContent === 'Tekst', 'the text on disk');
    payload = readPayload(first);
    // The web view writes its storage to disk a moment after a change.
    await sleep(1500);
  } finally {
    await first.kill();
  }
  assert.deepEqual(Object.keys(payload).sort(), ['diffLog', 'htmlContent', 'language', 'name', 'pdfNames', 'timestamp']);
  const second = await startApp({ home, navigate: false });
  try {
    second.answerDialogs([{ ask: true }]);
    await navigate(second);
    const lookOf = () => second.browser.execute(() => ({
      zoom: document.documentElement.style.zoom,
      contrast: document.documentElement.classList.contains('high-contrast'),
      shown: document.getElementById('text-size-value').textContent,
    }));
    await waitFor(async () => (await lookOf()).contrast, 'the restored look');
    assert.deepEqual(await lookOf(), { zoom: '1.5', contrast: true, shown: '150 %' });
  } finally {
    await stopApp(second);
    fs.rmSync(home, { recursive: true, force: true });
  }
});

test('the audit report', () => {
  // Printed together at the end, for the closing note.
  console.log('---- accessibility audit ----\n' + report.join('\n'));
});
