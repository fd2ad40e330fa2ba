import { describe, expect, it } from 'vitest';
import { catalogue, currentLocale, detectInitialLocale, formatDateTime, LOCALE_STORAGE_KEY, setLocale, translate } from './index';

function flatten(obj: Record<string, unknown>, prefix = ''): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(obj)) {
    const key = prefix ? `${prefix}.${k}` : k;
    if (v && typeof v === 'object') Object.assign(out, flatten(v as Record<string, unknown>, key));
    else out[key] = v as string;
  }
  return out;
}

const placeholders = (text: string) => (text.match(/\{[a-zA-Z]+\}/g) ?? []).sort();

describe('interface language', () => {
  it.each([
    [null, 'ja-JP', 'ja'],
    [null, 'en-US', 'en'],
    [null, 'de', 'en'],
    [null, '', 'ja'],
    ['en', 'ja-JP', 'en'],
    ['ja', 'en-US', 'ja'],
    ['fr', 'en-US', 'en'],
    ['fr', 'JA', 'ja'],
  ])('stored %s with system language %s starts in %s', (stored, system, expected) => {
    expect(detectInitialLocale(stored, system)).toBe(expected);
  });

  it('switching stores the choice, sets the root language and changes the texts', () => {
    setLocale('en');
    expect(localStorage.getItem(LOCALE_STORAGE_KEY)).toBe('en');
    expect(document.documentElement.lang).toBe('en');
    expect(currentLocale()).toBe('en');
    expect(translate('updater.available', { version: '2.0.0' })).toBe('Version 2.0.0 is available');
    setLocale('ja');
    expect(translate('updater.available', { version: '2.0.0' })).toBe('新しいバージョン 2.0.0 が利用可能です');
    expect(translate('dropZone.importFailed', { n: 2, details: '  a.jpg: bad' })).toBe('2件のインポートに失敗しました:\n  a.jpg: bad');
  });

  it('both catalogues hold the same keys, every value is text, and placeholders match', () => {
    const ja = flatten(catalogue('ja'));
    const en = flatten(catalogue('en'));
    expect(Object.keys(ja).sort()).toEqual(Object.keys(en).sort());
    for (const [key, text] of Object.entries(ja)) {
      expect(typeof text, key).toBe('string');
      expect(placeholders(text), key).toEqual(placeholders(en[key]));
    }
  });

  // Midday UTC keeps the calendar day in every time zone the tests may run in.
  it.each([
    ['ja', '2026-03-05T12:00:00.000Z', /^2026\/03\/05 \d{1,2}:00$/],
    ['en', '2026-03-05T12:00:00.000Z', /^Mar 5, 2026, \d{1,2}:00\s[AP]M$/],
    ['ja', 'yesterday', /^yesterday$/],
  ])('a time in %s: %s', (locale, iso, expected) => {
    expect(formatDateTime(iso, locale)).toMatch(expected);
  });
});
