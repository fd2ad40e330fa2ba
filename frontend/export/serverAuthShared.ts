// Names shared by the texts of the server access-control kit.

export const AUTH_REALM = 'Protected Tour';
export const HTPASSWD_PLACEHOLDER_PATH = '/FULL/PATH/OUTSIDE/WEBROOT/trelluna-tour.htpasswd';

export const EXAMPLE_PATHS = {
  debian: '/etc/apache2/trelluna-tour.htpasswd',
  rhel: '/etc/httpd/conf/trelluna-tour.htpasswd',
  windows: 'C:/apache/conf/trelluna-tour.htpasswd',
  nginx: '/etc/nginx/trelluna-tour.htpasswd',
};

/** Picks the English text for "en" and the Japanese one for every other language. */
export function pickLanguage<T>(language: string, texts: { en: T; ja: T }): T {
  return language === 'en' ? texts.en : texts.ja;
}
