// Stand-in until the file-request step lands: offers no menu.
import type { PageContext } from './context';

export function setupFileRequests(_ctx: PageContext): void {}
