// Lends the export area's functions to the frame's commands; imported once at start-up. The
// preview's code itself loads on first use.
import { shellHooks } from '../shell/slots';
import { stopPreviewServer } from './previewServer';

shellHooks.previewInBrowser = async (language) => (await import('./preview')).previewInBrowser(language);
shellHooks.stopPreviewServer = stopPreviewServer;
