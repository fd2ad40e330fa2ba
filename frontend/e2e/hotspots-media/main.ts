// A page for the browser test of the hotspot media panels: the panels as the properties panel
// mounts them, over the real stores, with the browser build's project open and save.
import { createApp } from 'vue';
import { createPinia } from 'pinia';
import '../../styles/tokens.css';
import '../../styles/global.css';
import { i18n } from '../../i18n';
import { sanitizeHtml } from '../../runtime/components/sanitize';
import { openProjectWeb, saveProject } from '../../shell/project/projectFile';
import HarnessPage from './HarnessPage.vue';

const app = createApp(HarnessPage);
app.use(createPinia());
app.use(i18n);
app.mount('#app');

Object.assign(window, { harness: { openProjectWeb, saveProject, sanitizeHtml } });
