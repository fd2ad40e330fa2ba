// The control bar's snapshot saved through the native save dialog on the desktop.
import { dialog, fs } from '../host';
import { base64ToBytes } from '../host/core';

/**
 * Asks where to save the JPEG and writes it there. A dismissed dialog also answers true, so the
 * control bar does not fall back to a browser download; a failed write propagates to the bar.
 */
export async function saveSnapshotViaDesktopDialog(dataUrl: string, fileName: string): Promise<boolean> {
  const path = await dialog.save({ defaultPath: fileName, filters: [{ name: 'Image', extensions: ['jpg', 'jpeg'] }] });
  if (!path) return true;
  await fs.writeFile(path, base64ToBytes(dataUrl.slice(dataUrl.indexOf(',') + 1)));
  return true;
}
