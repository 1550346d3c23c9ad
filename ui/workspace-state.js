// The workspace's session state and the one place that changes it: whether
// the session has started, whether the recovery check still runs (saving is
// off until it ends), whether the work is delivered, the session's resources
// in list order and the viewer that shows them. Every other module reads it
// and asks it for a change.

export class WorkspaceState {
  constructor() {
    this.sessionStarted = false;
    this.isRecovering = true;
    this.delivered = false;
    // The viewer reads this same list as resources are added; only the
    // methods below change it.
    this.selectedPdfs = [];
    this.pdfViewer = null;
  }

  startSession() {
    this.sessionStarted = true;
  }

  endRecoveryCheck() {
    this.isRecovering = false;
  }

  markDelivered() {
    this.delivered = true;
  }

  // Saving runs once the recovery check has ended and until a delivery.
  canSave() {
    return !this.isRecovering && !this.delivered;
  }

  addResource(resource) {
    this.selectedPdfs.push(resource);
  }

  // Resources are removed on the preparation screen only.
  removeResource(index) {
    if (this.sessionStarted) return;
    this.selectedPdfs.splice(index, 1);
  }

  clearResources() {
    this.selectedPdfs.length = 0;
  }

  resourceNames() {
    return this.selectedPdfs.map((resource) => resource.name);
  }

  setViewer(viewer) {
    this.pdfViewer = viewer;
  }
}
