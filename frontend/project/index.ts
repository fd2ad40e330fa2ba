// The project model's face for the editors.
export { isDesktop } from '../host/bridge';
export * from './document';
export * from './documentReader';
export * from './ids';
export * from './fileName';
export * from './mime';
export * from './assetUsage';
export type * from './types';
