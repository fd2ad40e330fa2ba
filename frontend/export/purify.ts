// The published minified browser build of the pinned DOMPurify, inlined into exported pages, where
// it defines the global `DOMPurify` for the start-up script.
import raw from 'dompurify/purify.min.js?raw';

// The source map is not shipped with the page, so its reference goes.
export const purifyJs: string = raw.replace(/\n?\/\/# sourceMappingURL=\S*\s*$/, '').replace(/<\/(script)/gi, '<\\/$1');
