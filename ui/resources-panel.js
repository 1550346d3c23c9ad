// Adding the session's files (PDF or Word) and the preparation screen's file
// list; the resources panel around the viewer. Every name is inserted as text.

import {
  STARTUP_CAP, fileLimitCheck, fileNameFromPath, isWordFile, pdfNameFor, addFailedMessage, freeName,
} from './workspace-rules.js';
import { initOppgavePdfViewer } from './oppgave-pdf-viewer.js';

const FILE_FILTERS = [{ name: 'Dokumenter', extensions: ['pdf', 'docx', 'doc'] }];

const PERMISSION_QUESTION = 'Du har nådd grensen for forhåndsopplastede filer. Du kan kun legge til ekstra ' +
  'ressurser med eksplisitt tillatelse fra læreren. Vil du fortsette?';

export function pdfObjectUrl(bytes) {
  return URL.createObjectURL(new Blob([bytes], { type: 'application/pdf' }));
}

// A stored resource's address on the program's own scheme: the host streams
// the file from disk, so its bytes never cross the command bridge.
export function storedResourceUrl(doc, name) {
  return new URL('workspace/' + encodeURIComponent(name), doc.baseURI).href;
}

// The address of a resource already in the session's store (a restore), or
// the host's reason ("Resource not found") why there is none. The file itself
// is not read here.
export async function storedResourceAddress(doc, name) {
  const url = storedResourceUrl(doc, name);
  const response = await fetch(url);
  if (!response.ok) throw new Error((await response.text()) || 'HTTP ' + response.status);
  await response.body?.cancel();
  return url;
}

// Has the host copy a picked file into the session's store under `name`.
async function storePickedFile(doc, path, name) {
  const response = await fetch(storedResourceUrl(doc, name) + '?from=' + encodeURIComponent(path), { method: 'POST' });
  if (!response.ok) throw new Error((await response.text()) || 'HTTP ' + response.status);
}

function statusTag(doc, text, kind) {
  const tag = doc.createElement('span');
  tag.className = 'status-tag' + (kind ? ' ' + kind : '');
  tag.textContent = text;
  return tag;
}

function fileRow(doc, name, tag) {
  const row = doc.createElement('div');
  row.className = 'prep-file-row';
  const label = doc.createElement('span');
  label.className = 'prep-file-name';
  label.textContent = name;
  label.title = name;
  row.append(label, tag);
  return row;
}

export class Resources {
  // ctx: { doc, state, shell, invoke (or null), log, alert, appendExtraEntry(name), requestSave() }
  constructor(ctx) {
    this.ctx = ctx;
    this.doc = ctx.doc;
    this.state = ctx.state;
    const byId = (id) => this.doc.getElementById(id);
    this.list = byId('prep-file-list');
    this.counter = byId('prep-file-counter');
    this.panel = byId('oppgave-panel');
  }

  attach() {
    const byId = (id) => this.doc.getElementById(id);
    byId('add-file-btn').addEventListener('click', () => this.pickFiles('prep'));
    byId('sidebar-add-file-btn').addEventListener('click', () => this.pickFiles('sidebar'));
    byId('toggle-oppgave-btn').addEventListener('click', () => this.togglePanel());
    this.list.addEventListener('click', (event) => {
      const button = event.target.closest('.remove-file-btn');
      if (!button || this.state.sessionStarted) return;
      this.state.removeResource(Number(button.dataset.index));
      this.renderPrepFileList();
    });
  }

  async pickFiles(source) {
    const dialog = this.ctx.shell && this.ctx.shell.dialog;
    if (!dialog) return;
    let chosen;
    try {
      chosen = await dialog.open({ multiple: true, filters: FILE_FILTERS });
    } catch (error) {
      this.ctx.log('Error picking files: ' + (error && error.message ? error.message : error));
      return;
    }
    if (!chosen) return;
    const paths = Array.isArray(chosen) ? chosen : [chosen];
    if (paths.length === 0) return;
    if (source === 'prep' && this.list.classList.contains('empty')) {
      this.list.classList.remove('empty');
      this.list.replaceChildren();
    }
    try {
      for (const path of paths) await this.processFile(path);
    } catch (error) {
      const prefix = source === 'prep' ? 'Error picking files: ' : 'Error picking sidebar files: ';
      this.ctx.log(prefix + (error && error.message ? error.message : error));
    }
  }

  // Whether one more file may be added now; asks for the teacher's
  // permission for the 11th and 12th file of a started session.
  async mayAddFile() {
    switch (fileLimitCheck(this.state.selectedPdfs.length, this.state.sessionStarted)) {
      case 'hard-cap':
        this.ctx.alert('Du har nådd den maksimale grensen på 12 filer.');
        return false;
      case 'startup-cap':
        this.ctx.alert('Du kan maksimalt legge til 10 filer.');
        return false;
      case 'ask':
        return !!(await this.ctx.shell.dialog.ask(PERMISSION_QUESTION, {
          title: 'Ekstra ressurser', kind: 'warning', okLabel: 'Ja, jeg har tillatelse', cancelLabel: 'Avbryt',
        }));
      default:
        return true;
    }
  }

  // Adds one file. A file that cannot be read throws (the caller drops the
  // rest of its selection); every later failure is shown and nothing is added.
  // A PDF is stored by the host straight from its path; only a Word file's
  // bytes come to the page, for the conversion.
  async processFile(path) {
    if (!(await this.mayAddFile())) return;
    let name = fileNameFromPath(path);
    const word = isWordFile(name);
    const byPath = !word && !!this.ctx.invoke;
    const bytes = byPath ? null : await this.ctx.shell.fs.readFile(path);
    const row = fileRow(this.doc, name, statusTag(this.doc, word ? 'Konverterer...' : 'Laster...'));
    this.list.append(row);
    const setTag = (text, kind) => row.querySelector('.status-tag').replaceWith(statusTag(this.doc, text, kind));
    const invoke = this.ctx.invoke;
    try {
      let url;
      if (byPath) {
        name = freeName(name, this.state.resourceNames());
        await storePickedFile(this.doc, path, name);
        url = storedResourceUrl(this.doc, name);
      }
      let pdfBytes = byPath ? null : bytes instanceof Uint8Array ? bytes : Uint8Array.from(bytes);
      if (word) {
        if (!invoke) throw new Error('Word conversion needs the host');
        pdfBytes = Uint8Array.from(await invoke('convert_docx_to_pdf', { bytes: pdfBytes }));
        name = pdfNameFor(name);
      }
      if (!byPath) {
        name = freeName(name, this.state.resourceNames());
        if (invoke) await invoke('save_resource', { name, bytes: pdfBytes });
        url = pdfObjectUrl(pdfBytes);
      }
      const resource = { name, url, isExtra: this.state.sessionStarted };
      this.state.addResource(resource);
      if (!this.state.sessionStarted) {
        this.renderPrepFileList();
      } else {
        if (this.state.pdfViewer) this.state.pdfViewer.addResource(resource);
        else this.showPanelWithViewer();
        this.ctx.appendExtraEntry(name);
        this.ctx.requestSave();
        setTag('Lagt til', 'success');
      }
    } catch (error) {
      this.ctx.log('[Converter] Error: ' + (error && error.message ? error.message : error));
      setTag('Feilet', 'error');
      this.ctx.alert(addFailedMessage(name, error));
    }
  }

  renderPrepFileList() {
    const count = this.state.selectedPdfs.length;
    this.counter.textContent = count + ' / ' + STARTUP_CAP + ' filer';
    this.counter.style.color = count >= STARTUP_CAP ? '#ef4444' : '#6b7280';
    if (count === 0) {
      const message = this.doc.createElement('span');
      message.className = 'empty-list-msg';
      message.textContent = 'Ingen filer lagt til ennå.';
      this.list.replaceChildren(message);
      this.list.classList.add('empty');
      return;
    }
    this.list.classList.remove('empty');
    this.list.replaceChildren(...this.state.selectedPdfs.map((resource, index) => {
      const row = fileRow(this.doc, resource.name, statusTag(this.doc, 'Klar', 'success'));
      if (!this.state.sessionStarted) {
        const remove = this.doc.createElement('button');
        remove.type = 'button';
        remove.className = 'remove-file-btn';
        remove.title = 'Fjern fil';
        remove.setAttribute('aria-label', 'Fjern fil ' + resource.name);
        remove.dataset.index = String(index);
        remove.textContent = '✕';
        row.append(remove);
      }
      return row;
    }));
  }

  // The preparation list after a restore: one "Gjenopprettet" row per resource.
  renderRestoredList(resources) {
    this.list.classList.remove('empty');
    this.list.replaceChildren(...resources.map((resource) =>
      fileRow(this.doc, resource.name, statusTag(this.doc, 'Gjenopprettet', 'success'))));
  }

  showPanelWithViewer() {
    this.panel.classList.remove('hidden');
    if (!this.state.pdfViewer) {
      this.state.setViewer(initOppgavePdfViewer(null, this.state.selectedPdfs, {}));
    }
  }

  // The toolbar's "Ressurser" switch: a panel shown again always comes back
  // at its side width.
  togglePanel() {
    const nowHidden = this.panel.classList.toggle('hidden');
    if (!nowHidden) this.panel.className = '';
  }
}
