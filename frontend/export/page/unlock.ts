// Opening a password-protected tour in the page: the envelope's key derivation and decryption with
// Web Crypto, and the prompt that asks for the password until one opens it.
import type { LabelTable } from './context';

export interface EncryptedTour {
  encrypted: true;
  salt: string;
  iv: string;
  data: string;
  iterations?: number;
  v?: number;
}

/** The envelope form this page reads; our writers seal every tour in it. */
const ENVELOPE_VERSION = 1;
const DEFAULT_ITERATIONS = 250000;
/**
 * Four times what our writers use: an envelope asking for more would keep the visitor's browser
 * deriving the key for minutes or for ever, so the page refuses it at once.
 */
export const MAX_ITERATIONS = 1_000_000;

/** An envelope the page cannot open whatever the password: another version, or key parameters out of range. */
export class UnreadableEnvelopeError extends Error {
  constructor() {
    super('unreadable tour envelope');
    this.name = 'UnreadableEnvelopeError';
  }
}

/** The PBKDF2 round count of `envelope` (250000 when missing or 0); throws when the page cannot open it. */
export function envelopeIterations(envelope: { v?: unknown; iterations?: unknown }): number {
  const { v, iterations } = envelope;
  if (v !== undefined && v !== ENVELOPE_VERSION) throw new UnreadableEnvelopeError();
  if (iterations === undefined || iterations === 0) return DEFAULT_ITERATIONS;
  if (typeof iterations !== 'number' || !Number.isInteger(iterations) || iterations < 1 || iterations > MAX_ITERATIONS) {
    throw new UnreadableEnvelopeError();
  }
  return iterations;
}

type NativeBase64 = { fromBase64?: (text: string) => Uint8Array<ArrayBuffer> };

/** Standard Base64 as bytes: the browser's own decoder where it has one, else `atob`. */
export function base64ToBytes(b64: string): Uint8Array<ArrayBuffer> {
  const native = (Uint8Array as unknown as NativeBase64).fromBase64;
  if (native) return native(b64);
  const bin = atob(b64);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

/**
 * The envelope's ciphertext as bytes. A large tour must not go through a loop over its bytes in
 * script: browsers without a native decoder hand it to their data-address decoder instead.
 */
export async function ciphertextOf(b64: string): Promise<Uint8Array<ArrayBuffer>> {
  if ((Uint8Array as unknown as NativeBase64).fromBase64) return base64ToBytes(b64);
  try {
    const response = await fetch(`data:application/octet-stream;base64,${b64}`);
    return new Uint8Array(await response.arrayBuffer());
  } catch {
    return base64ToBytes(b64);
  }
}

/** The AES-GCM key of `password` (PBKDF2 with HMAC-SHA-256), usable for decryption only. */
export async function deriveTourKey(password: string, salt: Uint8Array<ArrayBuffer>, iterations: number): Promise<CryptoKey> {
  const material = await crypto.subtle.importKey('raw', new TextEncoder().encode(password), 'PBKDF2', false, ['deriveKey']);
  return crypto.subtle.deriveKey({ name: 'PBKDF2', salt, iterations, hash: 'SHA-256' }, material, { name: 'AES-GCM', length: 256 }, false, ['decrypt']);
}

/**
 * The tour document inside `envelope`; rejects on a wrong password, damaged data or invalid JSON,
 * and with `UnreadableEnvelopeError`, before any key is derived, on an envelope it cannot open.
 */
export async function decryptTour(envelope: EncryptedTour, password: string): Promise<unknown> {
  const iterations = envelopeIterations(envelope);
  // The derivation runs on the browser's crypto thread while the ciphertext is decoded here.
  const key = deriveTourKey(password, base64ToBytes(envelope.salt), iterations);
  key.catch(() => undefined); // a failure is reported where the key is awaited
  const iv = base64ToBytes(envelope.iv);
  let data: Uint8Array<ArrayBuffer> | null = await ciphertextOf(envelope.data);
  // Each stage lets go of the one before (the browser copies what it decrypts), so a large tour
  // is held at most twice at any time.
  const decrypting = crypto.subtle.decrypt({ name: 'AES-GCM', iv }, await key, data);
  data = null;
  let plain: ArrayBuffer | null = await decrypting;
  const text = new TextDecoder().decode(plain);
  plain = null;
  return JSON.parse(text);
}

function styled<K extends keyof HTMLElementTagNameMap>(tag: K, css: string): HTMLElementTagNameMap[K] {
  const el = document.createElement(tag);
  el.style.cssText = css;
  return el;
}

/** Asks for the password until one opens `envelope`; resolves with the document, never rejects. */
export function showPasswordPrompt(envelope: EncryptedTour, labels: LabelTable): Promise<unknown> {
  return new Promise((resolve) => {
    const overlay = styled(
      'div',
      'position:fixed;inset:0;background:#000;color:#fff;display:flex;align-items:center;justify-content:center;' +
        'z-index:99999;font-family:system-ui,-apple-system,sans-serif;',
    );
    overlay.className = 'tl360-password-overlay';
    const box = styled(
      'div',
      'text-align:center;padding:32px;border:1px solid rgba(255,255,255,0.2);border-radius:8px;background:#1a1a1a;min-width:320px;',
    );
    const heading = styled('h2', 'margin:0 0 16px;font-size:18px;font-weight:500;');
    heading.textContent = `🔒 ${labels.title}`;
    const input = styled(
      'input',
      'width:100%;padding:10px;font-size:14px;background:#000;color:#fff;border:1px solid #444;border-radius:4px;',
    );
    input.type = 'password';
    input.id = 'tl-pw';
    input.placeholder = labels.placeholder;
    const error = styled('div', 'color:#f66;font-size:12px;margin-top:8px;min-height:16px;');
    error.id = 'tl-pw-err';
    const button = styled(
      'button',
      'margin-top:12px;padding:8px 24px;background:#3a8a5c;color:#fff;border:none;border-radius:4px;cursor:pointer;font-size:13px;',
    );
    button.id = 'tl-pw-go';
    button.type = 'button';
    button.textContent = labels.submit;
    box.append(heading, input, error, button);
    overlay.appendChild(box);
    document.body.appendChild(overlay);
    input.focus();

    let opened = false;
    const tryUnlock = async (): Promise<void> => {
      const password = input.value;
      if (!password || opened) return;
      button.disabled = true;
      error.textContent = '';
      try {
        const doc = await decryptTour(envelope, password);
        if (opened) return;
        opened = true;
        overlay.remove();
        resolve(doc);
      } catch (err) {
        if (opened) return;
        error.textContent = err instanceof UnreadableEnvelopeError ? labels.unreadable : labels.wrong;
        button.disabled = false;
        input.select();
      }
    };
    button.addEventListener('click', () => void tryUnlock());
    input.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') void tryUnlock();
    });
  });
}
