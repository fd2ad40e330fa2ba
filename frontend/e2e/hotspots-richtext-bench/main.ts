// A page for the rich-text keystroke benchmark: the hotspot properties panel over the real stores,
// with the editing canvas beside it mounted or not, switched from the benchmark.
import { createApp, reactive } from 'vue';
import { createPinia } from 'pinia';
import '../../styles/tokens.css';
import '../../styles/global.css';
import { i18n } from '../../i18n';
import BenchPage from './BenchPage.vue';

const state = reactive({ canvas: true });
const app = createApp(BenchPage, { state });
app.use(createPinia());
app.use(i18n);
app.mount('#app');

Object.assign(window, { bench: { setCanvas: (on: boolean) => (state.canvas = on) } });
