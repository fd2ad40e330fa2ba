import { createI18n } from 'vue-i18n';

export type Locale = 'ja' | 'en';
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Catalogue = Record<string, any>;

export const LOCALE_STORAGE_KEY = 'trelluna.locale';

// Every area keeps its texts in i18n/<locale>/<area>.ts (default export, keyed by section).
// Sections are merged key by key, so two areas may each contribute keys to one section.
const modules = import.meta.glob<{ default: Catalogue }>('./{ja,en}/*.ts', { eager: true });

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function mergeInto(target: Record<string, unknown>, source: Record<string, unknown>): void {
  for (const [key, value] of Object.entries(source)) {
    const existing = target[key];
    if (isObject(existing) && isObject(value)) mergeInto(existing, value);
    else target[key] = isObject(value) ? structuredClone(value) : value;
  }
}

export function catalogue(locale: Locale): Catalogue {
  const out: Catalogue = {};
  for (const path of Object.keys(modules).sort()) {
    if (path.startsWith(`./${locale}/`)) mergeInto(out, modules[path].default);
  }
  return out;
}

/** The stored choice when it is a known language, else Japanese for a Japanese (or unknown) system language. */
export function detectInitialLocale(
  stored: string | null = safeStoredLocale(),
  systemLanguage: string | undefined = typeof navigator !== 'undefined' ? navigator.language : undefined,
): Locale {
  if (stored === 'ja' || stored === 'en') return stored;
  const lang = (systemLanguage || 'ja').toLowerCase();
  return lang.startsWith('ja') ? 'ja' : 'en';
}

function safeStoredLocale(): string | null {
  try {
    return localStorage.getItem(LOCALE_STORAGE_KEY);
  } catch {
    return null;
  }
}

export const i18n = createI18n({
  legacy: false,
  globalInjection: true,
  locale: detectInitialLocale(),
  fallbackLocale: 'en',
  messages: { ja: catalogue('ja'), en: catalogue('en') },
});

function setDocumentLang(locale: Locale): void {
  if (typeof document !== 'undefined') document.documentElement.lang = locale;
}

setDocumentLang(i18n.global.locale.value as Locale);

export function currentLocale(): Locale {
  return i18n.global.locale.value === 'en' ? 'en' : 'ja';
}

export function setLocale(locale: Locale): void {
  i18n.global.locale.value = locale;
  try {
    localStorage.setItem(LOCALE_STORAGE_KEY, locale);
  } catch {
    // Storage may be unavailable (private mode); the switch still applies to this session.
  }
  setDocumentLang(locale);
}

const DATE_LOCALES: Readonly<Record<Locale, string>> = { ja: 'ja-JP', en: 'en-US' };

/** A stored time (ISO text) written the way the interface language writes it; other text stays as it is. */
export function formatDateTime(iso: string, locale: string = currentLocale()): string {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return iso;
  const tag = DATE_LOCALES[locale === 'en' ? 'en' : 'ja'];
  return new Intl.DateTimeFormat(tag, { dateStyle: 'medium', timeStyle: 'short' }).format(d);
}

type PlainTranslate = (key: string, values: Record<string, unknown>) => string;

/** Looks a key up in the current language, for code that runs outside components. */
export function translate(key: string, values: Record<string, unknown> = {}): string {
  return (i18n.global as unknown as { t: PlainTranslate }).t(key, values);
}

/** Every text of one catalogue section in the current language, by key: labels handed to the viewer's widgets. */
export function sectionTexts(section: string): Record<string, string> {
  const entries = (i18n.global as unknown as { tm: (key: string) => unknown }).tm(section) as Record<string, unknown>;
  const out: Record<string, string> = {};
  for (const key of Object.keys(entries)) out[key] = translate(`${section}.${key}`);
  return out;
}
