// Shared pieces of the framework service modules: plugin command calls, asset addresses and the
// binary encoding file contents travel in.
import { invoke } from './bridge';

/** Calls `plugin:<module>|<command>`; the host's permission gate decides whether it runs. */
export function invokePlugin<T>(module: string, command: string, args: Record<string, unknown> = {}): Promise<T> {
  return invoke<T>(`plugin:${module}|${command}`, args);
}

/**
 * The address under which the page can show a local file (image, video, audio source): the asset
 * scheme's origin followed by the full path encoded as one URL component.
 */
export function convertFileSrc(filePath: string, protocol = 'asset'): string {
  return `${protocol}://localhost/${encodeURIComponent(filePath)}`;
}

// A multiple of 3 bytes, so each slice encodes to whole Base64 groups and the texts simply join:
// no binary string of the whole content is ever built.
const CHUNK = 3 * 0x2000;

export function bytesToBase64(bytes: Uint8Array): string {
  const parts: string[] = [];
  for (let i = 0; i < bytes.length; i += CHUNK) {
    parts.push(btoa(String.fromCharCode.apply(null, bytes.subarray(i, i + CHUNK) as unknown as number[])));
  }
  return parts.join('');
}

export function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}
