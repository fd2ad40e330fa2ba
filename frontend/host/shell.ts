// Opens an http, https, mailto or tel address with the desktop's default program.
import { invokePlugin } from './core';

export function open(address: string): Promise<void> {
  return invokePlugin('shell', 'open', { path: address });
}
