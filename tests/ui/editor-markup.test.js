import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { cleanEditorMarkup } from '../../ui/editor-markup.js';

test('restored markup keeps the editor formatting and loses everything that could run', () => {
  const dom = new JSDOM('<div id="editor"></div>');
  const doc = dom.window.document;
  const cases = [
    ['Hei <b>fet</b> <i>kursiv</i> <u>under</u><div>ny linje<br></div>', 'Hei <b>fet</b> <i>kursiv</i> <u>under</u><div>ny linje<br></div>'],
    ['a<img src=x onerror="alert(1)">b', 'ab'],
    ['<b onclick="x()" style="color:red">fet</b>', '<b>fet</b>'],
    ['før<script>window.bad = 1</script>etter', 'føretter'],
    ['<a href="javascript:alert(1)">lenke</a>', 'lenke'],
    ['<svg><script>x</script></svg>tekst', 'tekst'],
    ['&lt;b&gt; æøå 😀', '&lt;b&gt; æøå 😀'],
    ['', ''],
  ];
  for (const [input, expected] of cases) {
    const editor = doc.getElementById('editor');
    editor.replaceChildren(cleanEditorMarkup(input, doc));
    assert.equal(editor.innerHTML, expected, input);
  }
});
