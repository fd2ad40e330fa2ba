import { reactive } from 'vue';

export type ToastType = 'info' | 'success' | 'warning' | 'error';

export interface Toast {
  id: string;
  type: ToastType;
  message: string;
  duration: number;
}

export const DEFAULT_TOAST_DURATION = 4000;

// One list for the whole page, shared by every caller.
const toasts = reactive<Toast[]>([]);
let counter = 0;

function dismiss(id: string): void {
  const index = toasts.findIndex((t) => t.id === id);
  if (index >= 0) toasts.splice(index, 1);
}

function show(message: string, type: ToastType = 'info', duration: number = DEFAULT_TOAST_DURATION): string {
  counter += 1;
  const id = `toast-${counter}`;
  toasts.push({ id, type, message, duration });
  if (duration > 0) setTimeout(() => dismiss(id), duration);
  return id;
}

const api = {
  toasts,
  show,
  dismiss,
  info: (message: string, duration: number = DEFAULT_TOAST_DURATION) => show(message, 'info', duration),
  success: (message: string, duration: number = DEFAULT_TOAST_DURATION) => show(message, 'success', duration),
  warning: (message: string, duration: number = DEFAULT_TOAST_DURATION) => show(message, 'warning', duration),
  // Errors stay until the user closes them, whatever a caller asks for.
  error: (message: string, _ignored?: unknown) => show(message, 'error', 0),
};

export function useToast(): typeof api {
  return api;
}
