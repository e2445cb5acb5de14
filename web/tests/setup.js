import { afterEach, beforeEach, vi } from 'vitest';
import { enableAutoUnmount } from '@vue/test-utils';

beforeEach(() => {
  vi.useFakeTimers();
  window.localStorage.clear();
  window.history.replaceState({}, '', '/');
});

afterEach(() => {
  vi.useRealTimers();
  delete window.__TAMSY_CORVEL__;
  document.body.innerHTML = '';
});

// Registered last so that it runs first: pages unmount while the fake clock
// still owns their timers.
enableAutoUnmount(afterEach);
