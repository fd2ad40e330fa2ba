// Build warnings the build passes over. pdf.js reaches for `require` through a direct eval in a
// Node-only branch that never runs in a page (the viewer always sets `isEvalSupported: false`).
import type { RollupLog } from 'rolldown';

type Handler = (warning: RollupLog) => void;

export function quietKnownWarnings(warning: RollupLog, warn: Handler): void {
  if (warning.code === 'EVAL' && /[\\/]node_modules[\\/]pdfjs-dist[\\/]/.test(warning.id ?? '')) return;
  warn(warning);
}
