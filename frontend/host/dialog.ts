// Native dialogs: message boxes and the file pickers. A file or folder the user picks may be read
// (and a save target written) through the file-system service for the rest of the run.
import { invokePlugin } from './core';

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
  defaultPath?: string;
}

export interface SaveDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string;
}

export type MessageKind = 'info' | 'warning' | 'error';

export interface MessageDialogOptions {
  title?: string;
  kind?: MessageKind;
  okLabel?: string;
}

export interface ConfirmDialogOptions extends MessageDialogOptions {
  cancelLabel?: string;
}

export function open(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
export function open(options?: OpenDialogOptions): Promise<string | null>;
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invokePlugin('dialog', 'open', { ...options });
}

export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invokePlugin('dialog', 'save', { ...options });
}

function normalise<T extends MessageDialogOptions>(options?: string | T): T {
  return (typeof options === 'string' ? { title: options } : options ?? {}) as T;
}

export async function message(text: string, options?: string | MessageDialogOptions): Promise<void> {
  const o = normalise(options);
  await invokePlugin('dialog', 'message', { message: text, ...o, buttons: 'Ok' });
}

/** Yes / No question; true for Yes. */
export function ask(text: string, options?: string | ConfirmDialogOptions): Promise<boolean> {
  const o = normalise(options);
  return invokePlugin('dialog', 'message', { message: text, ...o, buttons: 'YesNo' });
}

/** OK / Cancel question; true for OK. */
export function confirm(text: string, options?: string | ConfirmDialogOptions): Promise<boolean> {
  const o = normalise(options);
  return invokePlugin('dialog', 'message', { message: text, ...o, buttons: 'OkCancel' });
}
