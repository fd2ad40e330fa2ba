import { PRODUCT_NAME } from '../app-info';

/** "Trelluna 360 - <project name>", with " *" while there are unsaved changes. */
export function windowTitle(projectName: string, dirty: boolean): string {
  return `${PRODUCT_NAME} - ${projectName}${dirty ? ' *' : ''}`;
}
