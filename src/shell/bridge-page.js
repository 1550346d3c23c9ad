// Installed at document start in the page's own world: the page's only way to the
// host. Requests go by postMessage to the bridge's isolated world, which alone can
// talk to the host and checks that a request comes from this window and origin.
(() => {
  const TAG = '__tavlioBridge';
  const ORIGIN = 'app://main';
  const pending = new Map();
  let nextId = 1;

  function request(service, payload) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      window.postMessage({ [TAG]: 'request', id, service, payload }, ORIGIN);
    });
  }

  window.addEventListener('message', (event) => {
    const data = event.data;
    if (event.source !== window || event.origin !== ORIGIN || !data || data[TAG] !== 'reply') return;
    event.stopImmediatePropagation();
    const waiter = pending.get(data.id);
    if (!waiter) return;
    pending.delete(data.id);
    if (data.ok) waiter.resolve(data.value);
    else waiter.reject(data.error);
  }, true);

  // Bytes are what the page marks as bytes: a Uint8Array or an ArrayBuffer travels
  // as bytes (base64 inside the transport). A plain array goes as it is, as JSON; the
  // host reads an array of integers 0..255 as bytes only where a command takes bytes.
  function packArgs(args) {
    if (!args || typeof args !== 'object') return args;
    const out = {};
    for (const [key, value] of Object.entries(args)) {
      out[key] = value instanceof ArrayBuffer ? new Uint8Array(value) : value;
    }
    return out;
  }

  // Byte results reach the page as plain arrays of numbers. A filled, preallocated
  // array is several times faster than Array.from for megabytes.
  function unpack(value) {
    if (!(value instanceof Uint8Array)) return value;
    const numbers = new Array(value.length);
    for (let i = 0; i < value.length; i++) numbers[i] = value[i];
    return numbers;
  }

  const shell = Object.freeze({
    invoke: (cmd, args) => request('invoke', { cmd: String(cmd), args: packArgs(args) }).then(unpack),
    dialog: Object.freeze({
      open: (options = {}) => request('dialog.open', options),
      ask: (message, options = {}) => request('dialog.ask', { ...options, message: String(message) }),
      message: (message, options = {}) => request('dialog.message', { ...options, message: String(message) }),
    }),
    fs: Object.freeze({
      readFile: (path) => request('fs.readFile', { path: String(path) }),
    }),
    lock: Object.freeze({
      begin: (options = {}) => request('lock.begin', { resumed: options.resumed === true }),
      end: () => request('lock.end', {}),
    }),
    speech: Object.freeze({
      voices: () => request('speech.voices', {}),
      synthesize: (text, options = {}) => request('speech.synthesize', { ...options, text: String(text) }),
    }),
  });
  Object.defineProperty(window, 'shell', { value: shell, writable: false, configurable: false });

  // The page's alert is the host's message dialog; the page does not wait for it.
  window.alert = (message) => { shell.dialog.message(String(message ?? ''), {}).catch(() => {}); };

  // Links meant for a new window go to the system's handler, as a browser would.
  document.addEventListener('click', (event) => {
    if (event.button !== 0 || event.defaultPrevented) return;
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!link) return;
    const newWindow = link.target === '_blank' || event.ctrlKey || event.shiftKey;
    if (!newWindow) return;
    let url;
    try { url = new URL(link.href, document.baseURI); } catch { return; }
    if (!['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) return;
    event.preventDefault();
    request('opener.open', { url: url.href }).catch(() => {});
  }, true);
})();
