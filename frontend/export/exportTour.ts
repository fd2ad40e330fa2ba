// STAND-IN until the export pipeline lands: the signature the dialog calls. The pipeline's own
// exportTour.ts replaces this file on merge.
import type { ExportOptions, ExportResult } from './types';
import type { ProgressPayload } from '../stores/progress';

export async function exportTour(
  _options: ExportOptions,
  _onProgress?: (p: ProgressPayload) => void,
): Promise<ExportResult> {
  throw new Error('export pipeline not available in this build');
}
