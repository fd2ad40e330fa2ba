// The rules of the tour settings panel that are not one key per control: the analytics and
// file-request records, the recipient address check, and how typed numbers are stored.

export type Analytics = { gaId?: string; plausibleDomain?: string; webhookUrl?: string };
export type FileRequest = { enabled?: boolean; email?: string };

/**
 * A copy of `current` with `key` set to `value`, empty texts and absent values left out; undefined
 * when nothing is left, so the whole record goes from the settings.
 */
export function mergeSubRecord<T extends Record<string, unknown>>(current: T | undefined, key: keyof T, value: T[keyof T] | undefined): T | undefined {
  const next: Record<string, unknown> = { ...(current ?? {}), [key]: value };
  for (const [k, v] of Object.entries(next)) if (v === undefined || v === null || v === '') delete next[k];
  return Object.keys(next).length > 0 ? (next as T) : undefined;
}

export const updateAnalytics = (current: Analytics | undefined, key: keyof Analytics, value: string): Analytics | undefined =>
  mergeSubRecord(current, key, value);

export const updateFileRequest = (
  current: FileRequest | undefined,
  key: keyof FileRequest,
  value: FileRequest[keyof FileRequest] | undefined,
): FileRequest | undefined => mergeSubRecord(current, key, value);

const EMAIL = /^[^@\s]+@[^@\s]+\.[^@\s]+$/;

export const isEmailAddress = (text: string): boolean => EMAIL.test(text);

export type AddressMessage = 'missing' | 'invalid' | 'ok';

export function addressMessage(email: string | undefined): AddressMessage {
  if (!email) return 'missing';
  return isEmailAddress(email) ? 'ok' : 'invalid';
}

/** A number field's text as stored: as it stands, 0 when emptied, never clamped. */
export function typedNumber(text: string): number {
  const n = Number(text);
  return Number.isFinite(n) ? n : 0;
}
