// Page variant flags, fixed when the start-up script is built (false when a test imports the code).
declare const __TL360_PWA__: boolean | undefined;
declare const __TL360_AUTOSTART__: boolean | undefined;

export const PWA_PAGE: boolean = typeof __TL360_PWA__ !== 'undefined' && __TL360_PWA__ === true;
export const AUTO_START: boolean = typeof __TL360_AUTOSTART__ !== 'undefined' && __TL360_AUTOSTART__ === true;
