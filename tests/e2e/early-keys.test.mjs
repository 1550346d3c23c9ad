// A student who starts typing the moment the window shows: every key reaches the name
// field, on the first start of an account and on the starts after it. The keys come
// while the page is still loading; the program holds them until the page can take them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makeHome, removeTempDir } from './harness.mjs';
import { startAndType } from './typed-start.mjs';

test('keys typed from the moment the window shows all reach the name field', async () => {
  const home = makeHome();
  try {
    for (let i = 1; i <= 6; i++) {
      const start = i === 1 ? 'the first start' : `start ${i}`;
      const result = await startAndType({ home, keys: 20, gapMs: 40, timeoutMs: 20000 });
      assert.equal(result.keysShown, 20, `${start}: ${result.keysShown} of 20 keys shown`);
      assert.ok(result.windowShown < result.firstKey, `${start}: the keys came after the window showed`);
    }
  } finally {
    removeTempDir(home);
  }
});
