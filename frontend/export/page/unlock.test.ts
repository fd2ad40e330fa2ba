import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { encryptTourJson } from '../encryption';
import { PASSWORD_PROMPT_LABELS } from '../pageLabels';
import { decryptTour, MAX_ITERATIONS, showPasswordPrompt, UnreadableEnvelopeError, type EncryptedTour } from './unlock';

const DOC = { scenes: [{ id: 's1' }] };
let sealed: EncryptedTour;

beforeAll(async () => {
  sealed = await encryptTourJson(JSON.stringify(DOC), 'pw');
});

afterEach(() => document.body.replaceChildren());

// Each of these would have the browser derive a key for minutes or for ever, or is of a form the
// page does not know: refused before any derivation, whatever the password.
const UNREADABLE: [string, Record<string, unknown>][] = [
  ['version 2', { v: 2 }],
  ['version as text', { v: '1' }],
  ['the largest 32-bit count', { iterations: 4294967295 }],
  ['a count as text', { iterations: '1e9' }],
  ['a count past the bound', { iterations: MAX_ITERATIONS + 1 }],
  ['a fractional count', { iterations: 1.5 }],
  ['a negative count', { iterations: -1 }],
  ['no count at all', { iterations: null }],
];

describe('decryptTour', () => {
  it.each(UNREADABLE)('refuses %s', async (_, patch) => {
    await expect(decryptTour({ ...sealed, ...patch } as EncryptedTour, 'pw')).rejects.toBeInstanceOf(UnreadableEnvelopeError);
  });

  it('opens what our writer seals, and an envelope without version or count by the default', async () => {
    expect(sealed).toMatchObject({ v: 1, iterations: 250000 });
    expect(await decryptTour(sealed, 'pw')).toEqual(DOC);
    const { v: _v, iterations: _i, ...bare } = sealed;
    expect(await decryptTour(bare as EncryptedTour, 'pw')).toEqual(DOC);
    expect(await decryptTour({ ...sealed, iterations: 0 }, 'pw')).toEqual(DOC);
  });

  it('tells a wrong password from an unreadable envelope', async () => {
    const wrong = await decryptTour(sealed, 'pW').catch((e: unknown) => e);
    expect(wrong).toBeInstanceOf(Error);
    expect(wrong).not.toBeInstanceOf(UnreadableEnvelopeError);
  });
});

describe('showPasswordPrompt', () => {
  async function attempt(envelope: EncryptedTour, lang: 'ja' | 'en', password: string) {
    void showPasswordPrompt(envelope, PASSWORD_PROMPT_LABELS[lang]);
    const input = document.getElementById('tl-pw') as HTMLInputElement;
    const error = document.getElementById('tl-pw-err')!;
    const button = document.getElementById('tl-pw-go') as HTMLButtonElement;
    input.value = password;
    button.click();
    await expect.poll(() => error.textContent, { timeout: 10000 }).not.toBe('');
    return { error: error.textContent, enabled: !button.disabled };
  }

  it.each(['ja', 'en'] as const)('says in %s that a version-2 envelope cannot be opened, after the right password', async (lang) => {
    expect(await attempt({ ...sealed, v: 2 }, lang, 'pw')).toEqual({ error: PASSWORD_PROMPT_LABELS[lang].unreadable, enabled: true });
  });

  it('still says a wrong password is wrong', async () => {
    expect(await attempt(sealed, 'en', 'nope')).toEqual({ error: 'Incorrect password', enabled: true });
  });
});
