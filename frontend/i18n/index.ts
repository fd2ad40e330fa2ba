import { createI18n } from 'vue-i18n';

const messages = {
  ja: {
    placeholder: {
      desktop: 'デスクトップ版で動作しています',
      browser: 'ブラウザー版で動作しています',
      hostAnswer: 'ホストの応答: {answer}',
      hostError: 'ホストの呼び出しに失敗しました: {error}',
    },
  },
  en: {
    placeholder: {
      desktop: 'Running in the desktop application',
      browser: 'Running in a browser',
      hostAnswer: 'Host answered: {answer}',
      hostError: 'Host call failed: {error}',
    },
  },
};

export function initialLocale(): 'ja' | 'en' {
  const stored = typeof localStorage !== 'undefined' ? localStorage.getItem('trelluna.locale') : null;
  if (stored === 'ja' || stored === 'en') return stored;
  const lang = typeof navigator !== 'undefined' ? navigator.language : '';
  return lang.toLowerCase().startsWith('ja') ? 'ja' : 'en';
}

export const i18n = createI18n({ legacy: false, locale: initialLocale(), fallbackLocale: 'en', messages });
