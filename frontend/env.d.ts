/// <reference types="vite/client" />
declare module '*.vue' {
  import type { DefineComponent } from 'vue';
  const component: DefineComponent<object, object, unknown>;
  export default component;
}
declare module 'virtual:tl360-page-script' {
  /** The built start-up script per page variant ("web"/"pwa" + "-start"/"-idle"). */
  const variants: Record<string, string>;
  export default variants;
}
