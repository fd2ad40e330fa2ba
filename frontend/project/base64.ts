// Base64 of file contents, for the browser's export and save paths.
export { base64ToBytes as base64ToUint8Array, bytesToBase64 } from '../host/core';

/** The Base64 text of a blob: the part of its data address after the first comma. */
export function blobToBase64(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const text = String(reader.result ?? '');
      resolve(text.slice(text.indexOf(',') + 1));
    };
    reader.onerror = () => reject(reader.error ?? new Error('read failed'));
    reader.readAsDataURL(blob);
  });
}
