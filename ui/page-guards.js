// Guards that hold for the whole page: no context menu, no force-click
// look-up, the key guard, no outside text through paste, and the translation
// guard that undoes any translation of the page.

const TRANSLATION_ARTIFACTS = new Set(['FONT', 'GOOG-GT-TT', 'WEBKIT-FAKE-ID']);

// Input types that would bring clipboard or dragged text in without a paste or
// drop event.
const REFUSED_INPUT_TYPES = new Set([
  'insertFromPaste', 'insertFromPasteAsQuotation', 'insertFromYank', 'insertFromDrop', 'deleteByDrag',
]);

// ctx: { log, alert, closeDictionaryPanel, writingLanguage, refused? }
export function installPageGuards(doc, win, ctx) {
  doc.addEventListener('contextmenu', (event) => event.preventDefault());

  win.addEventListener('webkitmouseforcewillbegin', (event) => event.preventDefault(), true);

  win.addEventListener('keydown', (event) => keyGuard(event, ctx), true);

  // Paste is refused everywhere on the page, and so is a drop, which brings text
  // in just the same way whatever its source: the PDF viewer's text, the
  // dictionary panel, another program. What they carry is never read or logged.
  doc.addEventListener('paste', (event) => refuseOutsideText(event, ctx), true);
  doc.addEventListener('drop', (event) => refuseOutsideText(event, ctx), true);

  doc.addEventListener('beforeinput', (event) => {
    if (REFUSED_INPUT_TYPES.has(event.inputType)) event.preventDefault();
  }, true);

  return startTranslationGuard(doc, ctx);
}

export function refuseOutsideText(event, ctx) {
  event.preventDefault();
  event.stopPropagation();
  ctx.log('Security: Blocked paste attempt');
  ctx.alert('Liming er ikke tillatt.');
  // The attempt goes into the edit log, so the teacher sees it; never what it carried.
  if (ctx.refused) ctx.refused(event.type === 'drop' ? 'drop' : 'paste');
}

export function keyGuard(event, ctx) {
  const key = typeof event.key === 'string' ? event.key.toLowerCase() : '';
  if ((event.metaKey || event.ctrlKey) && key === 'd') {
    event.preventDefault();
    ctx.log('Security: Blocked Lookup shortcut');
  } else if (event.metaKey && event.altKey && key === 'l') {
    event.preventDefault();
  } else if (event.key === 'Tab' && (event.altKey || event.metaKey)) {
    // The window switcher's keys reach the page under the lock: they switch nothing
    // and must not move the student away from the editor either.
    event.preventDefault();
  } else if (event.key === 'Escape') {
    event.preventDefault();
    ctx.closeDictionaryPanel();
  }
}

export function startTranslationGuard(doc, ctx) {
  const observer = new MutationObserver((records) => {
    for (const record of records) {
      if (record.type === 'attributes') {
        guardAttributes(record.target, ctx);
      } else if (record.type === 'childList') {
        for (const node of record.addedNodes) removeArtifacts(node, ctx);
      }
    }
  });
  observer.observe(doc.documentElement, {
    attributes: true,
    attributeFilter: ['lang', 'translate'],
    childList: true,
    subtree: true,
  });
  return observer;
}

function guardAttributes(element, ctx) {
  if (element.nodeType !== 1) return;
  const language = ctx.writingLanguage();
  if (element.getAttribute('lang') !== language) {
    ctx.log('Security: Blocked language change (Translate)');
    element.setAttribute('lang', language);
  }
  if (element.getAttribute('translate') !== 'no') {
    element.setAttribute('translate', 'no');
  }
}

function removeArtifacts(node, ctx) {
  if (node.nodeType !== 1) return;
  if (TRANSLATION_ARTIFACTS.has(node.nodeName)) {
    ctx.log('Security: Removed translation artifact: ' + node.nodeName);
    node.remove();
    return;
  }
  if (node.firstElementChild) {
    for (const name of TRANSLATION_ARTIFACTS) {
      for (const inner of Array.from(node.getElementsByTagName(name))) {
        ctx.log('Security: Removed translation artifact: ' + inner.nodeName);
        inner.remove();
      }
    }
  }
}
