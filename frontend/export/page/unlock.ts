// Opening a password-protected tour in the page: the envelope's key derivation and decryption with
// Web Crypto, and the prompt that asks for the password until one opens it.
import type { LabelTable } from './context';

export interface EncryptedTour {
  encrypted: true;
  salt: string;
  iv: string;
  data: string;
  iterations?: number;
}

export function base64ToBytes(b64: string): Uint8Array<ArrayBuffer> {
  const bin = atob(b64);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

/** The tour document inside `envelope`; rejects on a wrong password, damaged data or invalid JSON. */
export async function decryptTour(envelope: EncryptedTour, password: string): Promise<unknown> {
  const salt = base64ToBytes(envelope.salt);
  const iv = base64ToBytes(envelope.iv);
  const data = base64ToBytes(envelope.data);
  const material = await crypto.subtle.importKey('raw', new TextEncoder().encode(password), 'PBKDF2', false, ['deriveKey']);
  const key = await crypto.subtle.deriveKey(
    { name: 'PBKDF2', salt, iterations: envelope.iterations || 250000, hash: 'SHA-256' },
    material,
    { name: 'AES-GCM', length: 256 },
    false,
    ['decrypt'],
  );
  const plain = await crypto.subtle.decrypt({ name: 'AES-GCM', iv }, key, data);
  return JSON.parse(new TextDecoder().decode(plain));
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
      } catch {
        if (opened) return;
        error.textContent = labels.wrong;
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
