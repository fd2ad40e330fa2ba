// Browsers only allow sound after a real user activation; these are the events that count.
const ACTIVATION_EVENTS = ['pointerup', 'touchend', 'click', 'keydown'] as const;

/**
 * Calls `attempt` on every user activation until it reports success (resolves true); returns a
 * function that stops listening. The listeners stay through failed attempts, so a play() refused
 * on one gesture is tried again on the next.
 */
export function retryOnUserActivation(target: EventTarget, attempt: () => Promise<boolean> | boolean): () => void {
  let done = false;
  let busy = false;
  const handler = (): void => {
    if (done || busy) return;
    busy = true;
    Promise.resolve()
      .then(attempt)
      .then(
        (ok) => {
          busy = false;
          if (ok) stop();
        },
        () => {
          busy = false;
        },
      );
  };
  const stop = (): void => {
    if (done) return;
    done = true;
    for (const type of ACTIVATION_EVENTS) target.removeEventListener(type, handler, true);
  };
  for (const type of ACTIVATION_EVENTS) target.addEventListener(type, handler, true);
  return stop;
}

/** play() as a promise of success; old browsers return undefined from play(). */
export async function tryPlay(media: HTMLMediaElement): Promise<boolean> {
  try {
    await media.play();
    return true;
  } catch {
    return false;
  }
}
