// Markup brought back from a recovery file is outside input: a hand-made file with
// a valid signature could carry script (inline handlers are allowed by the page's
// policy) that forges the edit log. Only the editor's own formatting survives.
const KEPT = new Set(['B', 'STRONG', 'I', 'EM', 'U', 'BR', 'DIV', 'P', 'SPAN']);
const DROPPED = new Set(['SCRIPT', 'STYLE', 'IFRAME', 'OBJECT', 'EMBED', 'TEMPLATE', 'LINK', 'META', 'svg', 'math']);

function cleanChildren(source, target, doc) {
  for (const node of source.childNodes) {
    if (node.nodeType === 3) {
      target.appendChild(doc.createTextNode(node.data));
    } else if (node.nodeType === 1 && !DROPPED.has(node.nodeName) && !DROPPED.has(node.nodeName.toUpperCase())) {
      if (KEPT.has(node.nodeName)) {
        const copy = doc.createElement(node.nodeName.toLowerCase());
        cleanChildren(node, copy, doc);
        target.appendChild(copy);
      } else {
        cleanChildren(node, target, doc);  // unknown element: keep its text
      }
    }
  }
}

// A fragment of `doc` holding only text and the kept elements, without attributes.
export function cleanEditorMarkup(html, doc) {
  const parsed = new doc.defaultView.DOMParser().parseFromString(String(html), 'text/html');
  const fragment = doc.createDocumentFragment();
  cleanChildren(parsed.body, fragment, doc);
  return fragment;
}
