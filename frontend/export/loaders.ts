// The export's parts loaded on demand: the web-app files only for a "pwa" export, the encryption
// only with a password. A leaf of its own, so the build and the one-file page reach them without
// going through the area's face.
export const loadPwaFiles = () => import('./pwa');
export const loadEncryption = () => import('./encryption');
