// The writing screen's header as drawn: the student's name must show whole,
// with the ring of "Å" and the tails of "g" and "j" inside the part of the
// name's box that is not clipped.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startApp } from './harness.mjs';
import { startSession, stopApp, waitForCheckToEnd } from './workspace-helpers.mjs';

// The glyphs' ink against the name element's visible (padding) box, in the
// element's own font: the text's baseline comes from an empty inline-block
// (whose baseline is its bottom edge), the ink's extent from the canvas's
// measure of the same font.
function inkAndClip(app) {
  return app.browser.execute(() => {
    const el = document.getElementById('header-name-display');
    const style = getComputedStyle(el);
    const probe = document.createElement('span');
    probe.style.display = 'inline-block';
    el.append(probe);
    const baseline = probe.getBoundingClientRect().bottom;
    probe.remove();
    const context = document.createElement('canvas').getContext('2d');
    context.font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
    const ink = context.measureText(el.textContent);
    const box = el.getBoundingClientRect();
    return {
      overflow: style.overflow,
      inkTop: baseline - ink.actualBoundingBoxAscent,
      inkBottom: baseline + ink.actualBoundingBoxDescent,
      clipTop: box.top + el.clientTop,
      clipBottom: box.top + el.clientTop + el.clientHeight,
    };
  });
}

test('the header shows the whole name, the ring of "Å" and the tails of "gj" included', async () => {
  const app = await startApp();
  try {
    await waitForCheckToEnd(app);
    await startSession(app, 'Åse Ågren Bjørgj');
    const shown = await inkAndClip(app);
    assert.equal(await app.browser.execute(() => document.getElementById('header-name-display').textContent),
      'Åse Ågren Bjørgj');
    // A long name is still cut with an ellipsis, so the box keeps clipping.
    assert.equal(shown.overflow, 'hidden');
    assert.ok(shown.inkTop >= shown.clipTop, `the ring's top ${shown.inkTop} is above the clip ${shown.clipTop}`);
    assert.ok(shown.inkBottom <= shown.clipBottom, `the tails' bottom ${shown.inkBottom} is below the clip ${shown.clipBottom}`);
  } finally {
    await stopApp(app);
  }
});
