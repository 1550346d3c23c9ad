// The workspace: session flow and screens, the editor and toolbar, the edit
// log with autosave and restore, and the resources. Loaded last, as a module,
// after every language-aid script; each of their globals is used only when it
// exists.

import { cleanEditorMarkup } from './editor-markup.js';
import {
  EditLog, initEntry, extraResourceEntry, restoredEntry, tamperEntry, setAsideEntry, pasteRefusedEntry,
} from './edit-log.js';
import {
  nameProblem, countWords, countChars, payloadName, saveTimestamp, errorAsJson, timeOfDay,
} from './workspace-rules.js';
import { SaveScheduler, startAutoSave, saveAfterStart } from './autosave.js';
import { INITIAL_SPELL_SCAN_DELAY_MS } from './timings.js';
import { RecoveryWriter, snapshotOf } from './recovery-writer.js';
import { installPageGuards } from './page-guards.js';
import { LanguageControls } from './language.js';
import { Resources, storedResourceAddress } from './resources-panel.js';
import { checkRecovery } from './recovery.js';
import { initOrdbokPanel, closeOrdbokPanel, resetOrdbokPanel } from './ordbok-panel.js';
import { ExamRoom } from './exam-room.js';
import { WorkspaceState } from './workspace-state.js';
import {
  DisplaySettings, STORAGE_KEY as DISPLAY_STORAGE_KEY, sessionDisplayStorage, displayFromLog,
} from './display-settings.js';
import { installKeyboard } from './keyboard.js';
import { LockWatch } from './lock-watch.js';
import { followSchoolDelivery } from './school-delivery.js';

console.log('[Workspace] Loading workspace script');

// ----- the host -----
const shell = window.shell;
const invoke = shell && typeof shell.invoke === 'function' ? (cmd, args) => shell.invoke(cmd, args) : null;

window.__mirvelSpellDebug = true;

function log(msg) {
  if (typeof window.__mirvelLog === 'function') {
    window.__mirvelLog(msg);
    return;
  }
  console.log(msg);
  if (invoke) invoke('log_to_terminal', { msg: String(msg) }).catch(() => {});
}

function showAlert(message) {
  window.alert(message);
}

// ----- session state -----
const state = new WorkspaceState();
const editLog = new EditLog();

const byId = (id) => document.getElementById(id);
const el = {
  prepScreen: byId('prep-screen'),
  writingScreen: byId('writing-screen'),
  deliveryOverlay: byId('delivery-overlay'),
  successScreen: byId('success-screen'),
  nameInput: byId('student-name'),
  nameWarning: byId('name-warning'),
  nameTooShort: byId('name-too-short-warning'),
  headerName: byId('header-name-display'),
  editor: byId('editor'),
  wordCount: byId('word-count'),
  charCount: byId('char-count'),
  status: byId('status'),
  confirmDelivery: byId('confirm-delivery'),
  successList: byId('success-file-list'),
  saveFailedNotice: byId('save-failed-notice'),
};

// ----- editor content -----

// The editor's markup without read-aloud's word highlights.
function highlightFreeHtml() {
  if (!el.editor.querySelector('.tts-highlight')) return el.editor.innerHTML;
  const copy = el.editor.cloneNode(true);
  for (const highlight of copy.querySelectorAll('.tts-highlight')) highlight.replaceWith(...highlight.childNodes);
  return copy.innerHTML;
}

// The text as displayed, line breaks as line feeds.
function editorText() {
  return el.editor.innerText;
}

// ----- autosave -----
// Each save sends what changed since the last one; a failed save shows the
// notice until a save succeeds again (the next trigger retries, within 5 s).
const recoveryWriter = new RecoveryWriter({ invoke, log });
const saver = new SaveScheduler({
  canSave: () => !!invoke && state.canSave(),
  buildPayload: () => snapshotOf({
    name: payloadName(el.nameInput.value),
    htmlContent: el.editor.innerHTML,
    log: editLog,
    timestamp: saveTimestamp(new Date()),
    language: language.language(),
    pdfNames: state.resourceNames(),
  }),
  send: (snapshot) => recoveryWriter.save(snapshot),
  log,
  report: (ok) => el.saveFailedNotice.classList.toggle('hidden', ok),
});
const requestSave = () => saver.request();

// ----- language, dictionary panel, resources -----
const language = new LanguageControls({
  doc: document, win: window, editor: el.editor, resetDictionaryPanel: () => resetOrdbokPanel(document),
});

const examRoom = new ExamRoom({
  doc: document,
  invoke,
  ask: (message, options) => (shell ? shell.dialog.ask(message, options) : Promise.resolve(false)),
  log,
  appendEntry: (entry) => {
    editLog.append(entry);
    requestSave();
  },
  language,
  endWithoutDelivery: saveThenQuit,
});

const resources = new Resources({
  doc: document,
  state,
  shell,
  invoke,
  log,
  alert: showAlert,
  appendExtraEntry: (name) => editLog.append(extraResourceEntry(Date.now(), name)),
  requestSave,
});

// ----- the screen lock: its incidents go into the log -----
const lockWatch = new LockWatch({
  win: window,
  lock: shell && shell.lock ? shell.lock : null,
  notice: byId('lock-notice'),
  keyboardNotice: byId('keyboard-held-notice'),
  appendEntry: (entry) => {
    editLog.append(entry);
    requestSave();
  },
});

// ----- editor and toolbar -----
function onEditorInput(event) {
  const text = editorText();
  editLog.appendInput(Date.now(), event.inputType || '', text, highlightFreeHtml());
  showCounts(text);
}

// The counts under the editor. The displayed text ends with a line break when its last
// line is a block of its own; that break is no character the student typed.
function showCounts(text) {
  const last = el.editor.lastElementChild;
  const blockEnd = text.endsWith('\n') && last && getComputedStyle(last).display === 'block';
  const typed = blockEnd ? text.slice(0, -1) : text;
  el.wordCount.textContent = 'Ord: ' + countWords(typed);
  el.charCount.textContent = 'Tegn: ' + countChars(typed);
}

function refreshFormatState() {
  for (const button of document.querySelectorAll('#format-group [data-cmd]')) {
    let on = false;
    try {
      on = document.queryCommandState(button.dataset.cmd);
    } catch {
      on = false;
    }
    button.classList.toggle('active', on);
    button.setAttribute('aria-pressed', String(on));
  }
}

function attachEditor() {
  // The log entry and counts first, then the save that carries them.
  el.editor.addEventListener('input', onEditorInput);
  el.editor.addEventListener('input', requestSave);
  el.editor.addEventListener('keyup', refreshFormatState);
  el.editor.addEventListener('mouseup', refreshFormatState);

  const formatGroup = byId('format-group');
  formatGroup.addEventListener('mousedown', (event) => {
    if (event.target.closest('[data-cmd]')) event.preventDefault();
  });
  formatGroup.addEventListener('click', (event) => {
    const button = event.target.closest('[data-cmd]');
    if (!button) return;
    if (document.activeElement !== el.editor) el.editor.focus();
    document.execCommand(button.dataset.cmd, false, null);
    el.editor.focus();
    refreshFormatState();
  });

  // The window comes back after a popup or a dialog: the student types on in the editor.
  window.addEventListener('focus', () => {
    const idle = !document.activeElement || document.activeElement === document.body;
    if (state.sessionStarted && idle) el.editor.focus();
  });

  byId('resource-buttons').addEventListener('click', (event) => {
    const button = event.target.closest('.res-btn');
    const url = button && button.dataset.url;
    if (!url) return;
    log('Opening Native Popup: ' + url);
    if (invoke) invoke('open_popup', { url, label: button.textContent }).catch(() => {});
  });
}

// ----- preparation screen and session start -----
function hideNameWarnings() {
  el.nameInput.classList.remove('input-error');
  el.nameWarning.classList.add('hidden');
  el.nameTooShort.classList.add('hidden');
}

function validateName() {
  hideNameWarnings();
  const problem = nameProblem(el.nameInput.value);
  if (problem === 'missing') el.nameWarning.classList.remove('hidden');
  if (problem === 'too-short') el.nameTooShort.classList.remove('hidden');
  if (problem) el.nameInput.classList.add('input-error');
  return !problem;
}

function showWritingScreen() {
  state.startSession();
  el.prepScreen.classList.add('hidden');
  el.writingScreen.classList.remove('hidden');
}

async function startSession() {
  await profileReady;
  if (!examRoom.canStart() || !validateName()) return;
  await lockWatch.begin();
  el.headerName.textContent = el.nameInput.value.trim();
  showWritingScreen();
  examRoom.logProfile();
  examRoom.forgetEarlierEndTime();
  if (state.selectedPdfs.length > 0) resources.showPanelWithViewer();
  el.editor.focus();
  saveAfterStart(requestSave);
}

function quit() {
  if (invoke) invoke('exit_app').catch(() => {});
}

// Closes the program once the last change is on disk (at most a few seconds).
async function saveThenQuit() {
  requestSave();
  for (let i = 0; i < 50 && (saver.queued || saver.inFlight || saver.followUp); i++) {
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  quit();
}

// ----- delivery -----
async function deliver() {
  if (!invoke || el.confirmDelivery.disabled) return;
  const name = el.nameInput.value.trim();
  const content = highlightFreeHtml();
  const textContent = editorText();
  await lockWatch.end().catch((error) => log('[Lock] ' + errorAsJson(error)));
  const diffLog = editLog.toJSON();
  el.status.textContent = 'Lagrer...';
  el.confirmDelivery.disabled = true;
  el.confirmDelivery.textContent = 'Lagrer...';
  try {
    const files = await invoke('export_session', { name, content, textContent, diffLog });
    state.markDelivered();
    saver.stop();
    await invoke('clear_recovery');
    examRoom.clearSavedEndTime();
    el.deliveryOverlay.classList.add('hidden');
    el.writingScreen.classList.add('hidden');
    el.successList.replaceChildren(...(Array.isArray(files) ? files : []).map((file) => {
      const item = document.createElement('li');
      item.textContent = '• ' + file;
      return item;
    }));
    el.successScreen.classList.remove('hidden');
    if (examRoom.profile && examRoom.profile.delivery && Array.isArray(files)) {
      const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
      followSchoolDelivery({ invoke, record: files[0], element: byId('school-delivery'), wait, log });
    }
  } catch (error) {
    showAlert('Feil ved lagring: ' + errorAsJson(error));
    el.status.textContent = 'Feil';
    el.confirmDelivery.disabled = false;
    el.confirmDelivery.textContent = 'Lever nå';
    lockWatch.begin({ resumed: true }).catch(() => {});
  }
}

function attachScreens() {
  el.nameInput.addEventListener('input', () => {
    hideNameWarnings();
    requestSave();
  });
  byId('start-session-btn').addEventListener('click', startSession);
  byId('quit-app-btn').addEventListener('click', quit);
  byId('export-btn').addEventListener('click', () => el.deliveryOverlay.classList.remove('hidden'));
  byId('cancel-delivery').addEventListener('click', () => el.deliveryOverlay.classList.add('hidden'));
  el.confirmDelivery.addEventListener('click', deliver);
  byId('final-quit-btn').addEventListener('click', quit);
}

// ----- restore -----
async function restoreSession(payload) {
  el.nameInput.value = typeof payload.name === 'string' ? payload.name : '';
  el.editor.replaceChildren(cleanEditorMarkup(payload.htmlContent, document));
  editLog.replaceWith(Array.isArray(payload.diffLog) ? payload.diffLog : []);
  if (typeof payload.language === 'string') language.restoreLanguage(payload.language);
  el.headerName.textContent = el.nameInput.value;
  editLog.append(restoredEntry(Date.now(), payload.timestamp));
  const restored = [];
  const names = Array.isArray(payload.pdfNames) ? payload.pdfNames : [];
  for (const name of names) {
    try {
      // By address: the host streams the stored file when the viewer opens it.
      const resource = { name, url: await storedResourceAddress(document, name) };
      state.addResource(resource);
      restored.push(resource);
    } catch (error) {
      log('[Recovery] Failed to restore PDF ' + name + ': ' + (error && error.message ? error.message : error));
    }
  }
  if (restored.length > 0) resources.renderRestoredList(restored);
  await examRoom.restoreEndTime(Array.isArray(payload.diffLog) ? payload.diffLog : []);
  display.restore(displayFromLog(payload.diffLog));
  // The restored text shows at once; the lock's session runs as soon as the keyboard is ours.
  lockWatch.begin().catch((error) => log('[Lock] ' + errorAsJson(error)));
  showWritingScreen();
  showCounts(editorText());
  if (restored.length > 0) resources.showPanelWithViewer();
  log('[Recovery] Session restored');
}

async function discardSession() {
  await invoke('clear_recovery').catch(() => {});
  examRoom.clearSavedEndTime();
  state.clearResources();
  el.editor.replaceChildren();
  el.nameInput.value = '';
  resources.renderPrepFileList();
  log('[Recovery] Session cleared by user');
}

function startRecoveryCheck() {
  checkRecovery({
    invoke,
    ask: (message, options) => shell.dialog.ask(message, options),
    message: (message, options) => shell.dialog.message(message, options),
    wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    timeOfDay,
    restore: restoreSession,
    discard: discardSession,
    tamper: () => editLog.append(tamperEntry(Date.now())),
    setAside: () => invoke('recovery_set_aside'),
    recordSetAside: (reason) => {
      editLog.append(setAsideEntry(Date.now(), reason));
      log('[Recovery] Kept aside: ' + reason);
    },
    endCheck: () => state.endRecoveryCheck(),
  }).catch((error) => console.error('[Recovery] check failed:', error));
}

// The page's own storage, kept by the web view between runs; none when refused.
function pageStorage() {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

// ----- start of the page -----
installPageGuards(document, window, {
  log,
  alert: showAlert,
  closeDictionaryPanel: closeOrdbokPanel,
  writingLanguage: () => language.language(),
  refused: (via) => {
    if (state.delivered) return;
    editLog.append(pasteRefusedEntry(Date.now(), via));
    requestSave();
  },
});
attachEditor();
attachScreens();
lockWatch.attach();
resources.attach();
language.attach();
initOrdbokPanel({ doc: document, getWritingLanguage: () => language.language(), log });

examRoom.attach();
const profileReady = examRoom.loadProfile();

// Display settings belong to the session (its log), never to the account: an earlier
// version's account-wide copy is removed.
try {
  pageStorage()?.removeItem(DISPLAY_STORAGE_KEY);
} catch {
  // refused storage holds nothing
}
const display = new DisplaySettings({
  doc: document,
  storage: sessionDisplayStorage((entry) => {
    editLog.append(entry);
    requestSave();
  }),
  log,
});
display.attach();
installKeyboard({ doc: document, win: window, display, log });

editLog.append(initEntry(Date.now()));
startRecoveryCheck();
startAutoSave({ request: requestSave, isDelivered: () => state.delivered });

document.addEventListener('DOMContentLoaded', () => {
  language.switchStartup();
  language.languageChange();
  setTimeout(() => {
    if (window.__mirvelVocab) {
      log('Mirvel: Triggering initial scan...');
      el.editor.dispatchEvent(new FocusEvent('focusin', { bubbles: true }));
    }
  }, INITIAL_SPELL_SCAN_DELAY_MS);
});
