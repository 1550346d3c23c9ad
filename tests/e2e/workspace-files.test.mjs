// Files on the real program: the limits, names with markup characters, the
// viewer with a ten-page PDF.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startApp } from './harness.mjs';
import {
  stageFiles, click, textOf, isHidden, prepRows, addFiles, startSession,
  waitFor, waitForCheckToEnd, readPayload, shownOfType,
  stopApp,
} from './workspace-helpers.mjs';

const MARKUP_NAME = '<img src=x onerror="window.__pwned=1">&amp; "sitat".pdf';

test('file limits, and names with markup characters shown literally', async () => {
  const app = await startApp();
  try {
    const b = app.browser;
    await waitForCheckToEnd(app);
    const names = Array.from({ length: 9 }, (_, i) => [`oppgave-en.pdf`, `fil-${i + 1}.pdf`]);
    const files = stageFiles(app, [...names, ['oppgave-to.pdf', MARKUP_NAME], ['oppgave-to.pdf', 'for-mange.pdf']]);

    // Eleven in one selection: ten are added, the eleventh is refused.
    await addFiles(app, files, { then: [{ message: true }] });
    await waitFor(() => shownOfType(app, 'message').length === 1, 'the limit message');
    assert.equal(shownOfType(app, 'message')[0].message, 'Du kan maksimalt legge til 10 filer.');
    await waitFor(async () => (await prepRows(app)).length === 10, 'ten rows');
    assert.equal(await textOf(app, '#prep-file-counter'), '10 / 10 filer');
    assert.equal(await b.execute(() => getComputedStyle(document.getElementById('prep-file-counter')).color),
      'rgb(239, 68, 68)');
    assert.equal((await prepRows(app))[9][0], MARKUP_NAME);

    // Removing one makes room again; the markup name stays text.
    await click(app, '#prep-file-list .prep-file-row:nth-child(1) .remove-file-btn');
    assert.equal(await textOf(app, '#prep-file-counter'), '9 / 10 filer');
    await startSession(app, 'Per Olsen');
    assert.equal(await b.execute(() => document.querySelectorAll('.oppgave-pdf-row').length), 9);
    assert.equal(await b.execute(() => [...document.querySelectorAll('.oppgave-pdf-row .pdf-name')].at(-1).textContent),
      MARKUP_NAME);

    // After the start: the 10th needs no question, the 11th asks ("Avbryt" adds
    // nothing), the 11th and 12th with permission are added, the 13th is refused.
    const [tenth] = stageFiles(app, [['oppgave-en.pdf', 'tiende.pdf']]);
    await addFiles(app, [tenth], { button: 'sidebar-add-file-btn' });
    await waitFor(async () => (await b.execute(() => document.querySelectorAll('.oppgave-pdf-row').length)) === 10, '10 rows');
    assert.equal(shownOfType(app, 'ask').length, 0);

    const [eleventh] = stageFiles(app, [['oppgave-en.pdf', 'ellevte.pdf']]);
    await addFiles(app, [eleventh], { button: 'sidebar-add-file-btn', then: [{ ask: false }] });
    await waitFor(() => shownOfType(app, 'ask').length === 1, 'the permission question');
    const question = shownOfType(app, 'ask')[0];
    assert.equal(question.title, 'Ekstra ressurser');
    assert.equal(question.kind, 'warning');
    assert.equal(question.okLabel, 'Ja, jeg har tillatelse');
    assert.equal(question.cancelLabel, 'Avbryt');
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await b.execute(() => document.querySelectorAll('.oppgave-pdf-row').length), 10);

    const more = stageFiles(app, [['oppgave-en.pdf', 'ellevte.pdf'], ['oppgave-to.pdf', 'tolvte.pdf'], ['oppgave-to.pdf', 'trettende.pdf']]);
    await addFiles(app, more, { button: 'sidebar-add-file-btn', then: [{ ask: true }, { ask: true }, { message: true }] });
    await waitFor(() => shownOfType(app, 'message').length === 2, 'the hard limit message');
    assert.equal(shownOfType(app, 'message')[1].message, 'Du har nådd den maksimale grensen på 12 filer.');
    assert.equal(shownOfType(app, 'ask').length, 3, 'no question for the 13th');
    const rows = await b.execute(() => [...document.querySelectorAll('.oppgave-pdf-row')]
      .map((r) => [r.querySelector('.pdf-name').textContent, r.querySelector('.extra-badge')?.textContent ?? null]));
    assert.equal(rows.length, 12);
    assert.deepEqual(rows.slice(9), [['tiende.pdf', 'lagt til i etterkant'], ['ellevte.pdf', 'lagt til i etterkant'],
      ['tolvte.pdf', 'lagt til i etterkant']]);
    assert.equal(await textOf(app, '#tracking-notice'), 'Læreren ser hvis du legger til filer nå.');

    // The extra files are in the log and the payload.
    await waitFor(() => readPayload(app)?.pdfNames.length === 12, 'the payload with twelve names');
    const extra = readPayload(app).diffLog.filter((e) => e.event === 'EXTRA_RESOURCE_ADDED').map((e) => e.name);
    assert.deepEqual(extra, ['tiende.pdf', 'ellevte.pdf', 'tolvte.pdf']);
    assert.equal(await b.execute(() => window.__pwned ?? null), null, 'no markup ran');
  } finally {
    await stopApp(app);
  }
});

test('a ten-page PDF: pages, text layer, navigation, zoom and modes', async () => {
  const app = await startApp();
  try {
    const b = app.browser;
    await waitForCheckToEnd(app);
    const files = stageFiles(app, [['ti-sider.pdf'], ['oppgave-en.pdf']]);
    await addFiles(app, files);
    await waitFor(async () => (await prepRows(app)).length === 2, 'two files');
    await startSession(app, 'Eva Dahl');

    // A second opening while the first loads: the later one wins.
    await b.execute(() => {
      const rows = document.querySelectorAll('.oppgave-pdf-row');
      rows[1].click();
      rows[0].click();
    });
    const pages = () => b.execute(() => document.querySelectorAll('.pdf-page-container').length);
    await waitFor(async () => (await pages()) === 10 && (await textOf(app, '#pdf-page-info')) === '1 / 10', 'ten pages');
    await new Promise((r) => setTimeout(r, 1500));
    assert.equal(await pages(), 10, 'the earlier load left nothing behind');

    const page3 = await b.execute(() => {
      const page = document.querySelector('.pdf-page-container[data-page-num="3"]');
      const canvas = page.querySelector('canvas');
      return {
        text: page.querySelector('.textLayer').textContent,
        canvas: [canvas.width, canvas.height],
        size: [page.clientWidth, page.clientHeight],
        ratio: window.devicePixelRatio || 1,
        scale: page.querySelector('.textLayer').style.getPropertyValue('--scale-factor'),
      };
    });
    assert.match(page3.text, /Side 3/);
    assert.deepEqual(page3.canvas, page3.size.map((n) => Math.floor(n * page3.ratio)));

    // The side panel is narrower than the page at 150 %: the page is fitted to its width.
    const fit = () => b.execute(() => {
      const area = document.getElementById('pdf-canvas-container');
      const page = document.querySelector('.pdf-page-container');
      return {
        pageWidth: page.getBoundingClientRect().width,
        areaWidth: area.clientWidth,
        scrolledSideways: area.scrollWidth > area.clientWidth,
        scale: Number(page.querySelector('.textLayer').style.getPropertyValue('--scale-factor')),
        chosen: document.getElementById('pdf-fit-width-btn').classList.contains('active'),
        label: document.getElementById('pdf-fit-width-btn').textContent,
        zoom: document.getElementById('pdf-zoom-info').textContent,
      };
    });
    const fitted = await fit();
    assert.ok(fitted.scale < 1.5 && fitted.pageWidth <= fitted.areaWidth && fitted.pageWidth > fitted.areaWidth * 0.8,
      JSON.stringify(fitted));
    assert.equal(fitted.scrolledSideways, false);
    assert.deepEqual([fitted.chosen, fitted.label, fitted.zoom], [true, 'Tilpass bredde', Math.round(fitted.scale * 100) + '%']);

    // The text layer's text can be selected.
    const selected = await b.execute(() => {
      const span = [...document.querySelectorAll('.pdf-page-container[data-page-num="2"] .textLayer span')]
        .find((s) => s.textContent.includes('Side 2'));
      const range = document.createRange();
      range.selectNodeContents(span);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
      return getSelection().toString();
    });
    assert.match(selected, /Side 2/);

    // Navigation.
    const nav = () => b.execute(() => [document.getElementById('pdf-prev-btn').disabled,
      document.getElementById('pdf-next-btn').disabled, document.getElementById('pdf-page-info').textContent]);
    assert.deepEqual(await nav(), [true, false, '1 / 10']);
    for (let i = 0; i < 9; i++) await click(app, '#pdf-next-btn');
    assert.deepEqual(await nav(), [false, true, '10 / 10']);
    await click(app, '#pdf-next-btn');
    assert.deepEqual(await nav(), [false, true, '10 / 10']);

    // Zoom: from the fitted scale five presses of "−" reach 50 % and stop there;
    // from 50 % ten presses of "+" reach 300 % and an eleventh changes nothing.
    // Presses during a drawing are taken up by one drawing that follows it.
    const zoom = () => textOf(app, '#pdf-zoom-info');
    const drawnAt = (scale) => b.execute((s) => {
      const layer = document.querySelector('.pdf-page-container[data-page-num="10"] .textLayer');
      return !!layer && layer.style.getPropertyValue('--scale-factor') === s && !!layer.querySelector('span');
    }, scale);
    const pressTimes = async (id, n) => { for (let i = 0; i < n; i++) await click(app, id); };
    await pressTimes('#pdf-zoom-out-btn', 5);
    await waitFor(async () => (await drawnAt('0.5')) && (await zoom()) === '50%' && (await pages()) === 10, '50%', 60000);
    const width50 = await b.execute(() => document.querySelector('.pdf-page-container').clientWidth);
    await pressTimes('#pdf-zoom-in-btn', 11);
    await waitFor(async () => (await drawnAt('3')) && (await zoom()) === '300%', '300%', 60000);
    const width300 = await b.execute(() => document.querySelector('.pdf-page-container').clientWidth);
    assert.ok(Math.abs(width300 - 6 * width50) <= 6, `${width50} → ${width300}`);
    assert.equal((await fit()).chosen, false, 'a zoom press leaves the fitting');

    // Modes: split is half the main area, full covers the header, back closes.
    await click(app, '.pdf-mode-bar[data-placement="inline"] [data-pdf-mode="split"]');
    const split = await b.execute(() => [document.getElementById('oppgave-panel').className,
      Math.round(document.getElementById('oppgave-panel').getBoundingClientRect().width),
      Math.round(document.getElementById('main-area').getBoundingClientRect().width)]);
    assert.equal(split[0], 'oppgave-panel-mode-split');
    assert.ok(Math.abs(split[1] - split[2] / 2) <= 1, JSON.stringify(split));
    // Half the screen is narrower than the page at 300 %: fitted again, to the new width.
    await waitFor(async () => { const f = await fit(); return f.chosen && f.scale < 3 && f.pageWidth <= f.areaWidth; },
      'the page fitted to the split layout', 60000);
    assert.ok((await fit()).pageWidth > fitted.pageWidth, 'wider than in the side panel');

    // The "Ressurser" switch hides and shows the panel at its side width; the mode stays marked.
    await click(app, '#toggle-oppgave-btn');
    assert.equal(await isHidden(app, 'oppgave-panel'), true);
    await click(app, '#toggle-oppgave-btn');
    assert.equal(await b.execute(() => Math.round(document.getElementById('oppgave-panel').getBoundingClientRect().width)), 350);
    assert.equal(await b.execute(() => document.querySelector('.pdf-mode-bar[data-placement="expanded"] [data-pdf-mode="split"]')
      .classList.contains('active')), true);

    await click(app, '.pdf-mode-bar[data-placement="expanded"] [data-pdf-mode="full"]');
    const full = await b.execute(() => {
      const r = document.getElementById('oppgave-panel').getBoundingClientRect();
      const hit = document.elementFromPoint(20, 20);
      return [r.top, r.width === window.innerWidth, !!hit.closest('#oppgave-panel')];
    });
    assert.deepEqual(full, [0, true, true]);
    await click(app, '.pdf-mode-bar[data-placement="expanded"] .pdf-back-btn');
    assert.equal(await b.execute(() => document.getElementById('oppgave-panel').className), 'hidden');
    await click(app, '#toggle-oppgave-btn');
    assert.equal(await isHidden(app, 'oppgave-icon-container'), false, 'the list is shown again');
    assert.equal(await isHidden(app, 'oppgave-footer'), false);
  } finally {
    await stopApp(app);
  }
});

test('a PDF is stored by the host from its path and read back by address; nothing else is stored or served', async () => {
  const app = await startApp();
  try {
    const b = app.browser;
    await waitForCheckToEnd(app);
    const [picked] = stageFiles(app, [['ti-sider.pdf', 'Oppgave (å).pdf']]);
    await addFiles(app, [picked]);
    await waitFor(async () => (await prepRows(app))[0]?.[1] === 'Klar', 'the file ready');
    const stored = path.join(app.dataDir, 'resources', 'Oppgave (å).pdf');
    assert.ok(fs.readFileSync(stored).equals(fs.readFileSync(picked)));

    const fetched = await b.execute(async () => {
      const response = await fetch('app://main/workspace/' + encodeURIComponent('Oppgave (å).pdf'));
      return [response.status, response.headers.get('content-type'), (await response.arrayBuffer()).byteLength];
    });
    assert.deepEqual(fetched, [200, 'application/pdf', fs.statSync(picked).size]);

    // [method, address, status, text]: only picked files are stored, only stored files are served.
    const cases = [
      ['POST', 'workspace/x.pdf?from=' + encodeURIComponent('/etc/passwd'), 403, /not allowed/],
      ['POST', 'workspace/x.pdf?from=' + encodeURIComponent(path.join(app.dataDir, 'recovery.json')), 403, /not allowed/],
      ['POST', 'workspace/x.pdf', 403, /not allowed/],
      ['POST', 'workspace/..%2Fx.pdf?from=' + encodeURIComponent(picked), 400, /Invalid resource address/],
      ['GET', 'workspace/..%2Frecovery.json', 400, /Invalid resource address/],
      ['GET', 'workspace/aldri.pdf', 404, /^Resource not found$/],
    ];
    for (const [method, address, status, text] of cases) {
      const [got, body] = await b.execute(async (m, a) => {
        const response = await fetch('app://main/' + a, { method: m });
        return [response.status, await response.text()];
      }, method, address);
      assert.equal(got, status, `${method} ${address}`);
      assert.match(body, text, `${method} ${address}`);
    }
    assert.deepEqual(fs.readdirSync(path.join(app.dataDir, 'resources')), ['Oppgave (å).pdf']);
  } finally {
    await stopApp(app);
  }
});
