import { afterEach, beforeEach, vi } from 'vitest';
import { enableAutoUnmount } from '@vue/test-utils';

beforeEach(() => {
  vi.useFakeTimers();
  // The bridge stamps each call with the clock, so times read from zero.
  vi.setSystemTime(0);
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
