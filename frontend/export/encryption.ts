// Encrypts the tour document in the browser into the same envelope the host writes, so a page
// exported without the host opens with the same password prompt. Loaded on demand by the export
// when a password is set.
import { bytesToBase64 } from '../host/core';

export interface EncryptedTour {
  encrypted: true;
  salt: string;
  iv: string;
  data: string;
  iterations: number;
  v: number;
}

const ITERATIONS = 250000;

/**
 * `json` with every character past ASCII written as a `\u` escape, when that adds at most a quarter
 * to its UTF-8 size; else `json` as it is. A page decodes a text of ASCII alone several times
 * faster than one holding even a few other characters, and parses it as fast; a text made mostly
 * of such characters would grow by more than that saves. The host seals the same text.
 */
export function asciiTourJson(json: string): string {
  let size = 0;
  let grown = 0;
  for (let i = 0; i < json.length; i++) {
    const c = json.charCodeAt(i);
    if (c < 0x80) {
      size += 1;
      continue;
    }
    // Each half of a surrogate pair is one escape and two of its character's four UTF-8 bytes.
    const bytes = c < 0x800 ? 2 : c >= 0xd800 && c < 0xe000 ? 2 : 3;
    size += bytes;
    grown += 6 - bytes;
  }
  if (grown === 0 || grown * 4 > size) return json;
  return json.replace(/[^\x00-\x7f]/g, (ch) => `\\u${ch.charCodeAt(0).toString(16).padStart(4, '0')}`);
}

/** PBKDF2-HMAC-SHA-256 (250000 rounds) and AES-256-GCM of `asciiTourJson(json)`, a fresh salt and nonce per call. */
export async function encryptTourJson(json: string, password: string): Promise<EncryptedTour> {
  if (!password) throw new Error('password is empty');
  const salt = crypto.getRandomValues(new Uint8Array(16));
  const iv = crypto.getRandomValues(new Uint8Array(12));
  const encoder = new TextEncoder();
  const material = await crypto.subtle.importKey('raw', encoder.encode(password), 'PBKDF2', false, ['deriveKey']);
  const key = await crypto.subtle.deriveKey(
    { name: 'PBKDF2', salt, iterations: ITERATIONS, hash: 'SHA-256' },
    material,
    { name: 'AES-GCM', length: 256 },
    false,
    ['encrypt'],
  );
  const sealed = await crypto.subtle.encrypt({ name: 'AES-GCM', iv, tagLength: 128 }, key, encoder.encode(asciiTourJson(json)));
  return {
    encrypted: true,
    salt: bytesToBase64(salt),
    iv: bytesToBase64(iv),
    data: bytesToBase64(new Uint8Array(sealed)),
    iterations: ITERATIONS,
    v: 1,
  };
}
