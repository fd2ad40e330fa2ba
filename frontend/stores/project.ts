// Project store. Until the project core lands this holds only what the frame reads.
import { defineStore } from 'pinia';
import { computed, ref } from 'vue';

export const useProjectStore = defineStore('project', () => {
  const name = ref('');
  const isDirty = ref(false);
  const projectName = computed(() => name.value);
  return { name, isDirty, projectName };
});
