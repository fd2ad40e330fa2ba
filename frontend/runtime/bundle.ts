// Entry of the one-file build for exported tours: every name of the module build plus the ones
// that only exported pages use.
export * from './index';
export { GuidedTourPlayer } from './guided/guided-tour';
export { LoadingScreen } from './guided/loading-screen';
export * from './components/bundle';

import { ensurePageIcon } from './pageIcon';

if (typeof document !== 'undefined') ensurePageIcon(document);
