import { createI18n } from 'vue-i18n';

type Catalogue = Record<string, any>;

// Every area keeps its texts in i18n/<locale>/<area>.ts (default export, keyed by the area);
// the catalogues are the union of those files.
const modules = import.meta.glob<{ default: Catalogue }>('./{ja,en}/*.ts', { eager: true });

// Sections are merged key by key, so two areas that both carry a shared section (`common`,
// `progress`) add to it instead of replacing each other's keys.
function mergeInto(target: Catalogue, source: Catalogue): void {
  for (const [key, value] of Object.entries(source)) {
    const existing = target[key];
    if (value && typeof value === 'object' && existing && typeof existing === 'object') mergeInto(existing, value);
    else target[key] = value && typeof value === 'object' ? structuredClone(value) : value;
  }
}

function catalogue(locale: 'ja' | 'en'): Catalogue {
  const out: Catalogue = {};
  for (const [path, mod] of Object.entries(modules)) {
    if (path.startsWith(`./${locale}/`)) mergeInto(out, mod.default);
  }
  return out;
}

export function initialLocale(): 'ja' | 'en' {
  const stored = typeof localStorage !== 'undefined' ? localStorage.getItem('trelluna.locale') : null;
  if (stored === 'ja' || stored === 'en') return stored;
  const lang = typeof navigator !== 'undefined' ? navigator.language : '';
  return lang.toLowerCase().startsWith('ja') ? 'ja' : 'en';
}

export const i18n = createI18n({
  legacy: false,
  locale: initialLocale(),
  fallbackLocale: 'en',
  messages: { ja: catalogue('ja'), en: catalogue('en') },
});
