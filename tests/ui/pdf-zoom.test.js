// The PDF viewer's zoom arithmetic: fitting a page to a width, and the steps
// of "+" and "−" from any scale, a fitted one included.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fitWidthScale, steppedScale } from '../../ui/oppgave-pdf-viewer.js';

test('a page fitted to a width never overflows it and stays within 50 % to 300 %', () => {
  const cases = [
    // [page width at scale 1, available width, scale]
    [595, 326, 0.54], // A4 in the side panel: 321 px wide, not 327
    [612, 612, 1],
    [595, 2000, 3], // never above 300 %
    [595, 100, 0.5], // never below 50 %
    [0, 300, null], // no page width known
    [595, 0, null], // no room at all (the area not laid out)
  ];
  for (const [page, available, expected] of cases) {
    const scale = fitWidthScale(page, available);
    assert.equal(scale, expected, `${page} in ${available}`);
    if (scale !== null && scale > 0.5 && scale < 3) assert.ok(page * scale <= available);
  }
});

test('"+" and "−" go to the next step of 25 %, from the grid or between its steps', () => {
  const cases = [
    // [scale, direction, next]
    [1.5, +1, 1.75], [1.5, -1, 1.25],
    [0.54, +1, 0.75], [0.54, -1, 0.5],
    [1.99, +1, 2], [2.01, -1, 2],
    [3, +1, 3], [0.5, -1, 0.5],
    [2.9, +1, 3], [0.6, -1, 0.5],
  ];
  for (const [scale, direction, next] of cases) {
    assert.equal(steppedScale(scale, direction), next, `${scale} ${direction > 0 ? '+' : '−'}`);
  }
});
