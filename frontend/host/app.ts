// Facts about the application.
import { invokePlugin } from './core';

export const getName = () => invokePlugin<string>('app', 'name');
export const getVersion = () => invokePlugin<string>('app', 'version');
export const getIdentifier = () => invokePlugin<string>('app', 'identifier');
/** The version of the web engine the application runs in. */
export const getFrameworkVersion = () => invokePlugin<string>('app', 'framework_version');
