// Catalogue look-ups for code that runs outside components (stores, file handling).
import { i18n } from '../i18n';

// The catalogue's key types are not needed here; a plain signature keeps the checker fast.
const global = i18n.global as unknown as { t: (key: string, named?: Record<string, unknown>) => string };

export function tr(key: string, named: Record<string, unknown> = {}): string {
  return global.t(key, named);
}
