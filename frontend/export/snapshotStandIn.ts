// STAND-IN until the snapshot save lands: the signature the in-app preview's control bar calls.
// Delete this file and its line in index.ts when the real one is merged.
export async function saveSnapshotViaDesktopDialog(_dataUrl: string, _fileName: string): Promise<boolean> {
  throw new Error('saving snapshots is not available in this build');
}
