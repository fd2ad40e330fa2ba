import { createApp } from 'vue';
import { createPinia } from 'pinia';
import './styles/tokens.css';
import './styles/global.css';
import App from './shell/App.vue';
import './export/hooks';
import { i18n } from './i18n';

const app = createApp(App);
app.use(createPinia());
app.use(i18n);
app.mount('#app');
