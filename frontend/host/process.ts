// The process service: end the application, or start it afresh (after an update, for example).
import { invokePlugin } from './core';

export function exit(code = 0): Promise<void> {
  return invokePlugin('process', 'exit', { code });
}

/** Replaces the running program with a fresh start; resolves only if that failed (it rejects). */
export function relaunch(): Promise<void> {
  return invokePlugin('process', 'restart');
}
