// Runs in the bridge's isolated world of the main view's top frame. The page
// cannot see window.webkit; this script accepts requests only from the top window
// of the program's own origin and forwards them to the host as JSON text.
(() => {
  const TAG = '__tavlioBridge';
  const ORIGIN = 'app://main';
  const handler = window.webkit.messageHandlers.bridge;
  delete window.webkit;

  // Native base64 where the engine has it (much faster for megabytes), else by hand.
  const toBase64 = Uint8Array.prototype.toBase64
    ? (bytes) => bytes.toBase64()
    : (bytes) => {
      let binary = '';
      for (let i = 0; i < bytes.length; i += 0x8000) {
        binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      }
      return btoa(binary);
    };

  const fromBase64 = Uint8Array.fromBase64
    ? (text) => Uint8Array.fromBase64(text)
    : (text) => {
      const binary = atob(text);
      const bytes = new Uint8Array(binary.length);
      for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
      return bytes;
    };

  const encode = (key, value) => (value instanceof Uint8Array ? { $b64: toBase64(value) } : value);
  const decode = (key, value) =>
    value && typeof value === 'object' && !Array.isArray(value) && typeof value.$b64 === 'string' && Object.keys(value).length === 1
      ? fromBase64(value.$b64)
      : value;

  window.addEventListener('message', async (event) => {
    const data = event.data;
    if (event.source !== window || event.origin !== ORIGIN || !data || data[TAG] !== 'request') return;
    if (window !== window.top || location.origin !== ORIGIN) return;
    let reply;
    try {
      const text = JSON.stringify({ service: data.service, payload: data.payload ?? null }, encode);
      const answer = await handler.postMessage(text);
      reply = { ok: true, value: JSON.parse(answer, decode) };
    } catch (error) {
      reply = { ok: false, error: error && typeof error.message === 'string' ? error.message : String(error) };
    }
    window.postMessage({ [TAG]: 'reply', id: data.id, ...reply }, ORIGIN);
  }, true);
})();
