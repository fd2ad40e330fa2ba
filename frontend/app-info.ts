import identity from '../config/identity.json';

/** Product name and version, from the same configuration the host is built with. */
export const PRODUCT_NAME: string = identity.productName;
export const APP_VERSION: string = identity.version;
