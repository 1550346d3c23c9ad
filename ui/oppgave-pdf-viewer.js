// The resources viewer: the list of the session's PDF resources in the
// resources panel and the open document, drawn with PDF.js page by page on
// canvases with a selectable text layer, in three layouts.

import { installTextMarking } from './pdf-text-marking.js';

const MODE = { SIDE: 'side', SPLIT: 'split', FULL: 'full' };
const MODE_BUTTONS = [[MODE.SIDE, 'Sidepanel'], [MODE.SPLIT, 'Delt'], [MODE.FULL, 'Fullvisning']];
const START_SCALE = 1.5;
const MIN_SCALE = 0.5;
const MAX_SCALE = 3;
const SCALE_STEP = 0.25;
// Room beside a page fitted to the width: its shadow on both sides and the
// drawing area's slim scroll bar, which appears once the pages are drawn.
const FIT_MARGIN = 8;
const SCROLLBAR_WIDTH = 8;

let pdfjsLoading = null;

// PDF.js is loaded once per page, on the first opening.
function loadPdfJs() {
  if (!pdfjsLoading) {
    const base = document.baseURI;
    pdfjsLoading = import(new URL('assets/pdfjs/pdf.min.mjs', base).href).then((lib) => {
      lib.GlobalWorkerOptions.workerSrc = new URL('assets/pdfjs/pdf.worker.min.mjs', base).href;
      return lib;
    });
    pdfjsLoading.catch(() => { pdfjsLoading = null; });
  }
  return pdfjsLoading;
}

// A stored document is read by the pieces PDF.js asks for, never whole: the
// host answers a Range request with that part of the file. A first piece gives
// the file's length; a host that answers without a part (200) gives the whole.
const RANGE_CHUNK = 256 * 1024;

function rangeHeaders(first, last) {
  return { Range: `bytes=${first}-${last}` };
}

// The total length from "bytes 0-65535/157286400"; null when not given.
export function lengthFromContentRange(header) {
  const match = /^bytes \d+-\d+\/(\d+)$/.exec(String(header || '').trim());
  return match ? Number(match[1]) : null;
}

async function fetchPiece(url, first, last) {
  const response = await fetch(url, { headers: rangeHeaders(first, last) });
  if (!response.ok) throw new Error((await response.text()) || 'HTTP ' + response.status);
  return response;
}

// A step on an open document, ended by the document's failure if that comes first.
function orFailure(step, failure) {
  return failure ? Promise.race([step, failure]) : step;
}

// Opens a stored PDF by ranges. `failure` rejects when a range cannot be read:
// pdf.js itself would wait for that piece for ever, and every drawing with it, so
// whatever waits on the document races it.
export function openByRanges(lib, url) {
  let task = null;
  let failed;
  const failure = new Promise((resolve, reject) => { failed = reject; });
  failure.catch(() => {});
  const opened = (async () => {
    const response = await fetchPiece(url, 0, RANGE_CHUNK - 1);
    const firstPiece = new Uint8Array(await response.arrayBuffer());
    const length = response.status === 206 ? lengthFromContentRange(response.headers.get('Content-Range')) : null;
    if (length === null || length <= firstPiece.length) return lib.getDocument({ data: firstPiece });
    const transport = new lib.PDFDataRangeTransport(length, firstPiece);
    transport.requestDataRange = (begin, end) => {
      fetchPiece(url, begin, end - 1)
        .then((piece) => piece.arrayBuffer())
        .then((bytes) => transport.onDataRange(begin, new Uint8Array(bytes)))
        .catch((error) => {
          console.error('[PDF] range error:', error);
          failed(error);
        });
    };
    return lib.getDocument({ range: transport, length, rangeChunkSize: RANGE_CHUNK, disableAutoFetch: true, disableStream: true });
  })();
  return {
    promise: Promise.race([opened.then((loading) => { task = loading; return loading.promise; }), failure]),
    destroy: () => (task ? task.destroy() : Promise.resolve()),
    failure,
  };
}

export function clampScale(scale) {
  return Math.min(MAX_SCALE, Math.max(MIN_SCALE, scale));
}

// The scale at which a page `pageWidth` wide (at scale 1) fills `available`
// pixels, rounded down to whole per cent so it never overflows.
export function fitWidthScale(pageWidth, available) {
  if (!(pageWidth > 0) || !(available > 0)) return null;
  return clampScale(Math.floor((available / pageWidth) * 100) / 100);
}

// "+" and "−" from any scale (a fitted one too) go to the next step of the grid.
export function steppedScale(scale, direction) {
  const steps = scale / SCALE_STEP;
  const next = direction > 0 ? Math.floor(steps + 1e-9) + 1 : Math.ceil(steps - 1e-9) - 1;
  return clampScale(next * SCALE_STEP);
}

function element(tag, props = {}, children = []) {
  const el = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (key === 'text') el.textContent = value;
    else if (key === 'className') el.className = value;
    else el.setAttribute(key, value);
  }
  el.append(...children);
  return el;
}

function setShown(el, shown) {
  el.classList.toggle('hidden', !shown);
}

export function initOppgavePdfViewer(writingEnv, resources, options) {
  const panel = document.getElementById('oppgave-panel');
  const scrollArea = document.getElementById('oppgave-scroll-area');
  const contentArea = document.getElementById('content-area');
  const editorContainer = document.getElementById('editor-container');
  if (!panel || !scrollArea || !contentArea || !editorContainer) {
    console.warn('oppgave-pdf-viewer: required DOM elements not found');
    return { addResource() {}, destroy() {} };
  }
  const footer = document.getElementById('oppgave-footer');

  const state = {
    url: null,
    isOpen: false,
    mode: MODE.SIDE,
    pdfDoc: null,
    pdfFailure: null, // rejects when a piece of the open document cannot be read
    currentPage: 1,
    numPages: 0,
    scale: START_SCALE,
    fitWidth: false, // the "Tilpass bredde" choice: the scale follows the drawing area's width
    fitCheck: false, // a document was opened or the layout changed: fit when narrower than the page
    rendering: false,
    redrawAfter: false,
    destroyed: false,
    loadToken: 0,
    lib: null,
  };

  // ----- elements -----
  const iconContainer = element('div', { id: 'oppgave-icon-container', className: 'oppgave-icon-container' });

  function makeModeBar(placement) {
    const back = element('button', { type: 'button', className: 'pdf-back-btn', text: '◀ Tilbake til skriving' });
    back.addEventListener('click', closeDocument);
    const group = element('div', { className: 'pdf-mode-group', role: 'group', 'aria-label': 'Visning av dokumentet' }, MODE_BUTTONS.map(([mode, label]) => {
      const button = element('button', { type: 'button', 'data-pdf-mode': mode, 'aria-pressed': 'false', text: label });
      button.addEventListener('click', () => {
        const hadFocus = button === document.activeElement;
        setMode(mode);
        // The bar that was pressed may be hidden now: the focus moves to the shown one.
        if (hadFocus) focusShownModeButton(mode);
      });
      return button;
    }));
    const close = element('button', { type: 'button', className: 'pdf-close-btn', text: 'Lukk PDF' });
    close.addEventListener('click', closeDocument);
    return element('div', { className: 'pdf-mode-bar', 'data-placement': placement }, [back, group, close]);
  }
  const inlineModeBar = makeModeBar('inline');
  const expandedModeBar = makeModeBar('expanded');
  const modeBars = [inlineModeBar, expandedModeBar];

  const inlineWrapper = element('div', { id: 'inline-pdf-wrapper', className: 'inline-pdf-wrapper' });
  const expandedCanvasWrapper = element('div', { id: 'expanded-canvas-wrapper', className: 'expanded-canvas-wrapper' });
  const expandedContainer = element('div', { id: 'expanded-pdf-container', className: 'expanded-pdf-container' },
    [expandedModeBar, expandedCanvasWrapper]);
  // Focusable, so the pages scroll with the arrow and page keys.
  const canvasContainer = element('div', {
    id: 'pdf-canvas-container', className: 'pdf-canvas-container', tabindex: '0', role: 'document', 'aria-label': 'Dokument',
  });
  // Its text is marked by keys too, for read-aloud.
  installTextMarking(canvasContainer);

  const prevButton = element('button', { type: 'button', id: 'pdf-prev-btn', 'aria-label': 'Forrige side', text: '◀' });
  const pageInfo = element('span', { id: 'pdf-page-info', role: 'status', text: '–' });
  const nextButton = element('button', { type: 'button', id: 'pdf-next-btn', 'aria-label': 'Neste side', text: '▶' });
  const zoomOutButton = element('button', { type: 'button', id: 'pdf-zoom-out-btn', 'aria-label': 'Zoom ut', text: '−' });
  const zoomInfo = element('span', { id: 'pdf-zoom-info', role: 'status', text: '100%' });
  const zoomInButton = element('button', { type: 'button', id: 'pdf-zoom-in-btn', 'aria-label': 'Zoom inn', text: '+' });
  const fitWidthButton = element('button', {
    type: 'button', id: 'pdf-fit-width-btn', 'aria-pressed': 'false', text: 'Tilpass bredde',
  });
  const navBar = element('div', { id: 'pdf-nav-bar', className: 'pdf-nav-bar', role: 'group', 'aria-label': 'Sider og zoom' }, [
    prevButton, pageInfo, nextButton,
    element('span', { className: 'pdf-nav-separator', 'aria-hidden': 'true', text: '|' }),
    zoomOutButton, zoomInfo, zoomInButton, fitWidthButton,
  ]);
  const loadingOverlay = element('div', { id: 'pdf-loading-overlay', className: 'pdf-loading-overlay', text: 'Laster...' });

  setShown(inlineModeBar, false);
  setShown(inlineWrapper, false);
  setShown(expandedContainer, false);
  inlineWrapper.append(canvasContainer, navBar);
  scrollArea.append(iconContainer, inlineModeBar, inlineWrapper);
  scrollArea.after(expandedContainer);

  prevButton.addEventListener('click', () => goToPage(state.currentPage - 1));
  nextButton.addEventListener('click', () => goToPage(state.currentPage + 1));
  zoomOutButton.addEventListener('click', () => zoomTo(steppedScale(state.scale, -1)));
  zoomInButton.addEventListener('click', () => zoomTo(steppedScale(state.scale, +1)));
  fitWidthButton.addEventListener('click', fitToWidth);

  // ----- resource list -----
  function addResource(resource) {
    const name = element('span', { className: 'pdf-name', text: resource.name });
    const row = element('div', { className: 'oppgave-pdf-row', role: 'button', tabindex: '0', title: resource.name },
      [element('span', { className: 'pdf-icon', text: 'PDF' }), name]);
    if (resource.isExtra) row.append(element('span', { className: 'extra-badge', text: 'lagt til i etterkant' }));
    row.addEventListener('click', () => openResource(resource));
    // A row that acts as a button opens with the keys of a button too.
    row.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' && event.key !== ' ') return;
      event.preventDefault();
      openResource(resource);
      canvasContainer.focus();
    });
    iconContainer.append(row);
  }
  for (const resource of resources || []) addResource(resource);

  // ----- layout -----
  function updateModeButtons() {
    for (const bar of modeBars) {
      for (const button of bar.querySelectorAll('[data-pdf-mode]')) {
        button.classList.toggle('active', button.dataset.pdfMode === state.mode);
        button.setAttribute('aria-pressed', String(button.dataset.pdfMode === state.mode));
      }
      setShown(bar.querySelector('.pdf-back-btn'), state.isOpen && state.mode !== MODE.SIDE);
    }
  }

  function focusShownModeButton(mode) {
    for (const bar of modeBars) {
      const button = bar.querySelector('[data-pdf-mode="' + mode + '"]');
      if (button && !bar.closest('.hidden') && !bar.classList.contains('hidden')) {
        button.focus();
        return;
      }
    }
  }

  function setMode(mode) {
    state.mode = mode;
    updateModeButtons();
    panel.className = 'oppgave-panel-mode-' + mode;
    if (mode === MODE.SIDE) {
      setShown(scrollArea, true);
      setShown(expandedContainer, false);
      if (state.isOpen) {
        setShown(iconContainer, false);
        setShown(inlineModeBar, true);
        setShown(inlineWrapper, true);
        inlineWrapper.append(canvasContainer, navBar);
      } else {
        setShown(iconContainer, true);
        setShown(inlineModeBar, false);
        setShown(inlineWrapper, false);
      }
    } else {
      setShown(scrollArea, false);
      setShown(inlineModeBar, false);
      setShown(inlineWrapper, false);
      setShown(expandedContainer, true);
      expandedCanvasWrapper.append(canvasContainer);
      expandedContainer.append(navBar);
    }
    state.fitCheck = true;
    if (state.pdfDoc) renderAllPages();
  }

  // ----- documents -----
  function releaseDocument() {
    const doc = state.pdfDoc;
    state.pdfDoc = null;
    state.pdfFailure = null;
    state.numPages = 0;
    if (doc) doc.destroy().catch(() => {});
  }

  // A later opening wins: the result of an earlier load still running when
  // another resource is opened (or the document is closed) is dropped.
  async function openResource(resource) {
    if (state.destroyed) return;
    releaseDocument();
    const token = ++state.loadToken;
    state.url = resource.url;
    state.isOpen = true;
    setShown(iconContainer, false);
    if (footer) setShown(footer, false);
    setMode(state.mode);
    canvasContainer.replaceChildren(loadingOverlay);
    let doc = null;
    let opening = null;
    try {
      const lib = await loadPdfJs();
      state.lib = lib;
      opening = openByRanges(lib, resource.url);
      doc = await opening.promise;
    } catch (error) {
      if (token === state.loadToken) console.error('[PDF] load error:', error);
      opening?.destroy().catch(() => {});
      return;
    }
    if (token !== state.loadToken || state.destroyed) {
      doc.destroy().catch(() => {});
      return;
    }
    state.pdfDoc = doc;
    state.pdfFailure = opening.failure;
    state.numPages = doc.numPages;
    state.currentPage = 1;
    state.fitCheck = true;
    loadingOverlay.remove();
    await renderAllPages();
  }

  async function renderAllPages() {
    const doc = state.pdfDoc;
    if (!doc || state.destroyed) return;
    if (state.rendering) {
      // One more drawing follows the running one, with the state of then:
      // however many zoom or mode requests came meanwhile, the pages end up
      // drawn at the scale the bar shows. A newly opened document waits for
      // the old drawing, which stops at its next page.
      state.redrawAfter = true;
      return;
    }
    state.rendering = true;
    state.renderingDoc = doc;
    const target = canvasContainer;
    const failure = state.pdfFailure;
    const usable = (step) => orFailure(step, failure);
    await chooseScale(doc);
    target.replaceChildren();
    const scale = state.scale;
    const ratio = window.devicePixelRatio || 1;
    try {
      for (let n = 1; n <= doc.numPages; n++) {
        if (state.destroyed || state.pdfDoc !== doc) break;
        const page = await usable(doc.getPage(n));
        if (state.destroyed || state.pdfDoc !== doc) break;
        const viewport = page.getViewport({ scale });
        const width = Math.floor(viewport.width);
        const height = Math.floor(viewport.height);
        const pageEl = element('div', { className: 'pdf-page-container', 'data-page-num': String(n) });
        pageEl.style.width = width + 'px';
        pageEl.style.height = height + 'px';
        const canvas = element('canvas');
        canvas.width = Math.floor(viewport.width * ratio);
        canvas.height = Math.floor(viewport.height * ratio);
        canvas.style.width = width + 'px';
        canvas.style.height = height + 'px';
        const textLayer = element('div', { className: 'textLayer' });
        textLayer.style.setProperty('--scale-factor', String(scale));
        pageEl.append(canvas, textLayer);
        target.append(pageEl);
        await usable(page.render({
          canvasContext: canvas.getContext('2d'),
          viewport,
          transform: ratio !== 1 ? [ratio, 0, 0, ratio, 0, 0] : undefined,
        }).promise);
        const textContent = await usable(page.getTextContent());
        await usable(new state.lib.TextLayer({ textContentSource: textContent, container: textLayer, viewport }).render());
        if (n === 1) updateNav();
      }
      updateNav();
    } catch (error) {
      console.error('[PDF] render error:', error);
    } finally {
      state.rendering = false;
      state.renderingDoc = null;
    }
    if (state.redrawAfter) {
      state.redrawAfter = false;
      await renderAllPages();
    }
  }

  // ----- fitting to the width -----
  function availableWidth() {
    return canvasContainer.offsetWidth - SCROLLBAR_WIDTH - 2 * FIT_MARGIN;
  }

  // Before a drawing: a document just opened, or a layout just changed, whose
  // first page is wider than the drawing area is fitted to its width; while
  // fitting is chosen the scale follows the area's width.
  async function chooseScale(doc) {
    const check = state.fitCheck;
    state.fitCheck = false;
    if (!state.fitWidth && !check) return;
    let pageWidth;
    try {
      pageWidth = (await orFailure(doc.getPage(1), state.pdfFailure)).getViewport({ scale: 1 }).width;
    } catch {
      return;
    }
    if (!state.fitWidth && pageWidth * state.scale <= availableWidth()) return;
    const fitted = fitWidthScale(pageWidth, availableWidth());
    if (fitted === null) return;
    state.fitWidth = true;
    state.scale = fitted;
  }

  function fitToWidth() {
    if (state.fitWidth) return;
    state.fitWidth = true;
    updateNav();
    renderAllPages();
  }

  // ----- navigation and zoom -----
  function updateNav() {
    prevButton.disabled = state.currentPage <= 1;
    nextButton.disabled = state.currentPage >= state.numPages;
    pageInfo.textContent = state.currentPage + ' / ' + state.numPages;
    zoomInfo.textContent = Math.round(state.scale * 100) + '%';
    fitWidthButton.classList.toggle('active', state.fitWidth);
    fitWidthButton.setAttribute('aria-pressed', String(state.fitWidth));
  }

  function goToPage(n) {
    if (n < 1 || n > state.numPages) return;
    const pageEl = canvasContainer.querySelector('.pdf-page-container[data-page-num="' + n + '"]');
    if (pageEl) canvasContainer.scrollTo({ top: pageEl.offsetTop, behavior: 'smooth' });
    state.currentPage = n;
    updateNav();
  }

  function zoomTo(requested) {
    const scale = clampScale(requested);
    if (scale === state.scale) return;
    state.fitWidth = false;
    state.scale = scale;
    renderAllPages();
  }

  // ----- closing -----
  function closeDocument() {
    state.isOpen = false;
    state.url = null;
    state.loadToken++;
    releaseDocument();
    setMode(MODE.SIDE);
    panel.className = 'hidden';
    setShown(scrollArea, true);
    setShown(iconContainer, true);
    if (footer) setShown(footer, true);
    setShown(inlineModeBar, false);
    setShown(inlineWrapper, false);
    setShown(expandedContainer, false);
    inlineWrapper.append(canvasContainer, navBar);
    updateModeButtons();
  }

  function destroy() {
    state.destroyed = true;
    state.loadToken++;
    releaseDocument();
    iconContainer.remove();
    inlineModeBar.remove();
    inlineWrapper.remove();
    expandedContainer.remove();
  }

  updateModeButtons();
  return { addResource, destroy };
}
