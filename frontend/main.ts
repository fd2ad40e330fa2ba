import { createApp } from 'vue';
import { createPinia } from 'pinia';
import AppFrame from './shell/AppFrame.vue';
import { i18n } from './i18n';

const app = createApp(AppFrame);
app.use(createPinia());
app.use(i18n);
app.mount('#app');
