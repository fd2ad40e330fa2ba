// Stand-in until the offline precache step lands: shows no button.
import type { PageContext } from './context';

export function setupPrecacheButton(_ctx: PageContext): void {}
