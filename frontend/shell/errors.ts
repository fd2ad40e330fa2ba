import { errorMessage } from '../host';

/**
 * The text to show for a failure: the `message` of an Error or of the host's command error record,
 * else the value as text. Every place that shows a failure uses this one function.
 */
export const getErrorMessage: (err: unknown) => string = errorMessage;
