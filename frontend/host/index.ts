export { invoke, listen, isDesktop, errorMessage, HostUnavailableError } from './bridge';
export type { HostEvent, UnlistenFn } from './bridge';
