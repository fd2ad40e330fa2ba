// The window service for the application's one window.
import type { UnlistenFn } from './bridge';
import { invokePlugin } from './core';
import { listen } from './event';

/** Host event of a close request (title-bar button, window manager, `close()`). */
export const CLOSE_REQUESTED_EVENT = 'trelluna://close-requested';

export class CloseRequestedEvent {
  private prevented = false;
  preventDefault(): void {
    this.prevented = true;
  }
  isPreventDefault(): boolean {
    return this.prevented;
  }
}

export interface PhysicalSize {
  width: number;
  height: number;
}

export class AppWindow {
  readonly label = 'main';

  setTitle(title: string): Promise<void> {
    return invokePlugin('window', 'set_title', { value: title });
  }
  title(): Promise<string> {
    return invokePlugin('window', 'title');
  }
  /** Asks to close: close-request handlers run first and may keep the window. */
  close(): Promise<void> {
    return invokePlugin('window', 'close');
  }
  /** Closes at once, without asking the handlers. */
  destroy(): Promise<void> {
    return invokePlugin('window', 'destroy');
  }
  isMaximized(): Promise<boolean> {
    return invokePlugin('window', 'is_maximized');
  }
  isMinimized(): Promise<boolean> {
    return invokePlugin('window', 'is_minimized');
  }
  isFullscreen(): Promise<boolean> {
    return invokePlugin('window', 'is_fullscreen');
  }
  isFocused(): Promise<boolean> {
    return invokePlugin('window', 'is_focused');
  }
  isVisible(): Promise<boolean> {
    return invokePlugin('window', 'is_visible');
  }
  scaleFactor(): Promise<number> {
    return invokePlugin('window', 'scale_factor');
  }
  innerSize(): Promise<PhysicalSize> {
    return invokePlugin('window', 'inner_size');
  }
  toggleMaximize(): Promise<void> {
    return invokePlugin('window', 'internal_toggle_maximize');
  }

  /**
   * Runs `handler` on every close request. Unless it calls `preventDefault()`, the window is
   * destroyed once the handler (awaited when it returns a promise) is done.
   */
  onCloseRequested(handler: (event: CloseRequestedEvent) => void | Promise<void>): Promise<UnlistenFn> {
    return listen(CLOSE_REQUESTED_EVENT, async () => {
      const event = new CloseRequestedEvent();
      await handler(event);
      if (!event.isPreventDefault()) await this.destroy();
    });
  }
}

const current = new AppWindow();

export function getCurrentWindow(): AppWindow {
  return current;
}
