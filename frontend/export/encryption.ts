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

/** PBKDF2-HMAC-SHA-256 (250000 rounds) and AES-256-GCM with a fresh salt and nonce per call. */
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
  const sealed = await crypto.subtle.encrypt({ name: 'AES-GCM', iv, tagLength: 128 }, key, encoder.encode(json));
  return {
    encrypted: true,
    salt: bytesToBase64(salt),
    iv: bytesToBase64(iv),
    data: bytesToBase64(new Uint8Array(sealed)),
    iterations: ITERATIONS,
    v: 1,
  };
}
